/*
 * Tests particle counts and play state, the copying of shared materials, terrain height sampling
 * and quality levels. The particle tests share a fixture that builds a system in its own World and
 * steps time by hand, so expected counts follow from rate, lifetime and elapsed seconds. The other
 * tests set up what they need in their own body. Within a test, later checks build on the state
 * that earlier calls left.
 */
#include <gtest/gtest.h>

#include "engine/Particles.h"
#include "engine/Quality.h"
#include "engine/Render.h"
#include "engine/World.h"

using namespace ew;

namespace {

class ParticlesTest : public ::testing::Test {
  protected:
    ParticleSystem* MakeSystem(float rate, float lifetime) {
        World::BuildScope build(w);  // fields are set before the system is enabled
        auto* o = w.CreateObject("fx");
        o->transform().SetPosition({4, 0, 2});
        auto* p = o->AddComponent<ParticleSystem>();
        p->playOnAwake = false;
        p->emissionRate = rate;
        p->startLifetime = lifetime;
        return p;
    }
    // At a rate of 10, one step is worth 2.5 particles, so the system has to carry the fraction
    // over: four steps must give 10, not 8.
    void Run(double seconds) { w.RunFor(seconds, 0.25); }  // a step that adds up exactly
    World w;
};

}  // namespace

TEST_F(ParticlesTest, BurstsLiveForTheirLifetimeAndReachTheClient) {
    auto* p = MakeSystem(10, 2);
    p->Emit(12);
    EXPECT_EQ(p->particleCount(), 12);
    EXPECT_FALSE(p->isPlaying());  // a burst does not start the system
    auto bursts = p->TakePendingBursts();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].count, 12);
    EXPECT_EQ(bursts[0].position, Vector3(4, 0, 2));
    EXPECT_TRUE(p->TakePendingBursts().empty());
    Run(1.75);
    EXPECT_EQ(p->particleCount(), 12);
    Run(0.25);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->IsAlive());
}

TEST_F(ParticlesTest, ContinuousEmissionFillsToRateTimesLifetimeAndDrainsAfterStop) {
    auto* p = MakeSystem(10, 2);
    p->Play();
    Run(1);
    EXPECT_EQ(p->particleCount(), 10);
    Run(4);
    EXPECT_EQ(p->particleCount(), 20);  // steady state
    p->Stop();
    EXPECT_FALSE(p->isEmitting());
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->IsAlive());
    Run(1);
    // Half of the 20 were born in the older second and have run out by now.
    EXPECT_EQ(p->particleCount(), 10);
    Run(1);
    EXPECT_FALSE(p->IsAlive());

    p->Play();
    Run(1);
    p->Clear();
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(p->isEmitting());
    p->maxParticles = 5;
    Run(1);
    EXPECT_EQ(p->particleCount(), 5);
}

TEST_F(ParticlesTest, ANonLoopingSystemStopsItselfOnceItsParticlesAreGone) {
    auto* p = MakeSystem(10, 1);
    p->looping = false;
    p->duration = 1;
    p->Play();
    Run(0.5);
    EXPECT_TRUE(p->isEmitting());
    // Now at 1.5 s: emission ended at 1 s, but particles born after 0.5 s still have life left. At
    // 2.25 s the last of them are gone and the system stops.
    Run(1);
    EXPECT_FALSE(p->isEmitting());
    EXPECT_TRUE(p->isPlaying());  // its last particles still fly
    Run(0.75);
    EXPECT_FALSE(p->isPlaying());
    p->Play();  // plays again from the start
    EXPECT_TRUE(p->isEmitting());
}

TEST_F(ParticlesTest, DeactivatingTheObjectStopsAndClears) {
    auto* p = MakeSystem(10, 5);
    p->playOnAwake = true;
    p->Play();
    Run(1);
    p->gameObject()->SetActive(false);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->particleCount(), 0);
    // Activation starts the system again because playOnAwake is on here; MakeSystem leaves it off.
    p->gameObject()->SetActive(true);
    EXPECT_TRUE(p->isEmitting());
}

TEST(Materials, RendererCopiesASharedMaterialBeforeChangingIt) {
    World w;
    auto bark = Material::Create("Bark", Color::gray());
    auto* a = w.CreateObject("a")->AddComponent<MeshRenderer>();
    auto* b = w.CreateObject("b")->AddComponent<MeshRenderer>();
    a->materials = {bark};
    b->materials = {bark};
    // material() swaps in a private copy before handing out the reference, so writing through it
    // leaves bark and b as they were.
    a->material().color = Color::red();
    EXPECT_EQ(bark->color, Color::gray());
    EXPECT_EQ(b->sharedMaterial()->color, Color::gray());
    Material* own = &a->material();
    EXPECT_EQ(own, &a->material());  // copied once
    EXPECT_EQ(own->color, Color::red());

    // Handing the renderer a new list (a ghost preview) makes the next change copy again.
    auto ghost = Material::Create("Ghost", Color(1, 1, 1, 0.4f), Material::Shader::Transparent);
    a->materials = {ghost, bark};
    a->material().SetAlpha(0.2f);
    EXPECT_FLOAT_EQ(ghost->alpha(), 0.4f);
    EXPECT_FLOAT_EQ(a->sharedMaterial()->alpha(), 0.2f);
    EXPECT_EQ(a->materials[1], bark);
}

TEST(Meshes, TerrainHeightsAreSampledBilinearlyAndClampedAtTheEdges) {
    // Three samples along x and two along z, listed row by row: 0 2 4 at z = 0, then 2 4 6 at z =
    // 5. At (2.5, 2.5) the rows give 1 and 3, so the height is 2; (-5, 99) is clamped to (0, 5)
    // and also gives 2.
    auto t = Mesh::Terrain({10, 0, 5}, 3, 2, {0, 2, 4, 2, 4, 6});
    struct Case {
        float x, z, h;
    };
    const Case cases[] = {{0, 0, 0}, {5, 0, 2}, {10, 5, 6}, {2.5f, 2.5f, 2}, {-5, 99, 2}, {99, -1, 4}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(t->SampleHeight(c.x, c.z), c.h) << c.x << "," << c.z;
    EXPECT_EQ(t->boundsMax(), Vector3(10, 6, 5));

    auto bad = Mesh::Terrain({10, 0, 10}, 3, 3, {1, 2});  // wrong number of heights: flat
    EXPECT_EQ(bad->SampleHeight(5, 5), 0);
    EXPECT_EQ(Mesh::Box({2, 4, 6})->boundsMin(), Vector3(-1, -2, -3));
}

TEST(Quality, LevelsSwitchWithinRange) {
    World w;
    auto& q = QualitySettings::Of(w);
    EXPECT_EQ(q.GetQualityLevel(), 1);
    int seen = -1;
    q.changed.Add([&](int level) { seen = level; });
    q.SetQualityLevel(0);
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(q.current().particles);
    EXPECT_LT(q.current().drawDistance, q.levels()[1].drawDistance);

    LogCapture logs(w.logger);
    q.SetQualityLevel(static_cast<int>(q.levels().size()));
    EXPECT_EQ(q.GetQualityLevel(), 0);
    EXPECT_EQ(logs.lines().size(), 1u);

    q.SetQualityLevel(2);
    // Level 2 does not exist in the new list, so the index has to drop to one that does.
    q.SetLevels({{"Only", 0, 100, true, 0}});
    EXPECT_EQ(q.GetQualityLevel(), 0);
    EXPECT_EQ(q.names(), (std::vector<std::string>{"Only"}));
}
