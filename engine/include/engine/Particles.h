#pragma once
// ParticleSystem: the description and play state of an effect (flames, rain, bursts). The client spawns
// and animates the particles themselves from it; headless the component keeps count of how many
// particles would be alive, so game code and tests can ask isPlaying / IsAlive / particleCount.
//
// Time is the world's game time. While emitting, `emissionRate` particles appear per second; each lives
// `startLifetime` seconds. A non-looping system emits for `duration` seconds after Play. Emit(n) adds n
// particles at once (whether or not the system plays) and queues a burst for the client.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace ew {

class ParticleSystem final : public Component {
  public:
    enum class Shape { Sphere, Hemisphere, Cone, Box, Circle };
    enum class SimulationSpace { Local, World };
    struct Burst {
        int count = 0;
        Vector3 position;  // the system's world position when emitted
    };

    // --- main ------------------------------------------------------------------------------------
    float duration = 5;
    bool looping = true;
    bool playOnAwake = true;
    float startLifetime = 5;  // seconds
    float startSpeed = 5;     // metres per second
    float startSize = 1;      // metres
    Color startColor = Color::white();
    float gravityModifier = 0;
    int maxParticles = 1000;
    SimulationSpace simulationSpace = SimulationSpace::Local;
    std::string texture;  // sprite name for the client ("" = soft round dot)
    // The sprite's look, declared; Auto leaves it to the client's rules on `texture` and the object's
    // name. Additive sprites add light (flames, sparks); streaks stretch along their motion (rain).
    enum class Sprite { Auto, Dot, Glow, Smoke, Streak };
    Sprite sprite = Sprite::Auto;

    // --- emission and shape ----------------------------------------------------------------------
    // Where particles start and which way they leave (the client's drawing), in the object's axes; the
    // emission axis is the object's forward (+Z), so a system turned by Euler(-90, 0, 0) emits upwards:
    //   Cone        from a disc of shapeRadius in the XY plane, along +Z spread by shapeAngle (flames)
    //   Sphere      from inside the ball of shapeRadius, outwards in every direction (bursts)
    //   Hemisphere  as Sphere, the +Z half only
    //   Box         from a box of shapeRadius × 2 on each side, along +Z (rain, turned to face down)
    //   Circle      from the ring of shapeRadius in the XY plane, outwards along it
    float emissionRate = 10;  // particles per second while emitting
    Shape shape = Shape::Cone;
    float shapeRadius = 1;  // metres
    float shapeAngle = 25;  // cone opening, degrees

    // --- control ---------------------------------------------------------------------------------
    // Starts emitting (from the start of `duration`); does nothing while already playing.
    void Play();
    // Stops emitting; particles alive live on unless `clear`.
    void Stop(bool clear = false);
    // Removes every particle alive (emission goes on if playing).
    void Clear();
    void Emit(int count);

    bool isPlaying() const;  // played and not stopped (a finished non-looping system stops by itself)
    bool isEmitting() const;
    bool IsAlive() const { return particleCount() > 0; }
    // Particles alive now (capped at maxParticles).
    int particleCount() const;
    // Bursts since the last call, for the client (the newest kMaxPendingBursts are kept).
    std::vector<Burst> TakePendingBursts();
    static constexpr size_t kMaxPendingBursts = 64;

    void OnEnable() override;   // plays when playOnAwake
    void OnDisable() override;  // stops and clears

  private:
    struct Window {
        double start, end;  // emission interval in game time (end may be in the future)
    };
    struct Emitted {
        double time;
        int count;
    };
    double Now() const;
    double EmissionEnd() const;  // end of the current window (duration, or open while looping)
    void Prune(double now) const;

    bool playing_ = false;
    double playStart_ = 0;
    mutable std::vector<Window> past_;     // closed emission windows whose particles may live
    mutable std::vector<Emitted> bursts_;  // Emit calls whose particles may live
    std::vector<Burst> pending_;
    double clearedAt_ = -1e300;  // particles born before this are gone
};

}  // namespace ew
