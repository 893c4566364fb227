// The night moose on the in-process network with the virtual clock: a passive first night, the hunt
// from the second night on, a player in the fire's warmth who is never struck, fright from a light zone,
// and dawn, which puts it away on every peer.
#include <gtest/gtest.h>

#include <engine/Transform.h>
#include <engine/physics/Collider.h>

#include "AI/CreatureCensus.h"
#include "AI/CreatureLayers.h"
#include "AI/MooseAI.h"
#include "AI/MooseManager.h"
#include "CreatureTestSupport.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"

namespace {

using namespace creaturetest;

// The world's moose and its manager (content), a fire at the origin that does not burn down, and a clock
// the test turns to night and day itself.
void BuildMooseScene(ew::World& w) {
    auto* clockObj = w.CreateObject("Clock");
    clockObj->AddComponent<net::NetworkedObject>()->sceneViewId = 21;
    clockObj->AddComponent<DayNightCycle>()->SetEnabled(false);
    auto* fire = w.CreateObject("Fire")->AddComponent<Fireplace>();
    fire->burnRate = 0;
    fire->currentFuel = 50;
    content::BuildCreatures(w);
}

struct MooseRoom : ::testing::Test {
    DuckRoom room{BuildMooseScene};

    static MooseAI* MooseOf(gametest::GamePeer& p) { return p.world->FindObjectOfType<MooseAI>(true); }
    static DayNightCycle* ClockOf(gametest::GamePeer& p) {
        return p.world->FindObjectOfType<DayNightCycle>(true);
    }
    static Fireplace* FireOf(gametest::GamePeer& p) { return p.world->FindObjectOfType<Fireplace>(true); }
    // What the master's clock does at a night or a day start (every peer's copy says night).
    void Night(std::initializer_list<gametest::GamePeer*> peers) {
        for (auto* p : peers) ClockOf(*p)->isNight = true;
        for (auto* p : peers) p->In([&] { ClockOf(*p)->OnNightStarted.Invoke(); });
    }
    void Day(std::initializer_list<gametest::GamePeer*> peers) {
        for (auto* p : peers) ClockOf(*p)->isNight = false;
        for (auto* p : peers) p->In([&] { ClockOf(*p)->OnDayStarted.Invoke(); });
    }
};

TEST_F(MooseRoom, TheFirstNightItStaresFromBehindTheFarthestPlayerAndLeavesThenItHunts) {
    auto& a = room.Solo("a");
    net::NetworkedObject* near = SpawnPlayer(a, {0, 0, 6});
    net::NetworkedObject* far = SpawnPlayer(a, {15, 0, 0});  // the ground reaches 40 m out
    room.net.Run(0.3);
    MooseAI* moose = MooseOf(a);
    EXPECT_FALSE(moose->gameObject()->activeSelf());

    Night({&a});
    room.net.Run(0.2);
    ASSERT_TRUE(moose->gameObject()->activeSelf());
    EXPECT_EQ(moose->state, MooseState::Watch);
    EXPECT_EQ(moose->target.get(), &far->transform());
    // 18 m beyond the farthest player, on the far side from the fire.
    EXPECT_NEAR(moose->transform().position().x, 33, 0.6f);
    EXPECT_NEAR(moose->transform().position().z, 0, 0.6f);
    room.net.Run(3.2);
    EXPECT_FALSE(moose->gameObject()->activeSelf()) << "a passive night: gone after the stare";
    EXPECT_EQ(moose->state, MooseState::Hidden);
    EXPECT_FLOAT_EQ(far->GetComponent<PlayerStatus>()->_Health, 100);
    Day({&a});
    room.net.Run(1);

    Night({&a});
    room.net.Run(12);
    // It came for the farthest player and struck: 30 a blow, 0.75 s after each attack, 2 s apart.
    const float health = far->GetComponent<PlayerStatus>()->_Health;
    EXPECT_LT(health, 100);
    EXPECT_EQ(static_cast<int>(health) % 30, 10);
    EXPECT_FLOAT_EQ(near->GetComponent<PlayerStatus>()->_Health, 100);
    EXPECT_EQ(CreatureCensus::Of(*a.world).Count("Moose").spawned, 2);
    EXPECT_EQ(CreatureCensus::Of(*a.world).Count("Moose").damageToPlayers, static_cast<int>(100 - health));
}

TEST_F(MooseRoom, APlayerWithinTheBurningFiresRadiusIsWatchedNotStruckUntilTheFireIsOut) {
    auto& a = room.Solo("a");
    net::NetworkedObject* player = SpawnPlayer(a, {6, 0, 0});  // within the radius of 8
    room.net.Run(0.3);
    MooseManager* manager = a.world->FindObjectOfType<MooseManager>();
    manager->firstNight = false;
    Night({&a});
    room.net.Run(15);
    MooseAI* moose = MooseOf(a);
    EXPECT_TRUE(moose->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(player->GetComponent<PlayerStatus>()->_Health, 100);
    EXPECT_GT(ew::Vector3::Distance(moose->transform().position(), player->transform().position()), 10);

    FireOf(a)->currentFuel = 0;
    room.net.Run(12);
    EXPECT_LT(player->GetComponent<PlayerStatus>()->_Health, 100) << "no fire, no shelter";
}

TEST_F(MooseRoom, ALightZoneNearItMakesItRearAndReappearBehindTheFarthestPlayer) {
    auto& a = room.Solo("a");
    net::NetworkedObject* player = SpawnPlayer(a, {15, 0, 0});
    room.net.Run(0.3);
    a.world->FindObjectOfType<MooseManager>()->firstNight = false;
    Night({&a});
    room.net.Run(4);  // the stare is over: it hunts
    MooseAI* moose = MooseOf(a);
    ASSERT_TRUE(moose->IsHunting());
    // A lit lamp's glow right beside the moose.
    ew::Vector3 at = moose->transform().position();
    ew::SceneObject* glow = a.In([&] {
        auto* o = a.world->CreateObject("Glow");
        o->layer = CreatureLayers::LightZone;
        o->transform().SetPosition(at + ew::Vector3(1, 0.5f, 0));
        auto* s = o->AddComponent<ew::SphereCollider>();
        s->isTrigger = true;
        s->radius = 1;
        return o;
    });
    room.net.Run(0.1);
    EXPECT_EQ(moose->state, MooseState::Flee);
    EXPECT_TRUE(moose->IsScared());
    a.In([&] { a.world->Destroy(glow); });
    room.net.Run(1.3);
    EXPECT_EQ(moose->state, MooseState::Watch);
    EXPECT_NEAR(ew::Vector3::Distance(moose->transform().position(), player->transform().position()), 18, 1);
    room.net.Run(3.2);
    EXPECT_FALSE(moose->IsScared());
    EXPECT_NE(moose->state, MooseState::Flee);
}

TEST_F(MooseRoom, DawnPutsItAwayOnEveryPeerAndANewMasterGoesOnWithTheHunt) {
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    SpawnPlayer(b, {15, 0, 0});
    room.net.Run(0.5);
    a.world->FindObjectOfType<MooseManager>()->firstNight = false;
    Night({&a, &b});
    room.net.Run(5);
    ASSERT_TRUE(MooseOf(b)->gameObject()->activeSelf());
    EXPECT_LT(ew::Vector3::Distance(MooseOf(a)->transform().position(), MooseOf(b)->transform().position()),
              0.5f);
    EXPECT_NE(MooseOf(b)->StateName(), "Hidden") << "streamed";

    a.In([&] { a.client().SetMasterClient(b.client().LocalActor()); });
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 2));
    room.net.Run(0.5);
    EXPECT_TRUE(MooseOf(b)->IsHunting());
    EXPECT_FALSE(MooseOf(a)->IsHunting());

    Day({&a, &b});
    room.net.Run(0.5);
    for (auto* p : {&a, &b}) {
        EXPECT_FALSE(MooseOf(*p)->gameObject()->activeSelf()) << p->name;
        EXPECT_EQ(MooseOf(*p)->state, MooseState::Hidden) << p->name;
    }
}

}  // namespace
