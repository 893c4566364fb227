// The connection watch: a dropped player goes to the menu and rejoins within the window, falls back to a
// plain reconnect, or gives up after the deadlines; airplane mode; the offline overlay; resyncs.
#include "RoomTestSupport.h"

namespace {

using namespace roomtest;

net::InProcNetwork::Options Rooms(double playerTtl, double latency) {
    auto o = FastRooms();
    o.service.playerTtl = playerTtl;
    o.latency = latency;
    return o;
}

// A host and a guest in the room "Camp", both in the game scene.
class RoomConnection : public ::testing::Test {
  protected:
    void Start(double playerTtl = 60, double latency = 0) {
        net = std::make_unique<GameNet>(Rooms(playerTtl, latency));
        host = &AddMenuPeer(*net, "host");
        guest = &AddMenuPeer(*net, "guest");
        ASSERT_TRUE(net->RunUntil([&] { return InLobbyMenu(*host) && InLobbyMenu(*guest); }, 5));
        CreateFromMenu(*net, *host, "Camp");
        JoinFromLobby(*net, *guest, "Camp");
        net->Run(1.5);  // past the guest's first campfire request
        guest->In([&] {
            resyncSub = RoomManager::ResyncWorld().Add([this] { ++resyncs; });
            menuSub =
                guest->world->sceneLoaded.Add([this](const std::string& s) { menuLoads += s == "MainMenu"; });
        });
    }
    void TearDown() override {
        if (guest) {
            guest->In([&] { RoomManager::ResyncWorld().Remove(resyncSub); });
            guest->world->sceneLoaded.Remove(menuSub);
        }
    }
    void Airplane(bool on) {
        guest->world->Service<platform::PlatformService>().device().SetReachabilityOverride(!on);
        guest->device->SetOnline(!on);
    }
    bool InGame(GamePeer& p) { return p.client().InRoom() && p.world->activeSceneName() == "GameScene"; }

    std::unique_ptr<GameNet> net;
    GamePeer* host = nullptr;
    GamePeer* guest = nullptr;
    int resyncSub = 0, menuSub = 0;
    int resyncs = 0, menuLoads = 0;
};

// The rejoin lands before the way to the menu is over (no latency), or after the menu has loaded (a
// slow network): either way the player ends in the room's game with one player object.
class RoomConnectionDrop : public RoomConnection, public ::testing::WithParamInterface<double> {};

TEST_P(RoomConnectionDrop, ShortDropRejoinsTheRoomWithTheSameActorAndOnePlayer) {
    Start(60, GetParam());
    int actor = guest->client().LocalActor();
    guest->log->Clear();
    guest->device->Cut();
    ASSERT_TRUE(net->RunUntil([&] { return !guest->client().IsConnected(); }, 2));
    net->Run(0.1);
    EXPECT_EQ(guest->log->Count("[Net] Disconnected: " +
                                std::string(net::DisconnectCauseName(net::DisconnectCause::ConnectionLost))),
              1);

    ASSERT_TRUE(net->RunUntil([&] { return InGame(*guest) && !RM(*guest).Reconnecting(); }, 10));
    net->Run(2);
    EXPECT_TRUE(InGame(*guest));  // the way to the menu did not undo the rejoin
    EXPECT_EQ(guest->client().LocalActor(), actor);
    EXPECT_EQ(guest->client().CurrentRoom()->name, "Camp");
    EXPECT_EQ(CountLocalPlayers(*guest), 1);
    EXPECT_GE(resyncs, 1);
    RoomManager& rm = RM(*guest);
    EXPECT_FALSE(rm._reconnectCoro.running());
    EXPECT_FALSE(Active(rm.notInternetPanel));
    EXPECT_FALSE(Active(rm.loadingServerPanel));
    EXPECT_FALSE(Active(rm.fade));
    EXPECT_FALSE(rm._Canvas->gameObject()->activeSelf());
    EXPECT_EQ(rm._lastRoom, "Camp");
    // Back in the room as a non-master, it asks the master for the campfire's state again, once.
    EXPECT_EQ(guest->log->Count("===================== SEND FIRE DATA"), 1);
    // The host sees the guest back, active, and one player object of it.
    ASSERT_NE(host->client().FindPlayer(actor), nullptr);
    EXPECT_FALSE(host->client().FindPlayer(actor)->inactive);
    EXPECT_EQ(host->world->FindObjectsWithTag("Player").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(RoomLatency, RoomConnectionDrop, ::testing::Values(0.0, 0.4));

TEST_F(RoomConnection, RefusedRejoinFallsBackToTheServiceAndTheLobby) {
    Start(/*playerTtl=*/0);  // a dropped player's place is gone at once
    guest->device->Cut();
    bool ok = net->RunUntil(
        [&] { return InLobbyMenu(*guest) && !RM(*guest).Reconnecting() && !RM(*guest).Leaving(); }, 10);

    ASSERT_TRUE(ok) << "the refused rejoin waited out its window";

    EXPECT_EQ(menuLoads, 1);
    EXPECT_FALSE(guest->client().InRoom());
    EXPECT_GE(resyncs, 1);
    EXPECT_FALSE(Active(RM(*guest).notInternetPanel));
    EXPECT_TRUE(Active(RM(*guest).serverPanel));
}

TEST_F(RoomConnection, NoAnswerForBothDeadlinesSendsThePlayerToTheMenuAgain) {
    Start();
    guest->device->Cut();
    guest->device->SetBlackhole(true);  // connections open, nothing comes back
    ASSERT_TRUE(net->RunUntil([&] { return menuLoads == 1; }, 3));
    EXPECT_TRUE(RM(*guest).Reconnecting());
    ASSERT_TRUE(net->RunUntil([&] { return menuLoads == 2; },
                              RoomManager::REJOIN_DEADLINE + RoomManager::MASTER_RECONNECT_MAX + 5));
    EXPECT_FALSE(RM(*guest).Reconnecting());
    EXPECT_FALSE(RM(*guest)._reconnectCoro.running());
    EXPECT_FALSE(guest->client().InRoom());
}

TEST_F(RoomConnection, AirplaneModeShowsTheOverlayGoesToTheMenuAndGivesUpAfterThirtyChecks) {
    Start();
    Airplane(true);
    ASSERT_TRUE(net->RunUntil([&] { return menuLoads == 1 && !RM(*guest).Leaving(); }, 3));
    RoomManager& rm = RM(*guest);
    EXPECT_TRUE(Active(rm.notInternetPanel));
    EXPECT_TRUE(rm._Canvas->gameObject()->activeSelf());
    EXPECT_FALSE(Active(rm.serverPanel));  // no lobby controls while offline
    EXPECT_FALSE(Active(rm.listButtons));
    EXPECT_TRUE(rm.Reconnecting());

    ASSERT_TRUE(net->RunUntil([&] { return menuLoads == 2; }, RoomManager::OFFLINE_TO_MENU + 5));
    EXPECT_FALSE(rm.Reconnecting());
    EXPECT_TRUE(Active(rm.notInternetPanel));  // still offline

    // Internet back: the watch hides the overlay and shows the lobby controls again.
    Airplane(false);
    net->Run(1.5);
    EXPECT_FALSE(Active(rm.notInternetPanel));
    EXPECT_TRUE(Active(rm.serverPanel));
}

TEST_F(RoomConnection, ResumeAfterTheReconnectGaveUpTriesAgain) {
    Start();
    guest->device->SetOnline(false);  // the service is out of reach; the device still reports internet
    // The rejoin window, then the reconnect's, run out; the player is sent to the menu once more.
    ASSERT_TRUE(net->RunUntil([&] { return menuLoads == 2; },
                              RoomManager::REJOIN_DEADLINE + RoomManager::MASTER_RECONNECT_MAX + 5));
    net->Run(1.5);
    ASSERT_FALSE(guest->client().IsConnected());
    EXPECT_FALSE(RM(*guest)._reconnectCoro.running());

    guest->device->SetOnline(true);
    int before = resyncs;
    guest->world->SetApplicationPause(true);
    guest->world->SetApplicationPause(false);
    ASSERT_TRUE(net->RunUntil([&] { return InLobbyMenu(*guest); }, 10));
    EXPECT_GT(resyncs, before);  // one frame after the resume, and after the reconnect
}

TEST_F(RoomConnection, MasterResyncsOneFrameAfterAPlayerComesOrGoes) {
    Start();
    int hostResyncs = 0;
    int sub = host->In([&] { return RoomManager::ResyncWorld().Add([&] { ++hostResyncs; }); });
    auto& third = AddMenuPeer(*net, "third");
    ASSERT_TRUE(net->RunUntil([&] { return InLobbyMenu(third); }, 5));
    JoinFromLobby(*net, third, "Camp");
    net->Run(0.2);
    EXPECT_GE(hostResyncs, 1);
    int afterJoin = hostResyncs;
    third.In([&] { RM(third).LeaveToMainMenu(); });
    net->Run(3);
    EXPECT_GT(hostResyncs, afterJoin);
    host->In([&] { RoomManager::ResyncWorld().Remove(sub); });
}

// The service restarts: every connection breaks, nobody can connect for a while, and the rooms are gone
// when it is back. The guest's rejoin attempts that cannot reach it are repeated with growing pauses;
// the first one that reaches it is refused (no such room), and the guest goes on at once with a plain
// connection and ends in the lobby, seconds after the service is back (not after the rejoin window).
TEST_F(RoomConnection, AfterAServiceRestartTheRejoinIsRetriedAndItsRefusalEndsItAtOnce) {
    Start(/*playerTtl=*/0);
    guest->device->SetOnline(false);
    host->device->SetOnline(false);
    net->Run(4);
    EXPECT_TRUE(RM(*guest).Reconnecting());
    guest->device->SetOnline(true);
    host->device->SetOnline(true);
    bool back = net->RunUntil(
        [&] { return InLobbyMenu(*guest) && !RM(*guest).Reconnecting() && !RM(*guest).Leaving(); },
        RoomManager::REJOIN_DEADLINE / 4);
    ASSERT_TRUE(back) << "the guest sat out the rejoin window after the service came back";
    EXPECT_FALSE(guest->client().InRoom());
    EXPECT_FALSE(Active(RM(*guest).notInternetPanel));
    EXPECT_TRUE(Active(RM(*guest).serverPanel));
    int refusals = 0;
    for (const auto& t : guest->log->texts())
        refusals += t.find("Room Manager : Join failed: ") != std::string::npos;
    EXPECT_EQ(refusals, 1) << "one refused rejoin, then the plain connection";
}

// All players of a room drop with their places kept; a player who joins it from the lobby is the only
// active one and becomes master on joining. It must load the room's game scene and spawn its player as
// any joiner does (the client loads the scene by itself only when the master is somebody else).
TEST_F(RoomConnection, AJoinerWhoBecomesMasterOnJoiningLoadsTheGameScene) {
    Start(/*playerTtl=*/60);
    host->device->SetOnline(false);
    guest->device->SetOnline(false);
    auto& late = AddMenuPeer(*net, "late");
    ASSERT_TRUE(net->RunUntil([&] { return InLobbyMenu(late); }, 5));
    JoinFromLobby(*net, late, "Camp");
    net->Run(1);
    EXPECT_TRUE(late.client().IsMasterClient());
    EXPECT_EQ(late.world->activeSceneName(), "GameScene");
    EXPECT_EQ(CountLocalPlayers(late), 1);
    EXPECT_FALSE(Active(RM(late).fade));
}

}  // namespace
