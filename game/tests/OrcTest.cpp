// Orcs across peers on the virtual clock: raid orcs walk to the fire and drain it at their rate unless a
// player is near, whom they attack; the fifth night start sends the first wave with its debug line and
// the waves follow their schedule; a club blow and an arrow hurt their player once for every peer; an
// arrow that misses is gone after its lifetime; a hit on an orc counts once, a dead orc leaves one loot
// and takes no more damage; a new master carries a raid on with the same health; a player who joins
// sees the live orcs and no dead ones.
#include <algorithm>
#include <cmath>
#include <vector>

#include <engine/Log.h>
#include <engine/UIGraphics.h>
#include <engine/navigation/NavMeshAgent.h>

#include "AI/ArrowProjectile.h"
#include "AI/CreatureCensus.h"
#include "AI/HealthBar.h"
#include "AI/OrcBowAttack.h"
#include "AI/OrcManager.h"
#include "AI/OrcMeleeAttack.h"
#include "Enviroment/DayNightCycle.h"
#include "OrcTestSupport.h"

using creaturetest::Drops;
using creaturetest::HitCreature;
using namespace orctest;

namespace {

std::vector<ArrowProjectile*> Arrows(gametest::GamePeer& p) {
    return p.world->FindObjectsOfType<ArrowProjectile>(true);
}

std::vector<OrcMovement*> Orcs(gametest::GamePeer& p) {
    return p.world->FindObjectsOfType<OrcMovement>(true);
}

void SetFuel(gametest::GamePeer& p, float fuel) {
    p.In([&] { Fire(p)->AddFuel(fuel - Fire(p)->currentFuel); });
}

// Runs the room until the raider stands within its drain distance of the fire (at most 20 s).
bool WalksToTheFire(OrcRoom& room, gametest::GamePeer& master, OrcMovement* orc) {
    return room.net.RunUntil(
        [&] {
            return ew::Vector3::Distance(orc->transform().position(), Fire(master)->transform().position()) <=
                   orc->fireInteractDistance;
        },
        20);
}

// ---- raids -----------------------------------------------------------------------------------------------

TEST(OrcRaid, ARaidOrcWalksToTheFireDrainsFiveAStepAndTurnsOnAPlayerWhoComesWithin30Metres) {
    OrcRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    SetFuel(a, 100);
    int id = SpawnOrc(a, "OrcGreen", {25, 0, 0}, OrcMode::Raid);
    OrcMovement* orc = FindOrc(a, id);
    ASSERT_TRUE(WalksToTheFire(room, a, orc)) << "walked to the fire";
    room.net.Run(1.5);  // the step that finds it there
    const float before = Fire(a)->currentFuel;
    room.net.Run(4);
    const float drained = before - Fire(a)->currentFuel;
    EXPECT_GE(drained, 15.0f);
    EXPECT_LE(drained, 25.0f);
    EXPECT_FLOAT_EQ(std::fmod(drained, 5.0f), 0.0f) << "5 fuel units a step";
    room.net.Run(0.5);
    EXPECT_FLOAT_EQ(Fire(b)->currentFuel, Fire(a)->currentFuel) << "the fire's fuel reaches everyone";

    // A player 25 m away: the orc leaves the fire for them, and the fire keeps its fuel.
    ew::SceneObject* walker = AddWalker(b, {-25, 0, 0});
    room.net.Run(1.5);
    const float held = Fire(a)->currentFuel;
    room.net.Run(3);
    EXPECT_FLOAT_EQ(Fire(a)->currentFuel, held);
    EXPECT_EQ(orc->targetPlayer.get(), &CopyOf(a, walker)->transform());
    EXPECT_LT(orc->transform().position().x, -3.0f) << "on its way to the player";
}

TEST(OrcRaid, TheMasterCountsTheFuelItsRaidersTookWhatTheFireLostAndNoMoreOnceItIsOut) {
    OrcRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    SetFuel(a, 12);
    int id = SpawnOrc(a, "OrcGreen", {10, 0, 0}, OrcMode::Raid);
    OrcMovement* orc = FindOrc(a, id);
    auto drained = [](gametest::GamePeer& p) {
        return p.In([&] { return CreatureCensus::Of(*p.world).Count("Orc").fuelDrained; });
    };
    ASSERT_TRUE(WalksToTheFire(room, a, orc)) << "walked to the fire";
    const float before = Fire(a)->currentFuel;
    EXPECT_EQ(drained(a), 0.0) << "nothing taken on the way";
    ASSERT_TRUE(room.net.RunUntil([&] { return !Fire(a)->IsBurning(); }, 10)) << "drained it out";
    // Two full steps and the last few units the fire still had (less what burned in between).
    EXPECT_GT(drained(a), 10.0);
    EXPECT_LE(drained(a), before + 1e-4);
    EXPECT_NE(std::fmod(drained(a), 5.0), 0.0) << "the last step took only what was left";
    const double out = drained(a);
    room.net.Run(3);
    EXPECT_EQ(drained(a), out) << "an empty fire gives nothing";
    EXPECT_EQ(drained(b), 0.0) << "counted by the peer that runs the drain";
}

// ---- waves -----------------------------------------------------------------------------------------------

void BuildGameOrcs(ew::World& w) {
    content::BuildOrcs(w);
}

TEST(OrcWaves, TheFifthNightStartSendsTheFirstWaveOfRaidersWithItsDebugLineOnTheMasterOnly) {
    OrcRoom room(BuildGameOrcs);
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto nightStart = [&](gametest::GamePeer& p) {
        p.In([&] { DayNightCycle::Instance()->OnNightStarted.Invoke(); });
    };
    // The game starts in the night: the clock's own first night start has been counted already.
    int nights = OrcManager::SKIP_NIGHTS - a.In([] { return OrcManager::Instance()->skipNight; });
    while (a.In([] { return OrcManager::Instance()->skipNight; }) > 0) {
        nightStart(a);
        nightStart(b);  // a peer that is not the master never starts a wave
        room.net.Run(1);
        ++nights;
    }
    EXPECT_EQ(nights, 4);
    EXPECT_TRUE(Orcs(a).empty());
    EXPECT_EQ(b.In([] { return OrcManager::Instance()->skipNight; }), OrcManager::SKIP_NIGHTS);
    nightStart(a);
    room.net.Run(0.2);
    EXPECT_FALSE(a.log->Contains("Wave 1 started: 2 green, 0 red.")) << "written after the last orc";
    room.net.Run(1);
    EXPECT_EQ(a.log->Count("Wave 1 started: 2 green, 0 red."), 1);
    EXPECT_FALSE(b.log->Contains("Wave 1 started: 2 green, 0 red."));
    for (auto* p : {&a, &b}) {
        ASSERT_EQ(Orcs(*p).size(), 2u) << p->name;
        for (OrcMovement* o : Orcs(*p)) {
            EXPECT_EQ(o->gameObject()->name, "OrcGreen");
            EXPECT_NEAR(ew::Vector3::Distance(o->transform().position(), {0, 0, 0}), 80, 1) << "80 m out";
        }
    }
    for (OrcMovement* o : Orcs(a)) {
        EXPECT_EQ(o->currentMode, OrcMode::Raid);
        EXPECT_EQ(o->detectionRadius, OrcMovement::RAID_DETECTION);
    }
    const auto& started = a.In([] { return OrcManager::Instance()->startedWaves(); });
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].index, 1);
}

TEST(OrcWaves, ThreeWavesRunOnCallsFiveTenAndFifteenThenTheThirdWaveOnEveryTenthCall) {
    OrcRoom room;
    auto& a = room.Host("a");
    OrcManager* manager = a.In([&] {
        auto* o = a.world->CreateObject("Manager");
        auto* m = o->AddComponent<OrcManager>();
        auto* point = a.world->CreateObject("Point");
        for (int i = 0; i < 3; ++i) m->waves.push_back({0, 0, {&point->transform()}});
        return m;
    });
    std::vector<int> startedOn;
    for (int call = 1; call <= 35; ++call) {
        size_t before = manager->startedWaves().size();
        a.In([&] { manager->StartNextWave(); });
        room.net.Run(kFrame);
        if (manager->startedWaves().size() > before) startedOn.push_back(call);
    }
    EXPECT_EQ(startedOn, (std::vector<int>{5, 10, 15, 25, 35}));
    std::vector<int> indexes;
    for (const auto& w : manager->startedWaves()) indexes.push_back(w.index);
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 3, 3}));
}

// ---- attacks ---------------------------------------------------------------------------------------------

TEST(OrcAttack, AClubBlowLandsEveryTwoSecondsForTenOnEveryPeersCopyOfThePlayer) {
    OrcRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    ew::SceneObject* walker = AddWalker(c, {1.2f, 0, 10});
    int id = SpawnOrc(a, "OrcGreen", {0, 0, 10});
    a.In([&] { FindOrc(a, id)->patrolRadius = 0; });
    room.net.Run(OrcMovement::START_DELAY + 1.2);  // the first step strikes
    for (auto* p : {&a, &b, &c}) EXPECT_FLOAT_EQ(HealthOf(CopyOf(*p, walker)), 90) << p->name;
    // The player steps away during the swing of the next blow: it still lands.
    auto* melee = FindOrc(a, id)->GetComponent<OrcMeleeAttack>();
    ASSERT_TRUE(room.net.RunUntil([&] { return !melee->canAttack; }, 3, kFrame) &&
                room.net.RunUntil([&] { return melee->canAttack; }, 3, kFrame));
    ASSERT_TRUE(room.net.RunUntil([&] { return !melee->canAttack; }, 3, kFrame));
    Place(c, walker, {8, 0, 10});
    room.net.Run(0.5);
    for (auto* p : {&a, &b, &c}) EXPECT_FLOAT_EQ(HealthOf(CopyOf(*p, walker)), 80) << p->name;
    EXPECT_EQ(CreatureCensus::Of(*a.world).Count("Orc").damageToPlayers, 20);
    // Every swing played on every peer.
    for (auto* p : {&a, &b, &c}) {
        const auto& log = FindOrc(*p, id)->animator->triggerLog();
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& r) { return r.name == "Attack"; }), 2)
            << p->name;
    }
}

TEST(OrcAttack, AnArrowFliesThroughScenery1MetreAboveThePlayerAndHurtsThemOnceForEveryPeer) {
    OrcRoom room([](ew::World& w) {
        auto* wall = w.CreateObject("Tree");  // a trunk in the line of fire
        wall->transform().SetPosition({0, 1, 6});
        wall->AddComponent<ew::BoxCollider>()->size = {1, 3, 0.4f};
    });
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    ew::SceneObject* walker = AddWalker(b, {0, 0, 12});
    int id = SpawnOrc(a, "OrcRed", {0, 0, 0});
    a.In([&] {
        FindOrc(a, id)->detectionRadius = 0;  // stands and shoots
        FindOrc(a, id)->patrolRadius = 0;
    });
    auto* bow = FindOrc(a, id)->GetComponent<OrcBowAttack>();
    ASSERT_TRUE(room.net.RunUntil([&] { return !Arrows(a).empty(); }, 2, kFrame));
    ArrowProjectile* arrow = Arrows(a).front();
    EXPECT_TRUE(arrow->IsInitialized());
    EXPECT_EQ(arrow->damage, bow->damage);
    EXPECT_NEAR(arrow->target.y, CopyOf(a, walker)->transform().position().y + 1, 1e-4);
    room.net.Run(1.5);
    for (auto* p : {&a, &b}) {
        EXPECT_FLOAT_EQ(HealthOf(CopyOf(*p, walker)), 90) << p->name;
        EXPECT_TRUE(Arrows(*p).empty()) << p->name << ": removed on the hit";
    }
    EXPECT_EQ(CreatureCensus::Of(*a.world).Count("Arrow").damageToPlayers, 10);

    // The player steps out of the line right after the next arrow leaves: it misses and is gone 5 s later.
    ASSERT_TRUE(room.net.RunUntil([&] { return !Arrows(a).empty(); }, 3, kFrame));
    Place(b, walker, {30, 0, 30});
    room.net.Run(0.5);
    for (auto* p : {&a, &b}) EXPECT_EQ(Arrows(*p).size(), 1u) << p->name;
    room.net.Run(5);
    for (auto* p : {&a, &b}) {
        EXPECT_TRUE(Arrows(*p).empty()) << p->name << ": removed after its lifetime";
        EXPECT_FLOAT_EQ(HealthOf(CopyOf(*p, walker)), 90) << p->name;
    }
}

TEST(OrcAttack, AnArrowInFlightWhenTheMasterLeavesIsRemovedByTheNewMasterAfterItsLifetime) {
    OrcRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    AddWalker(c, {0, 0, 14});
    int id = SpawnOrc(a, "OrcRed", {0, 0, 0});
    a.In([&] {
        FindOrc(a, id)->detectionRadius = 0;
        FindOrc(a, id)->patrolRadius = 0;
        FindOrc(a, id)->GetComponent<OrcBowAttack>()->attackDelay = 1000;  // one arrow
    });
    ASSERT_TRUE(room.net.RunUntil([&] { return !Arrows(b).empty(); }, 2, kFrame));
    // The arrow is turned away from everybody on every copy, so it hits nobody.
    for (auto* p : {&a, &b, &c})
        p->In([&] { Arrows(*p).front()->transform().SetRotation(ew::Quaternion::Euler(-80, 0, 0)); });
    a.client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 5));
    room.net.Run(2);
    EXPECT_EQ(Arrows(b).size(), 1u) << "still within its lifetime";
    room.net.Run(4);
    for (auto* p : {&b, &c}) EXPECT_TRUE(Arrows(*p).empty()) << p->name;
}

// ---- damage, death and the master ------------------------------------------------------------------------

TEST(OrcDamage, AHitCountsOnceInARoomOfThreeAndADeadOrcLeavesOneLootAndTakesNoMoreDamage) {
    OrcRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    int id = SpawnOrc(a, "OrcGreen", {5, 0, 5});
    room.net.Run(0.5);
    HitCreature(c, id, CreatureHitSource::Melee, 35, {});
    room.net.Run(0.5);
    for (auto* p : {&a, &b, &c}) {
        OrcMovement* orc = FindOrc(*p, id);
        EXPECT_EQ(orc->_Health, 65) << p->name;
        EXPECT_TRUE(orc->healthBar->barRoot->activeSelf()) << p->name;
        EXPECT_FLOAT_EQ(orc->healthBar->heathBar->fillAmount(), 0.65f) << p->name;
    }
    // No branch of the revolver's shot hurts an orc.
    EXPECT_EQ(FindCreatureTarget(FindOrc(b, id)->gameObject(), CreatureHitSource::Shot), nullptr);

    ew::Vector3 at = FindOrc(a, id)->transform().position();
    a.In([&] {
        OrcMovement* orc = FindOrc(a, id);
        orc->TakeDamage(100);
        EXPECT_TRUE(orc->isDie);
        EXPECT_EQ(orc->_Health, 0);
        orc->TakeDamage(100);  // after death: ignored
        orc->MasterDie();
    });
    room.net.Run(0.5);
    for (auto* p : {&a, &b, &c}) {
        EXPECT_EQ(FindOrc(*p, id), nullptr) << p->name;
        auto loot = Drops(*p, "Scrap");
        ASSERT_GE(loot.size(), 1u) << p->name;
        EXPECT_LE(ew::Vector3::Distance(loot.front()->transform().position(), at + ew::Vector3(0, 0.35f, 0)),
                  3.01f);
        EXPECT_EQ(CreatureCensus::Of(*p->world).Count("Orc").died, 1) << p->name;
    }
    EXPECT_EQ(Drops(a, "Scrap").size(), 2u) << "the second death request drops again (the Part's rule)";
}

TEST(OrcMaster, WhenTheMasterLeavesMidRaidTheNewMasterRunsTheOrcsOnWithTheSameHealth) {
    OrcRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    SetFuel(a, 100);
    int id = SpawnOrc(a, "OrcGreen", {30, 0, 0}, OrcMode::Raid);
    room.net.Run(OrcMovement::START_DELAY + 1);
    HitCreature(c, id, CreatureHitSource::Melee, 30, {});
    room.net.Run(0.5);
    ASSERT_TRUE(FindOrc(a, id)->IsRunningAI());
    for (auto* p : {&b, &c}) EXPECT_FALSE(FindOrc(*p, id)->IsRunningAI()) << p->name;
    const float xBefore = FindOrc(a, id)->transform().position().x;

    a.client().LeaveRoom();
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 5));
    room.net.Run(1.5);
    OrcMovement* orc = FindOrc(b, id);
    ASSERT_NE(orc, nullptr);
    EXPECT_TRUE(orc->IsRunningAI());
    EXPECT_FALSE(FindOrc(c, id)->IsRunningAI());
    EXPECT_EQ(orc->_Health, 70) << "the health the old master showed";
    EXPECT_EQ(orc->currentMode, OrcMode::Raid) << "the mode came with the wave's orc";
    auto reached = [&] {
        return ew::Vector3::Distance(orc->transform().position(), Fire(b)->transform().position()) <= 4;
    };
    ASSERT_TRUE(room.net.RunUntil(reached, 20)) << "went on to the fire from x = " << xBefore;
    room.net.Run(3);
    EXPECT_LT(Fire(b)->currentFuel, 100.0f) << "and drains it for the new master";
    HitCreature(c, id, CreatureHitSource::Melee, 70, {});
    room.net.Run(0.5);
    for (auto* p : {&b, &c}) EXPECT_EQ(FindOrc(*p, id), nullptr) << p->name << ": 70 more killed it";
}

TEST(OrcMaster, APlayerWhoJoinsMidRaidSeesTheLiveOrcsAndNoDeadOnes) {
    OrcRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    int alive = SpawnOrc(a, "OrcGreen", {20, 0, 0}, OrcMode::Raid);
    int archer = SpawnOrc(a, "OrcRed", {-20, 0, 0});
    int dead = SpawnOrc(a, "OrcGreen", {0, 0, 20}, OrcMode::Raid);
    room.net.Run(0.5);
    HitCreature(b, dead, CreatureHitSource::Melee, 200, {});
    HitCreature(b, alive, CreatureHitSource::Melee, 10, {});
    room.net.Run(2);
    auto& c = room.Join("c");
    room.net.Run(1);
    EXPECT_NE(FindOrc(c, alive), nullptr);
    EXPECT_NE(FindOrc(c, archer), nullptr);
    EXPECT_EQ(FindOrc(c, dead), nullptr);
    EXPECT_EQ(Orcs(c).size(), 2u);
    EXPECT_EQ(Drops(c, "Scrap").size(), 1u);
    EXPECT_EQ(FindOrc(a, alive)->_Health, 90) << "joining replays no hit";
}

}  // namespace
