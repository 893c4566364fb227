// The floor block spawner and the decoration spawner: the weighted template pick, the grid centred on
// the origin, neighbouring blocks meeting without a step, decorations on the floor and the same on every
// peer's world.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>

#include "BlockDecorationSpawner/BlockDecorationSpawner.h"
#include "FloorBlockSpawner/FloorBlockSpawner.h"
#include "GameTestSupport.h"
#include "Player/PlayerLayers.h"

namespace {

TEST(FloorBlockSpawner, ChooseTemplateWalksTheWeightsInOrder) {
    FloorBlockSpawner s;
    EXPECT_EQ(s.ChooseTemplate(0), "");  // no templates
    struct Case {
        float first, second, draw;
        const char* expected;
    };
    const Case cases[] = {
        {100, 0, 0, "A"},  {100, 0, 57, "A"},     {100, 0, 100, "A"},  // weights 100 and 0: always the first
        {0, 100, 0, "A"},  {0, 100, 0.001f, "B"}, {0, 100, 100, "B"},  // 0 and 100: the first only at 0
        {30, 70, 30, "A"}, {30, 70, 30.5f, "B"},
    };
    for (const Case& c : cases) {
        s.blockTemplates = {{"A", c.first}, {"B", c.second}};
        EXPECT_EQ(s.ChooseTemplate(c.draw), c.expected) << c.first << "/" << c.second << " draw " << c.draw;
    }
}

class FloorWorld : public ::testing::Test {
  protected:
    gametest::GameNet net;
    gametest::GamePeer* p = nullptr;
    void SetUp() override { p = &net.AddPeer("floor"); }
};

TEST_F(FloorWorld, TheGameSceneFloorIsCentredAndGentleAndNeighboursMeetWithoutAStep) {
    p->world->LoadScene("GameScene");
    net.Run(0.1);
    ew::SceneObject* ground = p->world->Find("Ground");
    ASSERT_NE(ground, nullptr);
    auto* spawner = ground->GetComponent<FloorBlockSpawner>();
    ASSERT_NE(spawner, nullptr);
    std::vector<ew::TerrainCollider*> blocks;
    for (ew::Transform* c : ground->transform().children())
        if (auto* t = c->gameObject()->GetComponent<ew::TerrainCollider>()) blocks.push_back(t);
    ASSERT_EQ(blocks.size(), 400u);
    EXPECT_NEAR(spawner->transform().position().x, -95, 1e-3);
    EXPECT_NEAR(spawner->transform().position().z, -95, 1e-3);
    for (auto* t : blocks) EXPECT_EQ(t->gameObject()->layer, PlayerLayers::Ground);

    // The floor under points across the whole square and across block seams: it is everywhere, within
    // 0..0.3 m, flat in the camp, and never jumps between two points 10 cm apart (on two blocks at a seam).
    auto heightAt = [&](float x, float z) {
        for (auto* t : blocks) {
            const float h = t->SampleHeight({x, 0, z});
            if (!std::isnan(h)) return h;
        }
        ADD_FAILURE() << "no floor at " << x << "," << z;
        return 0.0f;
    };
    for (float x = -99; x <= 99; x += 9.95f)
        for (float z = -99; z <= 99; z += 7.3f) {
            const float h = heightAt(x, z);
            EXPECT_GE(h, -1e-3f);
            EXPECT_LE(h, 0.3f + 1e-3f);
            EXPECT_LT(std::fabs(heightAt(x + 0.1f, z) - h), 0.02f) << x << "," << z;
        }
    for (float r : {0.0f, 5.0f, 12.0f}) EXPECT_NEAR(heightAt(r, 0), 0, 1e-3f);
    // Physics sees the same floor: a ray down onto the Ground layer lands on it.
    p->In([&] {
        auto& physics = p->world->Service<ew::PhysicsWorld>();
        physics.SyncTransforms();
        ew::RaycastHit hit;
        ASSERT_TRUE(physics.Raycast({-60, 10, 70}, ew::Vector3::down(), hit, 20,
                                    ew::LayerMask::Bit(PlayerLayers::Ground)));
        EXPECT_NEAR(hit.point.y, heightAt(-60, 70), 0.02f);
    });
}

TEST_F(FloorWorld, DecorationsLieOnTheFloorAndEveryPeerGetsTheSameOnes) {
    auto& q = net.AddPeer("other");
    for (auto* peer : {p, &q}) peer->world->LoadScene("GameScene");
    net.Run(0.2);
    auto decorations = [](gametest::GamePeer& peer) {
        std::vector<ew::Vector3> out;
        for (auto* s : peer.world->FindObjectsOfType<BlockDecorationSpawner>())
            for (ew::Transform* c : s->transform().children()) out.push_back(c->position());
        return out;
    };
    const auto mine = decorations(*p), theirs = decorations(q);
    ASSERT_GT(mine.size(), 500u);
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t i = 0; i < mine.size(); ++i) EXPECT_LT(ew::Vector3::Distance(mine[i], theirs[i]), 1e-4f);
    for (const ew::Vector3& d : mine) {
        EXPECT_GE(d.y, -1e-3f);
        EXPECT_LE(d.y, 0.31f);
    }
    // Once the level runs, the commands change nothing.
    auto* first = p->world->FindObjectOfType<BlockDecorationSpawner>();
    const int before = first->spawnedCount();
    p->In([&] {
        first->Clear();
        first->SpawnDecorations();
    });
    EXPECT_EQ(first->spawnedCount(), before);
}

}  // namespace

namespace {

TEST_F(FloorWorld, LootDroppedAnywhereComesToRestOnTheFloorAlsoOnTheSeamsOfTheBlocks) {
    p->world->LoadScene("GameScene");
    net.Run(0.1);
    struct Drop {
        const char* id;
        ew::Vector3 at;
    };
    // On seams (x or z a multiple of 10), on a corner of four blocks, inside a block, out in the forest.
    const Drop drops[] = {
        {"MeatRaw", {2.28f, 2.5f, 10.07f}}, {"MeatRaw", {0.02f, 2, -7}}, {"Firewood", {10, 2, 10}},
        {"Scrap", {-20.05f, 3, 33}},        {"Berry", {-3, 1, -3}},      {"Firewood", {-60, 1.5f, 70.02f}}};
    std::vector<ew::SceneObject*> objects;
    p->In([&] {
        for (const Drop& d : drops) objects.push_back(p->world->Instantiate(d.id, d.at));
    });
    net.Run(4);
    for (size_t i = 0; i < objects.size(); ++i) {
        ASSERT_NE(objects[i], nullptr);
        const ew::Vector3 at = objects[i]->transform().position();
        EXPECT_GT(at.y, -0.05f) << drops[i].id << " dropped at " << drops[i].at.x << "," << drops[i].at.z;
        EXPECT_LT(at.y, 0.6f) << drops[i].id;
    }
}

}  // namespace
