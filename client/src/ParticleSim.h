#pragma once
// The particles of one ParticleSystem, simulated on the CPU from the component's description: emission
// while it emits, bursts, lifetime, speed, gravity, the start shape (see Particles.h) and the simulation
// space. The engine only counts particles; this is what is drawn.
//
// Over its life a particle fades in during the first tenth and out during the last 40 %, and grows by
// half its start size, which reads as flame, smoke and spark alike.
#include <cstdint>
#include <vector>

#include "engine/Math.h"
#include "engine/Particles.h"

namespace ew::client {

struct SimParticle {
    Vector3 pos, vel;  // local to the system (Local space) or world (World space)
    float age = 0, life = 1, size = 1;
    Color color;
};

class ParticleEmitterSim {
  public:
    explicit ParticleEmitterSim(uint32_t seed = 1) : rng_(seed ? seed : 1) {}

    // Advances by `dt` game seconds: ages and moves the particles, then emits what the system owes
    // (rate × dt while emitting) and the bursts given (world positions), up to maxParticles.
    void Step(const ParticleSystem& ps, Vector3 position, Quaternion rotation, float dt,
              const std::vector<ParticleSystem::Burst>& bursts);
    void Clear() {
        particles_.clear();
        carry_ = 0;
    }

    const std::vector<SimParticle>& particles() const { return particles_; }
    size_t count() const { return particles_.size(); }
    // World position of a particle for the system's pose now.
    Vector3 WorldPosition(const SimParticle& p, const ParticleSystem& ps, Vector3 position,
                          Quaternion rotation) const;
    // Colour and size of a particle at its age (fading and growth).
    static Color ColorAt(const SimParticle& p);
    static float SizeAt(const SimParticle& p);

  private:
    float Rand01();
    float RandRange(float a, float b) { return a + (b - a) * Rand01(); }
    Vector3 RandInsideBall();
    // `origin`: world (World space) or local (Local space) point the shape is centred on.
    void Spawn(const ParticleSystem& ps, Vector3 origin, Quaternion rotation);

    std::vector<SimParticle> particles_;
    double carry_ = 0;
    uint32_t rng_;
};

}  // namespace ew::client
