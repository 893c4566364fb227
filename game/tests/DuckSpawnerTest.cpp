// The duck spawner across peers: players are counted only from the campfire's level on, the first one
// in spawns (or shows) the group, the group is hidden once everybody has left and nobody is near (a
// fleeing duck stays on the master), a dead group refills 180-300 s after the area has emptied, and a
// peer can only report its own player.
#include <algorithm>
#include <string>
#include <vector>

#include <engine/Transform.h>
#include <engine/physics/Rigidbody.h>

#include "AI/DuckSpawner.h"
#include "CreatureTestSupport.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerMovement.h"

using creaturetest::DuckRoom;
using creaturetest::FindDuck;
using creaturetest::Hit;
using creaturetest::kFrame;

namespace {

// The pond is part of the scene rather than instantiated, so this id is set by hand and must match
// on every peer for Find and the RPCs to reach it.
constexpr int kPondId = 600;
constexpr float kRadius = 10;
const ew::Vector3 kOutside{30, 0, 0};
const ew::Vector3 kInside{2, 0, 0};

// Runs in each peer's scene, giving each its own pond and fire. The fire starts at level 0 while
// the pond asks for 1, so entering does not count until SetLevel has raised it.
void BuildPond(ew::World& w) {
    auto* fireObj = w.CreateObject("Fire");
    fireObj->transform().SetPosition({0, 0, -60});
    auto* fire = fireObj->AddComponent<Fireplace>();
    fire->_Level = 0;

    auto* pond = w.CreateObject("Pond");
    pond->layer = ew::Layers::IgnoreRaycast;
    pond->AddComponent<net::NetworkedObject>()->sceneViewId = kPondId;
    auto* spawner = pond->AddComponent<DuckSpawner>();
    auto* sphere = pond->AddComponent<ew::SphereCollider>();
    sphere->isTrigger = true;
    spawner->deactivateRadius = kRadius;
    spawner->sphereCollider = sphere;
    spawner->_FireplaceLevel = 1;
    spawner->_Fireplace = fire;
    // Two points, at (-3, 0, 3) and (3, 0, 3) from the pond's centre, each about 4.2 away and so
    // inside the radius of 10; this is why a full group is 2 in the tests below.
    for (float x : {-3.0f, 3.0f}) {
        auto* p = w.CreateObject("Point", pond);
        p->transform().localPosition = {x, 0, 3};
        spawner->spawns.push_back({&p->transform(), "Duck"});
    }
}

// A player as the spawner sees it: a networked object with a body that carries PlayerMovement.
void RegisterWalker(ew::World& world) {
    world.RegisterTemplate("Walker", [](ew::World& w) {
        auto* root = w.CreateObject("Walker");
        root->AddComponent<net::NetworkedObject>()->observeTransform = true;
        // PlayerMovement and the collider sit on this child while the networked view is on the
        // root, so the object that enters the trigger is not the one that carries the view.
        auto* body = w.CreateObject("Body", root);
        body->AddComponent<ew::SphereCollider>()->radius = 0.4f;
        body->AddComponent<ew::Rigidbody>()->isKinematic = true;
        body->AddComponent<PlayerMovement>();
        return root;
    });
}

class PondRoom : public DuckRoom {
  public:
    PondRoom() : DuckRoom(BuildPond) {}

  protected:
    void Prepare(gametest::GamePeer& p) override {
        DuckRoom::Prepare(p);
        RegisterWalker(*p.world);
    }
};

DuckSpawner* Spawner(gametest::GamePeer& p) {
    return p.network().Find(kPondId)->GetComponent<DuckSpawner>();
}

// Hidden ducks are included, so an empty result means that no duck exists on this peer, while
// Shown counts only the active ones.
std::vector<DuckAI*> Ducks(gametest::GamePeer& p) {
    return p.world->FindObjectsOfType<DuckAI>(/*includeInactive=*/true);
}

long Shown(gametest::GamePeer& p) {
    auto ducks = Ducks(p);
    return std::count_if(ducks.begin(), ducks.end(), [](DuckAI* d) { return d->gameObject()->activeSelf(); });
}

// Writes each listed peer's own Fireplace directly and sends nothing, so a peer left out of the
// list is not changed by the call.
void SetLevel(std::vector<gametest::GamePeer*> peers, int level) {
    for (auto* p : peers) p->world->FindObjectsOfType<Fireplace>(true).front()->_Level = level;
}

class DuckSpawnerRoom : public ::testing::Test {
  protected:
    PondRoom room;
    gametest::GamePeer* a = nullptr;
    gametest::GamePeer* b = nullptr;
    ew::SceneObject* walkerA = nullptr;
    ew::SceneObject* walkerB = nullptr;

    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        walkerA =
            a->In([&] { return a->network().Instantiate("Walker", kOutside, ew::Quaternion::identity()); });
        walkerB =
            b->In([&] { return b->network().Instantiate("Walker", kOutside, ew::Quaternion::identity()); });
        room.net.Run(0.3);
    }
    // Sets the position on the walker's owning peer, then runs half a second so that the movement
    // and the messages it causes can reach the other peers. That half second counts toward the
    // tests' timings.
    void Move(gametest::GamePeer& p, ew::SceneObject* walker, ew::Vector3 to) {
        p.In([&] { walker->transform().SetPosition(to); });
        room.net.Run(0.5);
    }
    std::vector<gametest::GamePeer*> All() { return {a, b}; }
};

TEST_F(DuckSpawnerRoom, APlayerCountsOnlyFromTheFiresLevelAndOnlyOnEnteringAfterIt) {
    Move(*a, walkerA, kInside);
    EXPECT_TRUE(Spawner(*a)->playersInside.empty());
    EXPECT_TRUE(Ducks(*a).empty());
    SetLevel(All(), 1);
    room.net.Run(1);
    EXPECT_TRUE(Ducks(*a).empty()) << "already inside when the level was reached";
    // Counting hangs on the moment of entry, so the walker has to go out and come in again now
    // that the level is 1.
    Move(*a, walkerA, kOutside);
    Move(*a, walkerA, kInside);
    EXPECT_EQ(Spawner(*a)->playersInside.size(), 1u);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 2) << p->name;
    for (DuckAI* d : Ducks(*a))
        EXPECT_EQ(d->transform().parent(), &Spawner(*a)->transform()) << "master's copy";
    for (DuckAI* d : Ducks(*b)) EXPECT_EQ(d->transform().parent(), nullptr);
}

TEST_F(DuckSpawnerRoom, TheGroupHidesOnlyWhenAllHaveLeftAndShowsAgainWithoutNewDucks) {
    SetLevel(All(), 1);
    Move(*a, walkerA, kInside);
    Move(*b, walkerB, kInside);
    ASSERT_EQ(Ducks(*a).size(), 2u) << "the second player spawns nothing more";
    std::vector<int> ids = Spawner(*a)->orcViewIds;
    Move(*a, walkerA, kOutside);
    // Longer than the 2 s between proximity checks, so the group has been checked with only b
    // inside.
    room.net.Run(3);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 2) << p->name << ": b is still there";
    Move(*b, walkerB, kOutside);
    // The first check may still see b's copy on the master inside; the next one, 2 s later, does not.
    room.net.Run(DuckSpawner::PROXIMITY_INTERVAL + 0.5);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 0) << p->name;
    Move(*b, walkerB, kInside);
    for (auto* p : All()) EXPECT_EQ(Shown(*p), 2) << p->name;
    EXPECT_EQ(Spawner(*a)->orcViewIds, ids);
    EXPECT_EQ(Ducks(*b).size(), 2u);
}

TEST_F(DuckSpawnerRoom, AFleeingDuckStaysShownOnTheMasterWhenTheOthersHide) {
    SetLevel(All(), 1);
    Move(*a, walkerA, kInside);
    int fleeing = Spawner(*a)->orcViewIds.front();
    // Both peers forward the hit, so it costs 2 of the duck's 40 health: enough to make it flee
    // without killing it.
    Hit(*b, fleeing, 1, kInside);
    room.net.Run(kFrame);
    // The move takes 0.5 s, well within a flight's three seconds, so the duck is still fleeing
    // when the area empties.
    Move(*a, walkerA, kOutside);
    EXPECT_TRUE(FindDuck(*a, fleeing)->gameObject()->activeSelf());
    EXPECT_FALSE(FindDuck(*b, fleeing)->gameObject()->activeSelf()) << "fleeing is known on the master only";
    EXPECT_EQ(Shown(*a), 1);
}

TEST_F(DuckSpawnerRoom, ADeadGroupRefillsBetween180And300SecondsAfterTheAreaEmpties) {
    SetLevel(All(), 1);
    Move(*a, walkerA, kInside);
    for (int id : Spawner(*a)->orcViewIds) Hit(*b, id, 20, kInside);  // two peers: 40 a hit
    room.net.Run(1);
    ASSERT_TRUE(Ducks(*a).empty());
    // Longer than the shortest wait of 180 s, so a timer started by the deaths could already have
    // fired.
    room.net.Run(200);
    EXPECT_TRUE(Ducks(*a).empty()) << "no refill while a player stays";
    Move(*a, walkerA, kOutside);
    EXPECT_TRUE(Spawner(*a)->IsRespawnPending());
    // Frames of 0.25 s: each is within a frame's longest game-time step, so game time keeps up.
    room.net.Run(179, 0.25);
    EXPECT_TRUE(Ducks(*a).empty());
    // The move out took 0.5 s, so the empty check above came at most 179.5 s after the area
    // emptied, just short of 180; 121 s more brings the wait to 300 or beyond, its upper limit.
    room.net.Run(121, 0.25);
    for (auto* p : All()) EXPECT_EQ(Ducks(*p).size(), 2u) << p->name << ": refilled though nobody is near";
}

TEST_F(DuckSpawnerRoom, APeerCannotReportSomebodyElsesPlayer) {
    SetLevel(All(), 1);
    b->In([&] {
        b->network().Find(kPondId)->Rpc("RPC_PlayerEnter", net::Target::ToMaster, a->client().LocalActor());
    });
    room.net.Run(0.5);
    EXPECT_TRUE(Spawner(*a)->playersInside.empty());
    EXPECT_TRUE(Ducks(*a).empty());
    // The same call with b's own number is accepted although b's walker still stands outside: the
    // report alone is enough to count the player and spawn the group.
    b->In([&] {
        b->network().Find(kPondId)->Rpc("RPC_PlayerEnter", net::Target::ToMaster, b->client().LocalActor());
    });
    room.net.Run(0.5);
    EXPECT_EQ(Spawner(*a)->playersInside.size(), 1u);
    EXPECT_EQ(Ducks(*a).size(), 2u);
}

}  // namespace

namespace {

TEST_F(DuckSpawnerRoom, APlayerWhoJoinsWhileTheGroupIsHiddenSeesItHidden) {
    SetLevel(All(), 1);
    Move(*a, walkerA, kInside);
    Move(*a, walkerA, kOutside);
    ASSERT_EQ(Shown(*a), 0);
    auto& c = room.Join("c");
    room.net.Run(0.5);
    ASSERT_EQ(Ducks(c).size(), 2u);
    EXPECT_EQ(Shown(c), 0) << "created shown from the replay, hidden by the master's word";
    // SetLevel was not run for c, so c shows the ducks because the master tells it to, not through
    // a fire level of its own.
    Move(*b, walkerB, kInside);
    EXPECT_EQ(Shown(c), 2);
}

}  // namespace
