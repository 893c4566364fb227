// The clock and the campfire in the whole game: players come in through the menu's room manager, which
// spawns them, hands the local player to the clock and asks the master for the fire's full state. A
// solo game's victory goes back to a live menu.
#include <cmath>

#include "ClockFireTestSupport.h"
#include "Player/PlayerMovement.h"
#include "RoomTestSupport.h"

#include <platform/AdsSdk.h>
#include <platform/PlatformService.h>

using clockfire::Clock;
using clockfire::Fire;

namespace {

TEST(ClockGame, ASoloVictoryReturnsToTheMenuOnlineWithTheLobby) {
    gametest::GameNet net(roomtest::FastRooms());
    auto& p = roomtest::AddMenuPeer(net, "solo");
    ASSERT_TRUE(net.RunUntil([&] { return roomtest::InLobbyMenu(p); }, 10));
    p.In([&] { roomtest::RM(p).StartSolo(); });
    ASSERT_TRUE(net.RunUntil(
        [&] { return p.world->activeSceneName() == "GameScene" && roomtest::CountLocalPlayers(p) == 1; },
        10));
    net.Run(0.5);
    ASSERT_TRUE(p.client().OfflineMode());
    auto* clock = Clock(p);
    auto* fire = Fire(p);
    ASSERT_TRUE(clock && fire);
    EXPECT_TRUE(clock->localPlayer) << "the room manager hands the spawned player to the clock";
    EXPECT_TRUE(fire->_initialized) << "the fire found the local player's movement";
    ASSERT_TRUE(fire->_PlayerMovement);
    EXPECT_FLOAT_EQ(fire->_PlayerMovement->_FireRadius, fire->_Radius);

    // The last day comes at the next dawn.
    clock->maxDays = 2;
    clock->timeOfDay = 399;
    p.In([&] { fire->AddFuel(200); });  // levels up
    ASSERT_TRUE(net.RunUntil([&] { return clock->gameEnded; }, 70));
    // The day and the level-up reached analytics.
    EXPECT_TRUE(p.log->Contains("<color=green>Event:</color> Survival Day: 2"));
    EXPECT_TRUE(p.log->Contains("<color=green>Event:</color> Fire LevelUp: 1"));
    ASSERT_TRUE(net.RunUntil([&] { return p.world->activeSceneName() == "MainMenu"; }, 10));
    // The leave routine switched offline mode off and reconnected: the menu's lobby is alive again.
    EXPECT_FALSE(p.client().OfflineMode());
    EXPECT_TRUE(net.RunUntil([&] { return roomtest::InLobbyMenu(p); }, 10));
}

TEST(ClockGame, ThreePlayersInARoomAgreeAndAFourthJoiningLaterGetsTheFireAtOnce) {
    gametest::GameNet net(roomtest::FastRooms());
    auto& a = roomtest::AddMenuPeer(net, "a");
    auto& b = roomtest::AddMenuPeer(net, "b");
    auto& c = roomtest::AddMenuPeer(net, "c");
    ASSERT_TRUE(net.RunUntil(
        [&] { return roomtest::InLobbyMenu(a) && roomtest::InLobbyMenu(b) && roomtest::InLobbyMenu(c); },
        10));
    roomtest::CreateFromMenu(net, a, "camp");
    roomtest::JoinFromLobby(net, b, "camp");
    roomtest::JoinFromLobby(net, c, "camp");
    net.Run(2);
    auto* fire = Fire(a);
    a.In([&] { fire->AddFuel(400); });  // 400 + what it had: several levels
    net.Run(30);
    for (auto* p : {&b, &c}) {
        SCOPED_TRACE(p->name);
        EXPECT_EQ(Clock(*p)->currentDay, Clock(a)->currentDay);
        EXPECT_NEAR(Clock(*p)->timeOfDay, Clock(a)->timeOfDay, 0.1f);
        EXPECT_EQ(Fire(*p)->_Level, fire->_Level);
        EXPECT_NEAR(Fire(*p)->currentFuel, fire->currentFuel, 0.1f);
    }

    auto& d = roomtest::AddMenuPeer(net, "d");
    ASSERT_TRUE(net.RunUntil([&] { return roomtest::InLobbyMenu(d); }, 10));
    roomtest::JoinFromLobby(net, d, "camp");
    net.Run(2);  // the room manager asks for the fire's state a second after the campfire is ready
    EXPECT_TRUE(d.log->Contains("===================== SEND FIRE DATA"));
    EXPECT_EQ(Fire(d)->_Level, fire->_Level);
    EXPECT_FLOAT_EQ(Fire(d)->maxFuel, fire->maxFuel);
    EXPECT_NEAR(Fire(d)->currentFuel, fire->currentFuel, 0.1f);
    EXPECT_EQ(Clock(d)->currentDay, Clock(a)->currentDay);
    EXPECT_NEAR(Clock(d)->timeOfDay, Clock(a)->timeOfDay, 0.1f);
}

TEST(FireGame, TheRelightButtonShowsWhileTheFireIsOutAndTheAdAddsFifty) {
    gametest::GameNet net(roomtest::FastRooms());
    auto& p = net.AddPeer("solo");
    p.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Complete(1));
    p.In([&] {
        auto& c = GameConnection::Of(*p.world);
        c.server = net::InProcNetwork::kUrl;
        c.useNameServer = false;
        p.world->Service<platform::PlatformService>().device().SetReachabilityOverride(true);
        p.world->LoadScene("MainMenu");
    });
    ASSERT_TRUE(net.RunUntil([&] { return roomtest::InLobbyMenu(p); }, 10));
    p.In([&] { roomtest::RM(p).StartSolo(); });
    ASSERT_TRUE(net.RunUntil(
        [&] { return p.world->activeSceneName() == "GameScene" && roomtest::CountLocalPlayers(p) == 1; },
        10));
    auto* fire = Fire(p);
    fire->burnRate = 0;
    EXPECT_FALSE(fire->_Fireplace_AD->activeSelf()) << "hidden while the fire burns";
    p.In([&] { fire->TakeFuel(1000); });
    ASSERT_TRUE(net.RunUntil([&] { return fire->_Fireplace_AD->activeSelf(); }, 5))
        << "shown once an ad can be shown";
    net.Run(0.1);
    EXPECT_TRUE(fire->_RootNotFuelIcon->activeSelf());
    EXPECT_FALSE(fire->_RootBar->activeSelf());
    EXPECT_EQ(fire->_Fireplace_AD_TXT->text, "LIGHT A FIRE");
    EXPECT_EQ(fire->_HelperTxt->text, "Chop trees then place wood on the fire");

    p.In([&] { fire->_Fireplace_AD->GetComponent<ew::Button>()->onClick.Invoke(); });
    ASSERT_TRUE(net.RunUntil([&] { return fire->IsBurning(); }, 5));
    EXPECT_FLOAT_EQ(fire->currentFuel, Fireplace::AD_FUEL);
    EXPECT_TRUE(fire->_FireEffect->activeSelf());
    EXPECT_FALSE(fire->_Fireplace_AD->activeSelf());
}

}  // namespace
