// Ducks across peers: every peer forwards a hit, so one hit counts once per peer on the master; health
// lives on the master alone; death drops one meat and removes the duck everywhere, also for players who
// join later; a new master takes the ducks over and carries on; flights run from the attacker; hidden
// ducks wander again when shown.
#include <algorithm>
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/navigation/NavMeshAgent.h>

#include "AI/CreatureAuthority.h"
#include "CreatureTestSupport.h"

using creaturetest::Drops;
using creaturetest::DuckRoom;
using creaturetest::FindDuck;
using creaturetest::Hit;
using creaturetest::kFrame;
using creaturetest::RecordedOwner;
using creaturetest::SpawnDuck;

namespace {

long Triggers(const DuckAI* duck, const std::string& name) {
    const auto& log = duck->animator->triggerLog();
    return std::count_if(log.begin(), log.end(),
                         [&](const ew::Animator::TriggerRecord& r) { return r.name == name; });
}

// ---- hits and death across a room ------------------------------------------------------------------------

struct HitCase {
    int peers;
    int hitValue;
    int hitsToKill;
};

class DuckHits : public ::testing::TestWithParam<HitCase> {};

TEST_P(DuckHits, EachPeerForwardsTheHitAndTheDuckDiesIntoOneMeatOnTheRightHit) {
    const HitCase c = GetParam();
    DuckRoom room;
    std::vector<gametest::GamePeer*> peers{&room.Host("p0")};
    for (int i = 1; i < c.peers; ++i) peers.push_back(&room.Join("p" + std::to_string(i)));
    gametest::GamePeer& master = *peers.front();
    gametest::GamePeer& hitter = *peers.back();  // not the master whenever there are two or more
    int id = SpawnDuck(master, {0, 0, 0});
    room.net.Run(0.5);
    for (auto* p : peers) ASSERT_NE(FindDuck(*p, id), nullptr) << p->name;

    for (int hit = 1; hit < c.hitsToKill; ++hit) {
        Hit(hitter, id, c.hitValue, {3, 0, 0});
        room.net.Run(0.2);
        const int expected = 40 - hit * c.hitValue * c.peers;
        EXPECT_EQ(FindDuck(master, id)->currentHealth, expected);
        for (auto* p : peers) {
            DuckAI* duck = FindDuck(*p, id);
            // The master decides; the others know its health from the bar and the stream.
            EXPECT_EQ(duck->currentHealth, expected) << p->name;
            EXPECT_EQ(duck->_AudioSource->playCount(), static_cast<unsigned>(hit * c.peers)) << p->name;
            EXPECT_FLOAT_EQ(duck->fillImage->fillAmount(), static_cast<float>(expected) / 40.0f) << p->name;
            EXPECT_TRUE(duck->healthBarCanvas->activeSelf()) << p->name;
            // The master's flights (one per forwarded hit, within a frame or two) jump on every copy.
            EXPECT_EQ(Triggers(duck, "Jump"), hit * c.peers) << p->name;
        }
        EXPECT_TRUE(FindDuck(master, id)->isFleeing);
    }
    Hit(hitter, id, c.hitValue, {3, 0, 0});
    room.net.Run(0.5);
    for (auto* p : peers) {
        EXPECT_EQ(FindDuck(*p, id), nullptr) << p->name << " still has the dead duck";
        EXPECT_EQ(Drops(*p, "MeatRaw").size(), 1u) << p->name;
        EXPECT_LE(Drops(*p, "Foot").size(), 1u) << p->name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, DuckHits,
                         ::testing::Values(HitCase{1, 20, 2},    // alone: the second hit of 20 kills
                                           HitCase{2, 20, 1},    // two peers: one hit of 20 counts twice
                                           HitCase{3, 10, 2},    // three peers: 30 a hit
                                           HitCase{1, 50, 1}));  // one hit past zero

TEST(DuckDeath, RepeatedKillsInOneFrameDropOneMeatAndTheBarReadsEmptyWhileHealthGoesBelowZero) {
    DuckRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int id = SpawnDuck(a, {0, 0, 0});
    room.net.Run(0.5);
    DuckAI* duck = FindDuck(a, id);
    ASSERT_NE(duck, nullptr);
    // On the master the damage lands at once: the stored health is not clamped, the bar is. The dead
    // duck leaves the room at once; its object goes at the end of the frame.
    a.In([&] { duck->TakeDamage(50); });
    EXPECT_EQ(duck->currentHealth, -10);
    EXPECT_FLOAT_EQ(duck->fillImage->fillAmount(), 0.0f);
    EXPECT_TRUE(duck->_serverDeathHandled);
    // Further damage and a second death request in the same frame change nothing.
    a.In([&] {
        duck->TakeDamage(50);
        duck->MasterHandleDeath();
    });
    EXPECT_EQ(duck->currentHealth, -10);
    EXPECT_EQ(Drops(a, "MeatRaw").size(), 1u);
    room.net.Run(0.5);
    for (auto* p : {&a, &b}) {
        EXPECT_EQ(FindDuck(*p, id), nullptr) << p->name;
        EXPECT_EQ(Drops(*p, "MeatRaw").size(), 1u) << p->name;
    }
}

TEST(DuckDeath, APlayerWhoJoinsAfterTheDeathSeesNoDuckAndOneMeat) {
    DuckRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int dead = SpawnDuck(a, {0, 0, 0});
    int alive = SpawnDuck(a, {10, 0, 0});
    room.net.Run(0.5);
    Hit(b, dead, 20, {1, 0, 0});
    room.net.Run(0.5);
    ASSERT_EQ(FindDuck(a, dead), nullptr);

    auto& c = room.Join("c");
    room.net.Run(0.5);
    EXPECT_EQ(FindDuck(c, dead), nullptr);
    ASSERT_NE(FindDuck(c, alive), nullptr);
    EXPECT_EQ(Drops(c, "MeatRaw").size(), 1u);
    // The hits on the living duck were never buffered: joining does not hurt it again.
    Hit(b, alive, 5, {11, 0, 0});
    room.net.Run(0.5);
    auto& d = room.Join("d");
    room.net.Run(0.5);
    ASSERT_NE(FindDuck(d, alive), nullptr);
    EXPECT_EQ(FindDuck(a, alive)->currentHealth, 40 - 5 * 3);
}

// ---- master-owner ----------------------------------------------------------------------------------------

TEST(DuckMaster, WhenTheMasterLeavesTheNewMasterOwnsTheDuckWandersItAndGoesOnWithItsHealth) {
    DuckRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    int id = SpawnDuck(a, {0, 0, 0});
    room.net.Run(0.5);
    EXPECT_EQ(RecordedOwner(b, id), a.client().LocalActor());
    EXPECT_TRUE(FindDuck(a, id)->IsWandering());
    for (auto* p : {&b, &c}) EXPECT_FALSE(FindDuck(*p, id)->IsWandering()) << p->name;
    Hit(c, id, 5, {2, 0, 0});
    room.net.Run(0.5);
    ASSERT_EQ(FindDuck(a, id)->currentHealth, 40 - 15);

    a.client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 5));
    room.net.Run(0.5);
    const int bActor = b.client().LocalActor();
    // The room records the new master as the owner (b's own record may still read the room's, since
    // the service does not echo a transfer to the peer that asked for it; b controls the duck either way).
    EXPECT_EQ(RecordedOwner(c, id), bActor);
    EXPECT_TRUE(b.In([&] { return CreatureAuthority::IsMasterOwner(FindDuck(b, id)->View()); }));
    EXPECT_TRUE(FindDuck(b, id)->IsWandering());
    EXPECT_FALSE(FindDuck(c, id)->IsWandering());
    // The new master's copy heard the old master's health: a wounded duck does not heal by the change.
    EXPECT_EQ(FindDuck(b, id)->currentHealth, 40 - 15);
    Hit(c, id, 20, {2, 0, 0});  // two peers now: 40 off
    room.net.Run(0.5);
    for (auto* p : {&b, &c}) {
        EXPECT_EQ(FindDuck(*p, id), nullptr) << p->name;
        EXPECT_EQ(Drops(*p, "MeatRaw").size(), 1u) << p->name;
    }
}

TEST(DuckMaster, AHandoffMovesOwnershipAndWanderingToTheNewMasterWhileTheOldOneStops) {
    DuckRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int id = SpawnDuck(a, {0, 0, 0});
    room.net.Run(0.5);
    a.In([&] { a.client().SetMasterClient(b.client().LocalActor()); });
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 2, kFrame));
    room.net.Run(0.5);
    for (auto* p : {&a, &b}) EXPECT_EQ(RecordedOwner(*p, id), b.client().LocalActor()) << p->name;
    EXPECT_FALSE(FindDuck(a, id)->IsWandering());
    EXPECT_TRUE(FindDuck(b, id)->IsWandering());
    // The old master's copy no longer decides anything: a hit is forwarded to the new master.
    Hit(a, id, 10, {2, 0, 0});
    room.net.Run(0.5);
    EXPECT_EQ(FindDuck(b, id)->currentHealth, 40 - 20);
    EXPECT_EQ(FindDuck(a, id)->currentHealth, 40 - 20) << "shown from the new master";
}

// ---- behaviour on the master -----------------------------------------------------------------------------

TEST(DuckBehaviour, AFlightRunsAwayFromTheAttackerForThreeSecondsOfRealTime) {
    DuckRoom room;
    auto& a = room.Solo("a");
    int id = SpawnDuck(a, {0, 0, 0});
    FindDuck(a, id)->walkRadius = 0;  // pecks on the spot until hit
    room.net.Run(0.5);
    ASSERT_TRUE(FindDuck(a, id)->agent->isOnNavMesh());
    Hit(a, id, 1, {3, 0, 0});
    room.net.Run(2.5);
    DuckAI* duck = FindDuck(a, id);
    EXPECT_TRUE(duck->isFleeing);
    EXPECT_LT(duck->transform().position().x, -2.0f) << "ran away from the attacker";
    EXPECT_EQ(Triggers(duck, "Jump"), 1);
    room.net.Run(0.6);
    EXPECT_FALSE(duck->isFleeing);
}

TEST(DuckBehaviour, AnAttackerStandingOnTheDuckMakesItJumpAndFleeWithoutMoving) {
    DuckRoom room;
    auto& a = room.Solo("a");
    int id = SpawnDuck(a, {2, 0, 2});
    FindDuck(a, id)->walkRadius = 0;
    room.net.Run(0.5);
    DuckAI* duck = FindDuck(a, id);
    ew::Vector3 at = duck->transform().position();
    Hit(a, id, 1, at);
    room.net.Run(1.0);
    EXPECT_TRUE(duck->isFleeing);
    EXPECT_EQ(Triggers(duck, "Jump"), 1);
    EXPECT_LT(ew::Vector3::Distance(duck->transform().position(), at), 0.2f);
    room.net.Run(2.1);
    EXPECT_FALSE(duck->isFleeing);
}

TEST(DuckBehaviour, WanderingStaysNearTheSpawnPointAndAWalkThatCannotFinishEndsAfterSixSeconds) {
    DuckRoom room;
    auto& a = room.Solo("a");
    int id = SpawnDuck(a, {0, 0, 0});
    room.net.Run(kFrame);
    DuckAI* duck = FindDuck(a, id);
    float farthest = 0;
    for (int i = 0; i < 30 * 30; ++i) {
        room.net.Run(kFrame);
        farthest = std::max(farthest, ew::Vector3::Distance(duck->transform().position(), duck->spawnPoint));
    }
    EXPECT_GT(farthest, 0.5f) << "the duck walked";
    EXPECT_LT(farthest, duck->walkRadius + DuckAI::NAV_SAMPLE_RADIUS);
    EXPECT_GE(Triggers(duck, "Pecks"), 2);

    // A duck too slow to arrive gives up each walk after 6 s of real time, then pecks.
    int slow = SpawnDuck(a, {-10, 0, -10});
    DuckAI* snail = FindDuck(a, slow);
    snail->idleTime = 100;
    snail->GetComponent<ew::NavMeshAgent>()->speed = 0.01f;
    room.net.Run(5.5);
    EXPECT_EQ(Triggers(snail, "Pecks"), 0);
    room.net.Run(1.0);
    EXPECT_EQ(Triggers(snail, "Pecks"), 1);
}

TEST(DuckBehaviour, AHiddenDuckStopsWanderingAndResumesWhenShownEvenIfItWasFleeing) {
    DuckRoom room;
    auto& a = room.Solo("a");
    int id = SpawnDuck(a, {0, 0, 0});
    room.net.Run(0.5);
    DuckAI* duck = FindDuck(a, id);
    ASSERT_TRUE(duck->IsWandering());
    Hit(a, id, 1, {3, 0, 0});
    room.net.Run(kFrame);
    ASSERT_TRUE(duck->isFleeing);
    a.In([&] { duck->gameObject()->SetActive(false); });
    EXPECT_FALSE(duck->IsWandering());
    room.net.Run(5);
    a.In([&] { duck->gameObject()->SetActive(true); });
    EXPECT_TRUE(duck->IsWandering());
    EXPECT_FALSE(duck->isFleeing);
    room.net.Run(DuckAI::WALK_TIMEOUT + 1);  // a walk ends within 6 s, then the duck pecks
    EXPECT_GE(Triggers(duck, "Pecks"), 1);
}

TEST(DuckBehaviour, HitsOnADeadDuckStillQuackButCauseNoFlightOrDamage) {
    DuckRoom room;
    auto& a = room.Solo("a");
    int id = SpawnDuck(a, {0, 0, 0});
    room.net.Run(0.5);
    DuckAI* duck = FindDuck(a, id);
    a.In([&] {
        duck->currentHealth = 0;  // dead by its health alone: no death handling has run
        duck->ApplyHit({3, 0, 0}, 20);
    });
    EXPECT_EQ(duck->currentHealth, 0);
    EXPECT_FALSE(duck->isFleeing);
    EXPECT_EQ(duck->_AudioSource->playCount(), 1u);
}

}  // namespace
