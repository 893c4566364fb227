/*
 * Moves the particles of one emitter through time and works out how each looks. Step is the
 * driver: it ages and moves the living, drops the dead, then calls Spawn for steady emission and
 * for bursts. Positions are stored in world or local space depending on the system, so they should
 * be read through WorldPosition. ColorAt and SizeAt derive the look from age alone and change
 * nothing. All randomness comes from one generator state, so the order of draws affects every
 * later particle.
 */
#include "ParticleSim.h"

#include <algorithm>
#include <cmath>

namespace ew::client {

namespace {
constexpr float kGravity = 9.81f;
}

// Returns a value from 0 up to but not including 1: the low 24 bits fit a float exactly, and the
// divisor is one more than their maximum. The state must not be zero, since it would then stay
// zero; the constructor replaces a zero seed. From state 1 the next state is 270369, which gives
// about 0.016.
float ParticleEmitterSim::Rand01() {
    // xorshift32: cheap, and the same seed gives the same effect.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xffffff) / static_cast<float>(0x1000000);
}

Vector3 ParticleEmitterSim::RandInsideBall() {
    // Draws points in a cube until one lies in the unit ball, which about 52 % do. Eight misses in
    // a row, roughly 0.3 % of calls, fall back to the centre, so the loop is bounded.
    for (int i = 0; i < 8; ++i) {
        Vector3 v(RandRange(-1, 1), RandRange(-1, 1), RandRange(-1, 1));
        if (v.sqrMagnitude() <= 1) return v;
    }
    return Vector3::zero();
}

void ParticleEmitterSim::Spawn(const ParticleSystem& ps, Vector3 origin, Quaternion rotation) {
    SimParticle p;
    // A positive minimum life keeps the age / life divisions meaningful.
    p.life = std::max(0.01f, ps.startLifetime);
    p.size = std::max(0.0f, ps.startSize);
    p.color = ps.startColor;
    Vector3 start, dir(0, 0, 1);
    float r = std::max(0.0f, ps.shapeRadius);
    switch (ps.shape) {
        case ParticleSystem::Shape::Cone: {
            // The square root spreads points evenly over the disc: a draw of 0.25 gives half the
            // radius, and that inner disc holds a quarter of the area.
            float ang = RandRange(0, 2 * Mathf::PI), rad = r * std::sqrt(Rand01());
            start = Vector3(std::cos(ang) * rad, std::sin(ang) * rad, 0);
            // The tangent grows without limit towards 90 degrees, hence the clamp at 89. At 45
            // degrees spread is 1, so a rim particle leans 45 degrees. With no radius the lean is
            // drawn at random instead.
            float spread = std::tan(std::clamp(ps.shapeAngle, 0.0f, 89.0f) * Mathf::Deg2Rad);
            // Particles from the rim lean outwards as far as the opening allows.
            float lean = r > 0 ? rad / r : Rand01();
            dir = Vector3(std::cos(ang) * spread * lean, std::sin(ang) * spread * lean, 1).normalized();
            break;
        }
        case ParticleSystem::Shape::Sphere:
        case ParticleSystem::Shape::Hemisphere: {
            Vector3 v = RandInsideBall();
            if (ps.shape == ParticleSystem::Shape::Hemisphere) v.z = std::abs(v.z);
            start = v * r;
            // A point too near the centre has no usable direction, so it goes forward.
            dir = v.sqrMagnitude() > 1e-6f ? v.normalized() : Vector3(0, 0, 1);
            break;
        }
        case ParticleSystem::Shape::Box:
            start = Vector3(RandRange(-r, r), RandRange(-r, r), RandRange(-r, r));
            dir = Vector3(0, 0, 1);
            break;
        case ParticleSystem::Shape::Circle: {
            float ang = RandRange(0, 2 * Mathf::PI);
            dir = Vector3(std::cos(ang), std::sin(ang), 0);
            start = dir * r;
            break;
        }
    }
    Vector3 vel = dir * ps.startSpeed;
    // In world space the pose is baked in at birth, so later turns of the system do not move the
    // particle. In local space it is left out, and WorldPosition applies the current pose.
    if (ps.simulationSpace == ParticleSystem::SimulationSpace::World) {
        p.pos = origin + rotation * start;
        p.vel = rotation * vel;
    } else {
        p.pos = origin + start;
        p.vel = vel;
    }
    particles_.push_back(p);
}

// Removal comes before emission so that the dead free room under the cap in the same step. New
// particles are first moved by the next step.
void ParticleEmitterSim::Step(const ParticleSystem& ps, Vector3 position, Quaternion rotation, float dt,
                              const std::vector<ParticleSystem::Burst>& bursts) {
    dt = std::max(0.0f, dt);
    // Gravity pulls along world −Y; in local space that is the system's own view of down.
    Vector3 g = Vector3(0, -kGravity * ps.gravityModifier, 0);
    if (ps.simulationSpace == ParticleSystem::SimulationSpace::Local) g = Quaternion::Inverse(rotation) * g;
    for (auto& p : particles_) {
        p.age += dt;
        p.vel = p.vel + g * dt;
        p.pos = p.pos + p.vel * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const SimParticle& p) { return p.age >= p.life; }),
                     particles_.end());

    size_t cap = static_cast<size_t>(std::max(0, ps.maxParticles));
    if (ps.isEmitting() && ps.emissionRate > 0) {
        // The fraction of a particle is carried over. At 10 per second and steps of 0.125 s each
        // step adds 1.25, so four steps emit 1, 1, 1 and 2. Particles refused by the cap are not
        // owed later.
        carry_ += static_cast<double>(ps.emissionRate) * dt;
        int n = static_cast<int>(carry_);
        carry_ -= n;
        Vector3 origin =
            ps.simulationSpace == ParticleSystem::SimulationSpace::World ? position : Vector3::zero();
        for (int i = 0; i < n && particles_.size() < cap; ++i) Spawn(ps, origin, rotation);
    } else {
        carry_ = 0;
    }
    // Bursts are emitted even when the system is not emitting, under the same cap.
    for (const auto& b : bursts) {
        Vector3 origin = ps.simulationSpace == ParticleSystem::SimulationSpace::World
                             ? b.position
                             : Quaternion::Inverse(rotation) * (b.position - position);
        // A burst starts from where the system was when it was emitted, spread by the shape.
        for (int i = 0; i < b.count && particles_.size() < cap; ++i) Spawn(ps, origin, rotation);
    }
}

Vector3 ParticleEmitterSim::WorldPosition(const SimParticle& p, const ParticleSystem& ps, Vector3 position,
                                          Quaternion rotation) const {
    if (ps.simulationSpace == ParticleSystem::SimulationSpace::World) return p.pos;
    return position + rotation * p.pos;
}

Color ParticleEmitterSim::ColorAt(const SimParticle& p) {
    float t = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1;
    // Alpha factor: 0.5 at t = 0.05, full from 0.1 to 0.6, and 0.5 again at 0.8.
    float fade = std::min(std::min(1.0f, t / 0.1f), std::min(1.0f, (1 - t) / 0.4f));
    Color c = p.color;
    c.a *= std::max(0.0f, fade);
    return c;
}

float ParticleEmitterSim::SizeAt(const SimParticle& p) {
    float t = p.life > 0 ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 1;
    return p.size * (1 + 0.5f * t);
}

}  // namespace ew::client
