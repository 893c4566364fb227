// Orc houses across peers: players count only from the campfire's level on, the first one in spawns (or
// shows) the group, the group hides once everybody has left and nobody is near, an orc still chasing
// stays shown on every peer, a dead group refills only after the area has emptied, house orcs chase a
// player who comes near, and a player who joins while the group is hidden sees it hidden.
#include <algorithm>
#include <vector>

#include <engine/navigation/NavMeshAgent.h>

#include "AI/OrcHouse.h"
#include "OrcTestSupport.h"

using namespace orctest;

namespace {

// Scene view id of the house. BuildHouse runs in each peer's world, so the same id finds that
// peer's own copy of the house.
constexpr int kHouseId = 610;
constexpr float kRadius = 10;
const ew::Vector3 kHouse{-20, 0, 0};
// About 51 m from the house centre, far beyond kRadius.
const ew::Vector3 kOutside{25, 0, 25};
// 8 m from the house centre, so within kRadius, and 4 m from the nearer spawn point.
const ew::Vector3 kInside{-20, 0, -8};

// OrcRoom calls this after BuildFire, so a Fireplace already exists when front() is taken below;
// with none in the world that call would be undefined.
void BuildHouse(ew::World& w) {
    auto* root = w.CreateObject("House");
    root->layer = ew::Layers::IgnoreRaycast;
    root->transform().SetPosition(kHouse);
    root->AddComponent<net::NetworkedObject>()->sceneViewId = kHouseId;
    auto* group = w.CreateObject("Orcs", root);
    auto* house = root->AddComponent<OrcHouse>();
    auto* sphere = root->AddComponent<ew::SphereCollider>();
    sphere->isTrigger = true;
    house->deactivateRadius = kRadius;
    house->sphereCollider = sphere;
    house->groupRoot = &group->transform();
    house->_FireplaceLevel = 2;
    house->_Fireplace = w.FindObjectsOfType<Fireplace>(true).front();
    // Offsets from the house: the points stand at z = -4 and z = 6 in the world, on opposite sides
    // of the centre, which lets a test tell the two orcs apart by their z.
    for (float z : {-4.0f, 6.0f}) {
        auto* p = w.CreateObject("Point", root);
        p->transform().localPosition = {0, 0, z};
        house->spawns.push_back({&p->transform(), "OrcGreen"});
    }
}

OrcHouse* House(gametest::GamePeer& p) {
    return p.network().Find(kHouseId)->GetComponent<OrcHouse>();
}

// Hidden orcs are included, so the size tells how many exist, while Shown tells how many are
// active.
std::vector<OrcMovement*> Orcs(gametest::GamePeer& p) {
    return p.world->FindObjectsOfType<OrcMovement>(/*includeInactive=*/true);
}

long Shown(gametest::GamePeer& p) {
    auto orcs = Orcs(p);
    return std::count_if(orcs.begin(), orcs.end(),
                         [](OrcMovement* o) { return o->gameObject()->activeSelf(); });
}

// Writes the level straight into the fire of each listed peer. A peer that joins later is not
// covered by an earlier call and needs its own.
void SetLevel(const std::vector<gametest::GamePeer*>& peers, int level) {
    for (auto* p : peers) Fire(*p)->_Level = level;
}

class OrcHouseRoom : public ::testing::Test {
  protected:
    OrcRoom room{BuildHouse};
    gametest::GamePeer* a = nullptr;
    gametest::GamePeer* b = nullptr;
    // Each walker lives in the world of the peer that created it, so Move must be given that same
    // peer; other peers hold their own networked copies.
    ew::SceneObject* walkerA = nullptr;
    ew::SceneObject* walkerB = nullptr;

    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        walkerA = AddWalker(*a, kOutside);
        walkerB = AddWalker(*b, kOutside + ew::Vector3(2, 0, 0));
        room.net.Run(0.3);
    }
    // Moves the walker, then runs the whole room for settle seconds so that the trigger, the house
    // and the network can react before the next check.
    void Move(gametest::GamePeer& p, ew::SceneObject* walker, ew::Vector3 to, double settle = 0.5) {
        Place(p, walker, to);
        room.net.Run(settle);
    }
    std::vector<gametest::GamePeer*> All() { return {a, b}; }
};

TEST_F(OrcHouseRoom, TheGroupShowsFromTheLevelOnlyWhilePlayersAreInsideAndHidesWhenTheLastHasLeft) {
    Move(*a, walkerA, kInside);
    EXPECT_TRUE(Orcs(*a).empty()) << "below the house's level";
    SetLevel(All(), 2);
    room.net.Run(1);
    EXPECT_TRUE(Orcs(*a).empty()) << "already inside when the level was reached";
    // Being inside when the level rises does not count as coming in, so the walker has to leave
    // and enter again.
    Move(*a, walkerA, kOutside);
    Move(*a, walkerA, kInside);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 2) << p->name;
    for (OrcMovement* o : Orcs(*a)) EXPECT_EQ(o->transform().parent()->gameObject()->name, "Orcs");
    // Kept to prove later that the same orcs come back; a fresh spawn would bring other view ids.
    std::vector<int> ids = House(*a)->orcViewIds;
    // Orcs that notice nobody: none of them chases when the players leave.
    a->In([&] {
        for (OrcMovement* o : Orcs(*a)) {
            o->detectionRadius = 0;
            o->idleTime = 1000;
        }
    });

    Move(*b, walkerB, kInside + ew::Vector3(1, 0, 0));
    EXPECT_EQ(Orcs(*a).size(), 2u) << "the second player spawns nothing more";
    Move(*a, walkerA, kOutside, 3);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 2) << p->name << ": b is still there";
    // The wait is longer than one proximity interval, so a check for players nearby falls within
    // it after b has left.
    Move(*b, walkerB, kOutside + ew::Vector3(2, 0, 0), CreatureGroup::PROXIMITY_INTERVAL + 0.5);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 0) << p->name;
    EXPECT_FALSE(Orcs(*a).front()->IsRunningAI()) << "a hidden orc does not think";

    Move(*b, walkerB, kInside);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 2) << p->name;
    EXPECT_EQ(House(*a)->orcViewIds, ids) << "shown again, not spawned again";
    // A shown orc goes through its start delay again before it thinks, hence the delay plus a
    // margin.
    room.net.Run(OrcMovement::START_DELAY + 1);
    for (OrcMovement* o : Orcs(*a)) EXPECT_TRUE(o->IsRunningAI()) << "thinks again once shown";
}

TEST_F(OrcHouseRoom, HouseOrcsChaseAPlayerWhoComesNearAndAChasingOrcStaysShownForEveryPeer) {
    SetLevel(All(), 2);
    // The walker stands at z = -9: 9 m from the centre, so inside the trigger, 5 m from the near
    // orc at z = -4 and 15 m from the far one at z = 6.
    Move(*a, walkerA, kInside + ew::Vector3(0, 0, -1));
    ASSERT_EQ(Orcs(*a).size(), 2u);
    OrcMovement* nearOrc = nullptr;
    OrcMovement* farOrc = nullptr;
    // The conditional picks which pointer is assigned: an orc with z below the house's 0 becomes
    // nearOrc, the other farOrc.
    for (OrcMovement* o : Orcs(*a)) (o->transform().position().z < kHouse.z ? nearOrc : farOrc) = o;
    ASSERT_TRUE(nearOrc && farOrc);
    // The near orc is slowed so its chase lasts; the far one notices nobody and stands still.
    a->In([&] {
        nearOrc->agent->speed = 0.3f;
        farOrc->detectionRadius = 1;
        farOrc->idleTime = 1000;
    });
    room.net.Run(OrcMovement::START_DELAY + 1.5);
    EXPECT_EQ(nearOrc->targetPlayer.get(), &walkerA->transform()) << "5 m away, within 15 m";
    EXPECT_EQ(farOrc->targetPlayer.get(), nullptr);
    ASSERT_TRUE(nearOrc->IsChasing());
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 2) << p->name;

    // At z = -15 the walker is 15 m from the centre but about 11 m from where the near orc began,
    // still within its 15 m detection.
    Move(*a, walkerA, kHouse + ew::Vector3(0, 0, -15), 1);  // outside the 10 m trigger
    // Both pointers belong to a's world; the view ids find the matching copies on each peer.
    const int nearId = nearOrc->View()->viewId();
    const int farId = farOrc->View()->viewId();
    for (auto* p : All()) {
        EXPECT_TRUE(FindOrc(*p, nearId)->gameObject()->activeSelf()) << p->name << ": still chasing";
        EXPECT_FALSE(FindOrc(*p, farId)->gameObject()->activeSelf()) << p->name << ": idle, hidden";
    }
}

TEST_F(OrcHouseRoom, ADeadGroupRefillsOnlyAfterThePlayersLeftBetween180And300SecondsLater) {
    SetLevel(All(), 2);
    Move(*a, walkerA, kInside);
    std::vector<int> ids = House(*a)->orcViewIds;
    ASSERT_EQ(ids.size(), 2u);
    // The hit is sent from b, which is not the master, and 200 is more than an orc's full health,
    // so one hit kills.
    b->In([&] { FindOrc(*b, ids[0])->SendHit(CreatureHitSource::Melee, {}, 200); });
    room.net.Run(0.5);
    Move(*a, walkerA, kOutside, 3);
    EXPECT_FALSE(House(*a)->IsRespawnPending()) << "one orc is left";
    // The survivor is killed with a inside again, so the group becomes empty while a player is
    // present.
    Move(*a, walkerA, kInside);
    b->In([&] { FindOrc(*b, ids[1])->SendHit(CreatureHitSource::Melee, {}, 200); });
    // 200 s is past the shortest refill delay of 180 s, so a countdown begun at the death could
    // already have ended here.
    room.net.Run(200, 0.25);
    EXPECT_TRUE(Orcs(*a).empty()) << "no refill while a player stays";
    Move(*a, walkerA, kOutside);
    EXPECT_TRUE(House(*a)->IsRespawnPending());
    // With the 0.5 s that Move ran, at most 179.5 s have passed since a left, just short of the
    // 180 s minimum.
    room.net.Run(179, 0.25);
    EXPECT_TRUE(Orcs(*a).empty());
    // This brings the total to 300.5 s, just past the 300 s maximum, so the refill is due whatever
    // delay was drawn.
    room.net.Run(121, 0.25);
    for (auto* p : All()) EXPECT_EQ(Orcs(*p).size(), 2u) << p->name << ": refilled though nobody is near";
}

TEST_F(OrcHouseRoom, APlayerWhoJoinsWhileTheGroupIsHiddenSeesItHiddenAndSeesItShownLater) {
    SetLevel(All(), 2);
    Move(*a, walkerA, kInside);
    Move(*a, walkerA, kOutside, 1);
    ASSERT_EQ(Shown(*a), 0);
    auto& c = room.Join("c");
    SetLevel({&c}, 2);
    room.net.Run(0.5);
    // The hidden orcs do exist on c; the next check is about their being inactive, not absent.
    ASSERT_EQ(Orcs(c).size(), 2u);
    EXPECT_EQ(Shown(c), 0) << "the group was hidden when c came";
    // c has no walker of its own, so the group it now sees is shown because of b's entry.
    Move(*b, walkerB, kInside);
    EXPECT_EQ(Shown(c), 2);
    auto& d = room.Join("d");
    room.net.Run(0.5);
    EXPECT_EQ(Shown(d), 2) << "the group was shown when d came";
}

}  // namespace
