// The navigation surface of the default world: built when "GameScene" has loaded, from the forest floor
// and around its scenery, so creatures can walk from the outer forest to the camp.
#include <algorithm>
#include <cmath>

#include <engine/Transform.h>
#include <engine/navigation/NavMesh.h>

#include "Enviroment/Tree.h"
#include "GameTestSupport.h"

namespace {

float Flat(ew::Vector3 a, ew::Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

class ForestNavigation : public ::testing::Test {
  protected:
    gametest::GameNet net;
    gametest::GamePeer* p = &net.AddPeer("p");
    ew::NavMeshWorld* nav = nullptr;

    void SetUp() override {
        p->In([&] { p->world->LoadScene("GameScene"); });
        net.Run(0.2);
        nav = &p->world->Service<ew::NavMeshWorld>();
    }
};

TEST_F(ForestNavigation, CoversTheForestFloorAndLeadsFromTheOuterForestToTheCamp) {
    ASSERT_TRUE(nav->hasMesh());
    ew::Bounds b = nav->meshBounds();
    EXPECT_LE(b.min().x, -99);
    EXPECT_GE(b.max().z, 99);
    // The wolves' slots lie 60 m out in every direction; from each a path leads to the camp's edge.
    for (float heading : {0.0f, 90.0f, 180.0f, 270.0f}) {
        SCOPED_TRACE(heading);
        float a = heading * ew::Mathf::Deg2Rad;
        ew::Vector3 slot{60 * std::sin(a), 0, 60 * std::cos(a)};
        ew::NavMeshHit hit;
        ASSERT_TRUE(nav->SamplePosition(slot, hit, 4));
        EXPECT_NEAR(hit.position.y, 0, 0.3f);
        ew::NavMeshPath path;
        ASSERT_TRUE(nav->CalculatePath(hit.position, {0, 0, 7}, path));
        EXPECT_EQ(path.status, ew::NavMeshPathStatus::PathComplete);
        EXPECT_LT(path.length(), 90);
    }
}

TEST_F(ForestNavigation, TreesAndHutsAreKeptClearAndNeverWalkedOn) {
    ew::NavMeshHit hit;
    int trees = 0;
    for (Tree* t : p->world->FindObjectsOfType<Tree>()) {
        ew::Vector3 at = t->transform().position();
        ASSERT_TRUE(nav->SamplePosition(at, hit, 3)) << t->gameObject()->name;
        // Trunks are at most 0.28 m thick; the mesh keeps off them (by up to the agent's radius, less where
        // its outline is simplified).
        EXPECT_GT(Flat(hit.position, at), 0.35f) << t->gameObject()->name << ": the trunk is open ground";
        ++trees;
    }
    EXPECT_GT(trees, 100);
    int huts = 0;
    for (auto& o : p->world->objects()) {
        if (o->name != "BackWall") continue;
        ew::Vector3 wall = o->transform().position();
        // Nothing on top of the wall (2.6 m up), and the ground beside it is kept an agent's width away.
        EXPECT_FALSE(nav->SamplePosition(wall + ew::Vector3{0, 1.4f, 0}, hit, 0.6f)) << "a walkable roof";
        if (nav->SamplePosition(wall - ew::Vector3{0, 1.3f, 0}, hit, 2)) {
            EXPECT_GT(Flat(hit.position, wall), 0.4f) << "the wall's foot is open ground";
        }
        ++huts;
    }
    EXPECT_EQ(huts, 4);
}

}  // namespace
