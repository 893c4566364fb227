// The particles the client draws for a ParticleSystem: how many, where they go, how long they live.
#include <gtest/gtest.h>

#include "ParticleSim.h"
#include "engine/Particles.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

using namespace ew;
using ew::client::ParticleEmitterSim;

namespace {
// Checks a ParticleEmitterSim against the ParticleSystem it draws, using a fixture with one world,
// one system and one simulation. Tests change the system inside a World::Scope, call Run to step
// world and simulation together, then read the live count, Mean or a velocity. Bursts queued by
// Emit reach the simulation only through Run. The look test needs no world, just a hand-made
// particle.
struct Particles : ::testing::Test {
    World world;
    ParticleSystem* ps = nullptr;
    ParticleEmitterSim sim{7};
    void SetUp() override {
        World::Scope s(world);
        auto* o = world.CreateObject("Fx");
        ps = o->AddComponent<ParticleSystem>();
        ps->startLifetime = 2;
        ps->startSpeed = 2;
        ps->emissionRate = 30;
        ps->maxParticles = 1000;
        world.Advance(0.01);
    }
    // Steps the world and the simulation together, as the renderer does every frame.
    void Run(double seconds, double dt = 1.0 / 30) {
        World::Scope s(world);
        // The small margin absorbs rounding in t, so Run(1.0 / 30) takes exactly one step and
        // Run(1.0) takes thirty.
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            world.Advance(dt);
            Transform& tr = ps->transform();
            sim.Step(*ps, tr.position(), tr.rotation(), static_cast<float>(dt), ps->TakePendingBursts());
        }
    }
    Vector3 Mean() const {
        Vector3 m;
        for (const auto& p : sim.particles())
            m = m + sim.WorldPosition(p, *ps, ps->transform().position(), ps->transform().rotation());
        return sim.count() ? m * (1.0f / sim.count()) : m;
    }
};
}  // namespace

TEST_F(Particles, EmitsAtItsRateAndAgreesWithTheEngineCount) {
    Run(1.0);
    EXPECT_NEAR(static_cast<double>(sim.count()), 30, 2);
    EXPECT_NEAR(static_cast<double>(sim.count()), ps->particleCount(), 3);
    Run(3.0);  // lifetime 2 s: the count settles at rate × lifetime
    EXPECT_NEAR(static_cast<double>(sim.count()), 60, 3);
}

TEST_F(Particles, CapsAtMaxParticlesAndEmptiesAfterStop) {
    ps->maxParticles = 10;
    Run(1.0);
    EXPECT_EQ(sim.count(), 10u);
    {
        World::Scope s(world);
        ps->Stop();
    }
    // The extra 0.1 s outlasts the 2 s lifetime of a particle born just before Stop.
    Run(2.1);
    EXPECT_EQ(sim.count(), 0u);
}

TEST_F(Particles, EmitsAlongForwardSoATurnedConeRises) {
    {
        World::Scope s(world);
        ps->shape = ParticleSystem::Shape::Cone;
        ps->shapeRadius = 0.1f;
        ps->shapeAngle = 10;
        ps->transform().localRotation = Quaternion::Euler(-90, 0, 0);  // forward turned up
    }
    Run(1.0);
    ASSERT_GT(sim.count(), 10u);
    Vector3 m = Mean();
    // Speed 2 and an average age near 0.5 s put the mean about 1 m up, well past the limit.
    EXPECT_GT(m.y, 0.5f);
    EXPECT_LT(std::abs(m.x), 0.3f);
    EXPECT_LT(std::abs(m.z), 0.3f);
}

TEST_F(Particles, LocalParticlesFollowTheSystemWorldOnesStayBehind) {
    ps->startSpeed = 0;
    Run(0.5);
    ASSERT_GT(sim.count(), 5u);
    {
        World::Scope s(world);
        ps->transform().localPosition = Vector3(10, 0, 0);
    }
    // No step runs after the move: WorldPosition applies the system's current transform, so local
    // particles shift at once.
    EXPECT_NEAR(Mean().x, 10, 1.5f);

    ParticleEmitterSim worldSim{3};
    {
        World::Scope s(world);
        ps->simulationSpace = ParticleSystem::SimulationSpace::World;
        ps->transform().localPosition = Vector3(0, 0, 0);
    }
    // Run and Mean use the fixture's sim, so swapping in the empty one keeps the earlier local
    // particles out of the second mean.
    std::swap(sim, worldSim);
    Run(0.5);
    {
        World::Scope s(world);
        ps->transform().localPosition = Vector3(10, 0, 0);
    }
    EXPECT_NEAR(Mean().x, 0, 1.5f);
}

TEST_F(Particles, BurstsAppearAtTheirPositionWithoutPlaying) {
    {
        World::Scope s(world);
        ps->Stop(true);
        ps->shape = ParticleSystem::Shape::Sphere;
        ps->shapeRadius = 0.2f;
        ps->startSpeed = 0;
        ps->transform().localPosition = Vector3(0, 3, 0);
        ps->Emit(12);
    }
    // One step is enough to hand over the burst; with the system stopped, its rate adds nothing to
    // the 12.
    Run(1.0 / 30);
    EXPECT_EQ(sim.count(), 12u);
    Vector3 m = Mean();
    EXPECT_NEAR(m.y, 3, 0.25f);
}

TEST_F(Particles, GravityPullsDownAtItsModifier) {
    {
        World::Scope s(world);
        ps->Stop(true);
        ps->startSpeed = 0;
        ps->gravityModifier = 1;
        ps->startLifetime = 5;
        ps->Emit(1);
    }
    Run(1.0 / 30);
    ASSERT_EQ(sim.count(), 1u);
    // Taken after the first step, so the difference spans exactly the next second: 9.81 × 1 × 1 s
    // downwards.
    float v0 = sim.particles()[0].vel.y;
    Run(1.0);
    EXPECT_NEAR(sim.particles()[0].vel.y - v0, -9.81f, 0.4f);
}

TEST(ParticleLook, FadesInAndOutAndGrows) {
    client::SimParticle p;
    p.life = 1;
    p.size = 1;
    p.color = Color(1, 0.5f, 0, 0.8f);
    p.age = 0;
    // With a life of 1 the age is also the fraction lived: alpha starts at 0, reaches the colour's
    // own 0.8 and is nearly gone at 0.99.
    EXPECT_NEAR(ParticleEmitterSim::ColorAt(p).a, 0, 1e-4);
    p.age = 0.4f;
    EXPECT_NEAR(ParticleEmitterSim::ColorAt(p).a, 0.8f, 1e-4);
    p.age = 0.99f;
    EXPECT_LT(ParticleEmitterSim::ColorAt(p).a, 0.05f);
    EXPECT_GT(ParticleEmitterSim::SizeAt(p), 1.4f);
}
