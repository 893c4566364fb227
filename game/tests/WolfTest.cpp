// Wolves on the in-process network with the virtual clock: whom they chase, how often they bite and
// what the bite does to a player's copies, one death for a wolf hit by several peers at once, and what a
// new master and a late joiner know of a wolf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <engine/Animator.h>
#include <engine/Transform.h>
#include <engine/navigation/NavMeshAgent.h>

#include "AI/CreatureCensus.h"
#include "AI/CreatureDrop.h"
#include "AI/HealthBar.h"
#include "AI/WolfAI.h"
#include "CreatureTestSupport.h"
#include "Player/PlayerLayers.h"

namespace {

using namespace creaturetest;

float Flat(ew::Vector3 a, ew::Vector3 b) {
    return ew::Vector3(a.x - b.x, 0, a.z - b.z).magnitude();
}

// A wolf facing +z at the origin, alone on its master's peer.
struct SoloWolf : ::testing::Test {
    DuckRoom room;
    gametest::GamePeer& a = room.Solo("a");
    int wolf = SpawnWolf(a, {0, 0, 0});
    WolfAI* w() { return FindWolf(a, wolf); }
};

TEST_F(SoloWolf, NoticesOnlyPlayersStrictlyInsideItsDetectionRadiusAndNeverADownedOne) {
    room.net.Run(0.3);
    ASSERT_NE(w(), nullptr);
    const ew::Vector3 at = w()->transform().position();
    net::NetworkedObject* near = SpawnPlayer(a, at + ew::Vector3(0, 0, 3));
    net::NetworkedObject* edge = SpawnPlayer(a, at + ew::Vector3(w()->detectionRadius, 0, 0));
    a.In([&] {
        EXPECT_EQ(w()->FindClosestPlayer(), near->gameObject());
        near->GetComponent<PlayerStatus>()->_Downed = true;
        // Exactly at the radius does not count.
        EXPECT_EQ(w()->FindClosestPlayer(), nullptr);
        edge->transform().SetPosition(at + ew::Vector3(w()->detectionRadius - 0.05f, 0, 0));
        EXPECT_EQ(w()->FindClosestPlayer(), edge->gameObject());
    });
    room.net.Run(0.5);
    EXPECT_EQ(w()->currentState, WolfAI::State::Chase);
    EXPECT_EQ(w()->targetPlayer.get(), edge->gameObject()) << "the standing player, farther away";
}

TEST_F(SoloWolf, PatrolsFromPointToPointAroundWhereItAppeared) {
    room.net.Run(0.3);
    const ew::Vector3 home = w()->spawnPoint;
    std::vector<ew::Vector3> goals;
    for (int i = 0; i < 30 * 25; ++i) {
        room.Frame();
        ew::Vector3 d = w()->agent->destination();
        if (w()->agent->hasPath() && (goals.empty() || Flat(goals.back(), d) > 0.5f)) goals.push_back(d);
    }
    // The agent halts short of each point and the wolf still moves on to the next.
    EXPECT_GE(goals.size(), 3u);
    for (ew::Vector3 g : goals) EXPECT_LE(Flat(g, home), w()->patrolRadius + 2.1f);
    EXPECT_EQ(w()->currentState, WolfAI::State::Patrol);
}

TEST_F(SoloWolf, DamageIsClampedAndKillsOnceIntoMeatAndMaybeFur) {
    room.net.Run(0.3);
    HitCreature(a, wolf, CreatureHitSource::Melee, 150, {0, 0, 2});
    room.net.Run(0.3);
    EXPECT_EQ(FindWolf(a, wolf), nullptr);
    EXPECT_EQ(Drops(a, "MeatRaw").size(), 1u);
    EXPECT_LE(Drops(a, "Fur").size(), 1u);
    EXPECT_EQ(CreatureCensus::Of(*a.world).Count("Wolf").died, 1);
}

// ---- bites ---------------------------------------------------------------------------------------

struct WolfRoom : ::testing::Test {
    DuckRoom room;
    gametest::GamePeer& a = room.Host("a");
    gametest::GamePeer& b = room.Join("b");
};

TEST_F(WolfRoom, ABiteLandsEveryCooldownOnEveryCopyOfThePlayerUntilItIsDownedThenTheWolfGoesHome) {
    int wolf = SpawnWolf(a, {0, 0, 0});
    room.net.Run(0.3);
    const ew::Vector3 at = FindWolf(a, wolf)->transform().position();
    // The player arrives out of reach, is set to 45 health on both copies, then steps up to the wolf.
    net::NetworkedObject* player = SpawnPlayer(b, at + ew::Vector3(0, 0, 20));
    const int pid = player->viewId();
    room.net.Run(0.2);
    for (auto* p : {&a, &b}) StatusOf(*p, pid)->_Health = 45;
    Place(b, pid, at + ew::Vector3(0, 0, 1.8f));

    std::vector<double> bites;
    float last = 45;
    for (int i = 0; i < 30 * 12; ++i) {
        room.Frame();
        // The master applies its bite at once; the owner's copy a frame later.
        float h = StatusOf(a, pid)->_Health;
        if (h < last) bites.push_back(a.world->time.realtimeSinceStartup);
        last = h;
    }
    EXPECT_FLOAT_EQ(StatusOf(b, pid)->_Health, 0) << "the owner's copy agrees";
    // 45 health: five bites of 10 down the player; none after that.
    ASSERT_EQ(bites.size(), 5u);
    // Attacks come at the first step after each cooldown; a bite lands when the wolf faces the player
    // (an attack on the step it first comes in reach may meet nothing: it turns to the player after it).
    std::vector<double> attacks;
    for (const auto& r : FindWolf(a, wolf)->animator->triggerLog())
        if (r.name == "Attack") attacks.push_back(r.time);
    ASSERT_GE(attacks.size(), bites.size());
    // The master alone attacks; the owner's copy of the wolf shows each attack once.
    const auto& shown = FindWolf(b, wolf)->animator->triggerLog();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& r) { return r.name == "Attack"; }),
              static_cast<long>(attacks.size()));
    for (size_t i = 1; i < attacks.size(); ++i) {
        EXPECT_GT(attacks[i] - attacks[i - 1], 1.5 - 1e-6) << i;
        EXPECT_LT(attacks[i] - attacks[i - 1], 1.5 + 0.2 + 0.1) << "the first step after the cooldown";
    }
    for (double t : bites)
        EXPECT_TRUE(
            std::any_of(attacks.begin(), attacks.end(), [t](double at) { return std::abs(at - t) < 0.05; }))
            << "a bite at " << t << " without an attack";
    EXPECT_TRUE(StatusOf(a, pid)->_Downed);
    EXPECT_TRUE(StatusOf(b, pid)->_Downed);
    WolfAI* w = FindWolf(a, wolf);
    EXPECT_NE(w->currentState, WolfAI::State::Chase);
    EXPECT_EQ(w->targetPlayer.get(), nullptr);
    EXPECT_EQ(CreatureCensus::Of(*a.world).Count("Wolf").damageToPlayers, 50);
}

TEST_F(WolfRoom, OnlyTheMastersAgentIsOnAndTheOthersFollowTheStreamedWolf) {
    int wolf = SpawnWolf(a, {0, 0, 0});
    room.net.Run(0.3);
    net::NetworkedObject* player =
        SpawnPlayer(b, FindWolf(a, wolf)->transform().position() + ew::Vector3(6, 0, 0));
    room.net.Run(2);
    WolfAI* master = FindWolf(a, wolf);
    WolfAI* copy = FindWolf(b, wolf);
    EXPECT_TRUE(master->agent->enabled());
    EXPECT_FALSE(copy->agent->enabled());
    EXPECT_FALSE(copy->IsStateMachineRunning());
    EXPECT_EQ(copy->currentState, WolfAI::State::Chase) << "streamed";
    EXPECT_EQ(copy->targetPlayer.get(), player->gameObject());
    EXPECT_LT(ew::Vector3::Distance(master->transform().position(), copy->transform().position()), 0.5f);
}

// ---- death in a room -----------------------------------------------------------------------------

TEST(WolfDeath, SeveralPeersHittingInOneFrameKillItOnceWithOneDropForEveryone) {
    DuckRoom room;
    std::vector<gametest::GamePeer*> peers{&room.Host("p0"), &room.Join("p1"), &room.Join("p2")};
    int wolf = SpawnWolf(*peers[0], {0, 0, 0});
    room.net.Run(0.5);
    // Each of three hits is forwarded by three peers: 9 × 40 reach the master, 100 is enough.
    for (auto* p : peers) HitCreature(*p, wolf, CreatureHitSource::Melee, 40, {0, 0, 2});
    room.net.Run(0.5);
    for (auto* p : peers) {
        SCOPED_TRACE(p->name);
        EXPECT_EQ(FindWolf(*p, wolf), nullptr);
        EXPECT_EQ(Drops(*p, "MeatRaw").size(), 1u);
        EXPECT_LE(Drops(*p, "Fur").size(), 1u);
        EXPECT_EQ(CreatureCensus::Of(*p->world).Count("Wolf").died, 1);
    }
}

TEST(WolfHealth, EveryPeerShowsTheSameBarAndKnowsTheMastersHealth) {
    DuckRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int wolf = SpawnWolf(a, {0, 0, 0});
    room.net.Run(0.5);
    HitCreature(b, wolf, CreatureHitSource::Shot, 15, {0, 0, 5});  // two peers forward it: 30 off
    room.net.Run(0.3);
    for (auto* p : {&a, &b}) {
        WolfAI* w = FindWolf(*p, wolf);
        EXPECT_EQ(w->_Health, 70) << p->name;
        EXPECT_TRUE(w->healthBar->barRoot->activeSelf()) << p->name;
        EXPECT_FLOAT_EQ(w->healthBar->heathBar->fillAmount(), 0.7f) << p->name;
    }
    room.net.Run(2.5);
    EXPECT_FALSE(FindWolf(b, wolf)->healthBar->barRoot->activeSelf()) << "hidden after its visible time";
}

// ---- master change and late joiners --------------------------------------------------------------

TEST(WolfMaster, ANewMasterGoesOnChasingFromWhereTheWolfWasWithItsHealth) {
    DuckRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    int wolf = SpawnWolf(a, {0, 0, 0});
    room.net.Run(0.3);
    net::NetworkedObject* player =
        SpawnPlayer(c, FindWolf(a, wolf)->transform().position() + ew::Vector3(6, 0, 0));
    const int pid = player->viewId();
    HitCreature(b, wolf, CreatureHitSource::Melee, 10, {0, 0, 2});  // three peers: 30 off
    room.net.Run(0.8);
    ASSERT_EQ(FindWolf(a, wolf)->currentState, WolfAI::State::Chase);
    const ew::Vector3 before = FindWolf(b, wolf)->transform().position();

    a.client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 5));
    WolfAI* w = FindWolf(b, wolf);
    EXPECT_LT(Flat(w->transform().position(), before), 1.5f) << "no jump at the change";
    room.net.Run(0.3);
    EXPECT_TRUE(w->agent->enabled());
    EXPECT_TRUE(w->IsStateMachineRunning());
    EXPECT_FALSE(FindWolf(c, wolf)->agent->enabled());
    EXPECT_EQ(w->_Health, 70);
    EXPECT_EQ(w->_StartHealth, 100);
    EXPECT_EQ(w->currentState, WolfAI::State::Chase);
    EXPECT_EQ(w->targetPlayer.get(), b.network().Find(pid)->gameObject());
    // It catches up and bites on the new master's word.
    room.net.Run(4);
    EXPECT_LT(StatusOf(c, pid)->_Health, 100);
    EXPECT_FLOAT_EQ(StatusOf(b, pid)->_Health, StatusOf(c, pid)->_Health);
    // The new master decides the damage now: two peers forward each hit.
    HitCreature(c, wolf, CreatureHitSource::Melee, 10, {0, 0, 2});
    room.net.Run(0.3);
    EXPECT_EQ(FindWolf(b, wolf)->_Health, 50);
    EXPECT_EQ(FindWolf(c, wolf)->_Health, 50);
}

TEST(WolfLateJoiner, SeesTheWolfWhereTheOthersSeeItWithItsHealth) {
    DuckRoom room;
    auto& a = room.Host("a");
    int wolf = SpawnWolf(a, {3, 0, 3});
    room.net.Run(0.5);
    HitCreature(a, wolf, CreatureHitSource::Melee, 25, {0, 0, 0});
    room.net.Run(3);
    auto& b = room.Join("b");
    room.net.Run(0.5);
    WolfAI* copy = FindWolf(b, wolf);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->_Health, 75);
    EXPECT_EQ(copy->_StartHealth, 100);
    EXPECT_LT(ew::Vector3::Distance(copy->transform().position(), FindWolf(a, wolf)->transform().position()),
              0.5f);
}

// ---- drops and the ground --------------------------------------------------------------------------

// The floor of the ground layer, its top at 0, with one block raised 0.5 m at x 10..14.
void BuildLayeredGround(ew::World& w) {
    w.Find("Ground")->layer = PlayerLayers::Ground;
    auto* block = w.CreateObject("RaisedBlock");
    block->layer = PlayerLayers::Ground;
    block->transform().SetPosition({12, 0, 0});
    block->AddComponent<ew::BoxCollider>()->size = {4, 1, 4};
}

TEST(WolfDrops, StartAboveTheGroundSoNoneFallsOutOfTheWorld) {
    DuckRoom room{BuildLayeredGround};
    auto& a = room.Solo("a");
    // Scattered in a sphere around the wolf, about two drops in five would start under the floor.
    constexpr int kWolves = 30;
    for (int i = 0; i < kWolves; ++i) {
        const int wolf =
            SpawnWolf(a, {static_cast<float>(i % 6) * 6 - 15, 0, static_cast<float>(i / 6) * 6 - 15});
        room.net.Run(0.1);
        HitCreature(a, wolf, CreatureHitSource::Melee, 150, {0, 0, 0});
    }
    room.net.Run(0.5);
    ASSERT_EQ(Drops(a, "MeatRaw").size(), static_cast<size_t>(kWolves));
    for (const char* kind : {"MeatRaw", "Fur"})
        for (DropMark* d : Drops(a, kind)) EXPECT_GT(d->transform().position().y, 0.0f) << kind;
}

TEST(WolfDrops, APointUnderTheGroundIsRaisedOntoItAndOthersStay) {
    DuckRoom room{BuildLayeredGround};
    auto& a = room.Solo("a");
    struct Case {
        ew::Vector3 point;
        float y;  // where the drop starts
    } cases[] = {
        {{0, -2, 0}, 0.2f},     // under the floor's slab: just above its top
        {{0, -0.3f, 0}, 0.2f},  // inside the slab
        {{0, 1.5f, 0}, 1.5f},   // above the ground: left where it is
        {{12, 0.2f, 0}, 0.7f},  // inside the raised block: onto its top
        {{12, 2, 0}, 2.0f},     // above the raised block
        {{60, -2, 0}, -2.0f},   // beyond the edge of the floor: nothing to stand on, left as it is
    };
    a.In([&] {
        for (const Case& c : cases) {
            const ew::Vector3 at = DropPointAboveGround(*a.world, c.point);
            EXPECT_NEAR(at.y, c.y, 1e-3f) << c.point.x << " " << c.point.y;
            EXPECT_FLOAT_EQ(at.x, c.point.x);
            EXPECT_FLOAT_EQ(at.z, c.point.z);
        }
    });
}

}  // namespace
