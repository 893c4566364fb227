// The room manager's way from the menu into a room and back: start-up, the solo start, spawning at the
// spawn points, the leave routine, the duplicate manager, the log format and the typed getter.
#include <algorithm>
#include <cmath>

#include <engine/Prefs.h>
#include <engine/physics/Physics.h>
#include <platform/AdsSdk.h>
#include "RoomTestSupport.h"

#include "Managers/LoadedScene.h"
#include "Managers/SpawnPoints.h"

namespace {

using namespace roomtest;

// ---- start-up --------------------------------------------------------------------------------------

TEST(RoomLifecycle, StartUpConnectsJoinsTheLobbyAndStoresTheUserId) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));

    // The expected texts carry the colour markup that RoomManager::Log puts round each message;
    // LogFormat below pins its exact form.
    EXPECT_TRUE(a.log->Contains(Colored("Connecting...", "red")));
    EXPECT_TRUE(a.log->Contains(Colored("Connected To Server!", "yellow")));
    EXPECT_TRUE(a.log->Contains(Colored("We're in the Lobby", "orange")));
    a.In([&] {
        RoomManager& rm = RM(a);
        std::string uid = a.world->Service<ew::PrefsService>().prefs().GetString("uid");
        // With no id stored beforehand, the device's identifier becomes the user id. It has to be
        // the same in the preferences and on the client, so that the next start finds the id this
        // one used.
        EXPECT_EQ(uid, a.world->Service<platform::PlatformService>().device().UniqueIdentifier());
        EXPECT_EQ(a.client().UserId(), uid);
        EXPECT_TRUE(a.client().AutomaticallySyncScene());
        EXPECT_TRUE(Active(rm.serverPanel));
        EXPECT_TRUE(Active(rm.singlplayPanel));
        EXPECT_FALSE(Active(rm.fade));
        EXPECT_FALSE(Active(rm.notInternetPanel));
        EXPECT_TRUE(rm._Canvas->gameObject()->activeSelf());
    });
}

TEST(RoomLifecycle, StoredUserIdIsKept) {
    GameNet net(FastRooms());
    // The peer is set up step by step instead of with AddMenuPeer, because the stored id must be
    // in place before the menu scene loads and the manager connects with it.
    auto& a = net.AddPeer("a");
    a.world->Service<ew::PrefsService>().prefs().SetString("uid", "player-7");
    a.In([&] {
        auto& c = GameConnection::Of(*a.world);
        // The connection settings and the reachability override also come before LoadScene, since
        // loading the menu is what starts the connection.
        c.server = net::InProcNetwork::kUrl;
        c.useNameServer = false;
        a.world->Service<platform::PlatformService>().device().SetReachabilityOverride(true);
        a.world->LoadScene("MainMenu");
    });
    ASSERT_TRUE(net.RunUntil([&] { return a.client().InLobby(); }, 5));
    EXPECT_EQ(a.client().UserId(), "player-7");
}

// ---- the solo start ----------------------------------------------------------------------------------

// Counts the service's disconnect events on one peer.
struct DisconnectCounter : net::Listener {
    int count = 0;
    void OnDisconnected(net::DisconnectCause, const std::string&) override { ++count; }
};

TEST(RoomLifecycle, SoloStartFromTheLobbyDisconnectsOnceWithoutOverlayOrReconnect) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    DisconnectCounter disconnects;
    // The listener is added only once the lobby is reached, so the count covers the solo start and
    // nothing from the connecting phase.
    a.client().AddListener(&disconnects);

    a.In([&] { RM(a).SinglClick(); });
    net.Run(3);

    // The counter is a local declared after net and is destroyed before it, so the client must let
    // go of it first. This happens ahead of the ASSERT below, which could end the test early.
    a.client().RemoveListener(&disconnects);
    // One disconnect is the switch from the service to offline mode. A second would mean that the
    // manager had tried to reconnect in between.
    EXPECT_EQ(disconnects.count, 1);
    EXPECT_TRUE(a.client().OfflineMode());
    ASSERT_TRUE(a.client().InRoom());
    EXPECT_EQ(a.client().CurrentRoom()->name, "Solo");
    EXPECT_EQ(a.world->activeSceneName(), "GameScene");
    EXPECT_EQ(CountLocalPlayers(a), 1);
    // Searching with rfind from position 0 matches only at the start of a line, so a line that
    // merely mentions the text further on does not count.
    for (const auto& line : a.log->texts())
        EXPECT_EQ(line.rfind("[Net] Disconnected", 0), std::string::npos) << line;
    a.In([&] {
        RoomManager& rm = RM(a);
        // The flag must be down again after the switch, and the reconnect routine must not have
        // been started by the intended disconnect.
        EXPECT_FALSE(rm._goingOffline);
        EXPECT_FALSE(rm.Reconnecting());
        EXPECT_FALSE(rm._reconnectCoro.running());
        EXPECT_FALSE(Active(rm.notInternetPanel));
        EXPECT_FALSE(Active(rm.fade));
        EXPECT_FALSE(rm._Canvas->gameObject()->activeSelf());  // the game shows the settings canvas instead
        EXPECT_FALSE(rm.AdPromptAllowed());                    // a solo game never offers ads
    });
    EXPECT_TRUE(a.log->Contains(Colored("Room created, loading game scene...", "green")));
    EXPECT_TRUE(a.log->Contains(Colored("We're connected and in a room now", "green")));
}

TEST(RoomLifecycle, SoloWithoutServerStartsAndNeverShowsTheOverlay) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    a.device->SetOnline(false);  // the service cannot be reached
    // The test waits a fixed time here and not for the lobby, which cannot be reached with the
    // device offline.
    net.Run(0.5);
    a.In([&] { RM(a).SinglClick(); });
    net.Run(3);
    ASSERT_TRUE(a.client().InRoom());
    EXPECT_EQ(a.world->activeSceneName(), "GameScene");

    // No internet at all while playing solo: still no overlay, no reconnect.
    a.world->Service<platform::PlatformService>().device().SetReachabilityOverride(false);
    // This run gives the manager time to react to the platform reporting no internet. That report
    // is separate from the device's network link, which was already cut before the solo start.
    net.Run(3);
    a.In([&] {
        EXPECT_FALSE(Active(RM(a).notInternetPanel));
        EXPECT_FALSE(RM(a).Reconnecting());
    });
}

TEST(RoomLifecycle, LeavingSoloGoesOnlineBeforeTheMenuLoadsAndRejoinsTheLobby) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    // The address is kept so that the test can tell later whether the same manager survived the
    // return to the menu, and not just that one exists.
    RoomManager* first = &RM(a);
    a.In([&] { RM(a).SinglClick(); });
    net.Run(3);
    ASSERT_TRUE(a.client().OfflineMode());

    // Both flags start with the failing value. If the menu scene never loads, the handler does not
    // run and the expectations below fail instead of passing unnoticed.
    bool offlineAtMenuLoad = true;
    bool disconnectedAtMenuLoad = true;
    // The state is captured at the moment the scene loads, because by the time the lobby is
    // reached the client is online in any case and the order could no longer be seen.
    int sub = a.world->sceneLoaded.Add([&](const std::string& scene) {
        if (scene != "MainMenu") return;
        offlineAtMenuLoad = a.client().OfflineMode();
        disconnectedAtMenuLoad = a.client().State() == net::ClientState::Disconnected;
    });
    a.In([&] { RM(a).LeaveToMainMenu(); });
    // Reaching the lobby and finishing the leave routine are separate conditions, and the checks
    // on panels and fade need both.
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a) && !RM(a).Leaving(); }, 8));
    a.world->sceneLoaded.Remove(sub);

    EXPECT_FALSE(offlineAtMenuLoad);
    EXPECT_FALSE(disconnectedAtMenuLoad);
    EXPECT_TRUE(a.client().AutomaticallySyncScene());
    // The menu scene built a second manager, which removed itself; the first one carries on.
    EXPECT_EQ(a.In([] { return RoomManager::Instance(); }), first);
    EXPECT_EQ(a.world->FindObjectsOfType<RoomManager>(true).size(), 1u);
    a.In([&] {
        RoomManager& rm = RM(a);
        EXPECT_TRUE(Active(rm.serverPanel));
        EXPECT_TRUE(Active(rm.singlplayPanel));
        EXPECT_FALSE(Active(rm.loadingServerPanel));
        EXPECT_FALSE(Active(rm.fade));
        EXPECT_TRUE(rm._Canvas->gameObject()->activeSelf());
    });
    // The first manager still handles the service's events.
    a.log->Clear();
    a.In([&] { RM(a).RefreshRooms(); });
    ASSERT_TRUE(net.RunUntil([&] { return !RM(a)._refreshing; }, 5));
    // The log was cleared before the refresh, so exactly one line shows that one manager listens
    // to the client. A leftover second one would log the message again.
    EXPECT_EQ(a.log->Count(Colored("We're in the Lobby", "orange")), 1);
}

// ---- continuing a saved world through a rewarded ad -----------------------------------------------------

TEST(RoomLifecycle, ContinueWithoutAnAdStartsNothingAndANewGameIsFresh) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    a.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Never());
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    a.In([&] { RM(a).LoadSoloGame(); });
    net.Run(3);
    EXPECT_TRUE(InLobbyMenu(a));  // no ad, no solo game
    // LoadSoloGame raises this flag at once and, with no ad completing, nothing lowers it. The
    // request is therefore still pending when the new game is started.
    EXPECT_TRUE(RM(a)._loadOffline);
    a.In([&] { RM(a).NewSoloGame(); });
    // The flag is checked before any time runs: NewSoloGame must drop the pending request itself,
    // or the new game would start as a continued one.
    EXPECT_FALSE(RM(a)._loadOffline);
    net.Run(3);
    EXPECT_EQ(a.world->activeSceneName(), "GameScene");
    EXPECT_FALSE(RM(a)._loadOffline);
}

TEST(RoomLifecycle, ContinueStartsTheSoloGameWhenTheAdCompletes) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    a.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Complete(0.5));
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    net.Run(3);  // the ad has loaded
    a.In([&] { RM(a).LoadSoloGame(); });
    // Waiting for the scene alone would not be enough. The flag must also fall, which shows that
    // the request was used up by this start and will not affect a later one.
    ASSERT_TRUE(
        net.RunUntil([&] { return a.world->activeSceneName() == "GameScene" && !RM(a)._loadOffline; }, 6));
    EXPECT_TRUE(a.client().OfflineMode());
    EXPECT_EQ(CountLocalPlayers(a), 1);
}

// ---- the campfire's state for a peer that is not the master ------------------------------------------

TEST(RoomLifecycle, JoinerAsksTheMasterForTheCampfireOnceItHasAViewId) {
    GameNet net(FastRooms());
    auto& host = AddMenuPeer(net, "host");
    auto& guest = AddMenuPeer(net, "guest");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(host) && InLobbyMenu(guest); }, 5));
    CreateFromMenu(net, host, "Camp");
    JoinFromLobby(net, guest, "Camp");
    net.Run(2);
    // Exactly one request is expected on the guest, so neither the start nor the sending may be
    // repeated during the two seconds.
    EXPECT_EQ(guest.log->Count("START ======== RequestFireplaceStateWhenReady"), 1);
    EXPECT_EQ(guest.log->Count("===================== SEND FIRE DATA"), 1);
    EXPECT_EQ(host.log->Count("START ======== RequestFireplaceStateWhenReady"), 0);  // the master asks nobody
    // The list is held in one variable so that both iterators below belong to the same vector and
    // can be compared. The counts above matter here too: if the sending line were missing, find
    // would return end() and the order check would still pass.
    auto texts = guest.log->texts();
    auto start = std::find(texts.begin(), texts.end(), "START ======== RequestFireplaceStateWhenReady");
    auto send = std::find(texts.begin(), texts.end(), "===================== SEND FIRE DATA");
    EXPECT_LT(start, send);
}

// ---- spawning ----------------------------------------------------------------------------------------

ew::Vector3 LocalPlayerPosition(GamePeer& p) {
    // EXPECT is used because the ASSERT macros need a function that returns void. A missing player
    // is recorded as a failure, and the origin is returned so that the caller can go on.
    return p.In([&] {
        auto* o = RM(p).FindLocalPlayer();
        EXPECT_NE(o, nullptr) << p.name << " has no local player";
        return o ? o->transform().position() : ew::Vector3::zero();
    });
}

// A spawned player may stand up to 0.35 from its point along x and along z, so for a point at x =
// 10 anything from 9.65 to 10.35 is accepted. The extra 1e-4 absorbs float rounding.
void ExpectNear(ew::Vector3 at, ew::Vector3 point, const std::string& who) {
    EXPECT_LE(std::fabs(at.x - point.x), 0.35f + 1e-4f) << who;
    EXPECT_LE(std::fabs(at.z - point.z), 0.35f + 1e-4f) << who;
    EXPECT_NEAR(at.y, point.y, 0.05f) << who;  // resting on the floor at the point
}

// A world scene of a few spawn points only (or none), each on a floor of its own, to see the rule
// round the list.
void UseSpawnScene(GamePeer& p, std::vector<ew::Vector3> points) {
    // The points are captured by value because the scene is built later, when this function has
    // returned and its parameter is gone.
    p.world->RegisterScene("GameScene", [points](ew::World& w) {
        auto* ring = w.CreateObject("SpawnPoints");
        auto* sp = ring->AddComponent<SpawnPoints>();
        // Without points a single floor is laid under the origin, where the player is expected to
        // land. The list still receives its null entry at the end, so it has one element but
        // offers no usable point.
        if (points.empty()) {
            auto* floor = w.CreateObject("Floor");
            floor->transform().SetPosition({0, -0.5f, 0});
            floor->AddComponent<ew::BoxCollider>()->size = {6, 1, 6};
        }
        for (size_t i = 0; i < points.size(); ++i) {
            auto* o = w.CreateObject("Point", ring);
            o->transform().SetPosition(points[i]);
            sp->_SpawnPoints.push_back(&o->transform());
            auto* floor = w.CreateObject("Floor");
            // The floor is one unit high and centred half a unit below the point, so its top is
            // level with it: for a point at y = 2 the centre is 1.5 and the top is 2.
            floor->transform().SetPosition(points[i] - ew::Vector3(0, 0.5f, 0));
            floor->AddComponent<ew::BoxCollider>()->size = {6, 1, 6};
        }
        sp->_SpawnPoints.push_back(nullptr);  // a missing entry is skipped
    });
}

TEST(RoomLifecycle, SpawnPointsFollowTheActorNumberRoundTheList) {
    GameNet net(FastRooms());
    // The points lie far apart and at different heights, so a player at the wrong one fails the
    // check clearly. The scene's list has a third, null entry, which must not count: actor 3 goes
    // back to the first point, (3 - 1) % 2 = 0, and not to index 2.
    const std::vector<ew::Vector3> points{{10, 0, 0}, {-10, 2, 5}};
    std::vector<GamePeer*> peers;
    for (const char* n : {"a", "b", "c"}) {
        peers.push_back(&AddMenuPeer(net, n));
        // Each peer has a world of its own, so the replacement scene is registered on every one of
        // them, before any room is entered.
        UseSpawnScene(*peers.back(), points);
    }
    ASSERT_TRUE(net.RunUntil(
        [&] { return InLobbyMenu(*peers[0]) && InLobbyMenu(*peers[1]) && InLobbyMenu(*peers[2]); }, 5));
    // Each player is looked at as soon as it has spawned (later the players may push each other).
    const int expectedPoint[] = {0, 1, 0};  // actors 1, 2, 3 with two points
    for (int i = 0; i < 3; ++i) {
        GamePeer& p = *peers[i];
        if (i == 0)
            CreateFromMenu(net, p, "Ring");
        else
            JoinFromLobby(net, p, "Ring");
        EXPECT_EQ(p.client().LocalActor(), i + 1);
        EXPECT_EQ(CountLocalPlayers(p), 1) << p.name;
        ExpectNear(LocalPlayerPosition(p), points[expectedPoint[i]], p.name);
    }
    net.Run(0.5);
    // The count is repeated after all have joined, since a later arrival must not make an earlier
    // peer spawn a second player.
    for (auto* p : peers) EXPECT_EQ(CountLocalPlayers(*p), 1) << p->name;
    // Every peer sees all three players.
    for (auto* p : peers) EXPECT_EQ(p->world->FindObjectsWithTag("Player").size(), 3u) << p->name;
}

TEST(RoomLifecycle, WithoutSpawnPointsThePlayerStartsAtTheOrigin) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    UseSpawnScene(a, {});
    net.Run(0.5);
    a.In([&] { RM(a).NewSoloGame(); });
    net.Run(3);
    ew::Vector3 at = LocalPlayerPosition(a);
    // The tolerance is far tighter than in ExpectNear: at the origin the player gets no sideways
    // offset.
    EXPECT_NEAR(at.x, 0, 1e-3f);
    EXPECT_NEAR(at.y, 0, 0.05f);
    EXPECT_NEAR(at.z, 0, 1e-3f);
}

TEST(RoomLifecycle, DefaultWorldHasFiveSpawnPointsOnAFourMetreRing) {
    GameNet net;
    auto& a = net.AddPeer("a");
    // The world scene is loaded directly, without menu or room, so the points are looked at as the
    // scene builds them.
    a.world->LoadScene("GameScene");
    net.Run(0.1);
    auto* sp = a.world->FindObjectOfType<SpawnPoints>();
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->_SpawnPoints.size(), 5u);
    for (auto& t : sp->_SpawnPoints) {
        ASSERT_TRUE(t);
        ew::Vector3 p = t->position();
        // Only x and z enter the distance, so the height of a point does not affect its place on
        // the ring.
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 4.0f, 1e-3f);
    }
}

TEST(RoomLifecycle, SpawnIsIdempotent) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    net.Run(0.5);
    a.In([&] { RM(a).NewSoloGame(); });
    net.Run(3);
    a.In([&] {
        // The solo game has already spawned a player, so both calls come on top of that one. They
        // follow each other with no time between them, and neither may add another.
        RM(a).SpawnLocalPlayer();
        RM(a).SpawnLocalPlayer();
    });
    net.Run(0.2);
    EXPECT_EQ(CountLocalPlayers(a), 1);
}

// ---- the menu as built -----------------------------------------------------------------------------------

ew::Button* ButtonNamed(ew::World& w, const std::string& name) {
    // The result is null when no button has the name. The test below uses it unchecked, so those
    // buttons must exist in the menu.
    for (auto* b : w.FindObjectsOfType<ew::Button>(true))
        if (b->gameObject()->name == name) return b;
    return nullptr;
}

TEST(RoomLifecycle, MenuControlsReachTheManager) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    RoomManager& rm = RM(a);
    // The loop takes the address of each reference so that it checks the manager's own fields,
    // which the menu scene has to fill in.
    for (auto* ref : {&rm.createPanel, &rm.passwordPanel, &rm.listButtons, &rm.fade, &rm.serverPanel,
                      &rm.loadingServerPanel, &rm.notInternetPanel, &rm.singlplayPanel, &rm.singButton,
                      &rm.saveLoadPanel})
        EXPECT_TRUE(*ref);
    EXPECT_TRUE(rm._Canvas && rm.roomListContainer && rm.createNameInput && rm.createPasswordInput &&
                rm.joinPasswordInput && rm.roomSearchInput);
    EXPECT_EQ(rm.joinPasswordInput->contentType, ew::InputField::ContentType::Password);

    // The click goes through the button's own event and does not call the manager directly, so a
    // button that is not connected makes the test fail.
    a.In([&] { ButtonNamed(*a.world, "CreateButton")->onClick.Invoke(); });
    EXPECT_TRUE(Active(rm.createPanel));
    EXPECT_FALSE(Active(rm.listButtons));
    SetInputText(rm.createNameInput, "Typed");
    a.In([&] { ButtonNamed(*a.world, "CloseCreateButton")->onClick.Invoke(); });
    EXPECT_FALSE(Active(rm.createPanel));
    // Closing the panel must also empty the name field, or the typed text would still be there
    // when it is opened again.
    EXPECT_EQ(rm.createNameInput->text(), "");

    a.In([&] { ButtonNamed(*a.world, "SingleButton")->onClick.Invoke(); });
    net.Run(3);
    EXPECT_EQ(a.world->activeSceneName(), "GameScene");
    EXPECT_TRUE(a.client().OfflineMode());
}

TEST(RoomLifecycle, LoadedSceneHandsOverToItsScene) {
    GameNet net(FastRooms());
    auto& a = net.AddPeer("a");
    bool built = false;
    a.world->RegisterScene("Boot", [](ew::World& w) {
        w.CreateObject("Boot")->AddComponent<LoadedScene>()->_SceneName = "Next";
    });
    // Both scenes are registered before the first is loaded, because the component asks for its
    // target by name soon after it comes alive.
    a.world->RegisterScene("Next", [&](ew::World&) { built = true; });
    a.world->LoadScene("Boot");
    net.Run(0.2);
    EXPECT_TRUE(built);
    EXPECT_EQ(a.world->activeSceneName(), "Next");
}

// ---- log format and typed getter ---------------------------------------------------------------------

TEST(RoomLifecycle, LogFormat) {
    ew::World w;
    ew::LogCapture cap(w.logger);
    // The threshold is lowered so that the message is captured whatever level Log writes it with.
    w.logger.minLevel = ew::LogLevel::Debug;
    {
        // RoomManager::Log is static and is given no world. The scope makes w the current one, so
        // the line ends up in the logger being captured.
        ew::World::Scope s(w);
        RoomManager::Log("Wrong password!", "red");
    }
    ASSERT_EQ(cap.texts().size(), 1u);
    // The spaces inside the tags belong to the format; the Colored texts in the other tests depend
    // on this shape.
    EXPECT_EQ(cap.texts()[0], "<color=red> Room Manager : Wrong password! </color>");
}

TEST(RoomLifecycle, TryGetReadsOnlyTheExactType) {
    net::Properties t;
    t["i"] = 7;
    t["b"] = true;
    t["f"] = 1.5f;
    t["s"] = "x";
    t["n"] = nullptr;
    int i = -1;
    bool b = true;
    EXPECT_TRUE(RoomManager::TryGet(&t, "i", i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(RoomManager::TryGet(&t, "b", b));
    EXPECT_TRUE(b);
    struct Case {
        const net::Properties* table;
        const char* key;
    };
    // The cases cover a null table, a missing key and values of other types. No conversion takes
    // place: 1.5 is not cut to 1, and true is not read as 1.
    for (Case c : {Case{nullptr, "i"}, Case{&t, "missing"}, Case{&t, "f"}, Case{&t, "s"}, Case{&t, "n"},
                   Case{&t, "b"}}) {
        // Starting from -1 shows that the 0 expected below was written by the call and not left
        // over from the previous case.
        i = -1;
        EXPECT_FALSE(RoomManager::TryGet(c.table, c.key, i)) << c.key;
        EXPECT_EQ(i, 0) << c.key;  // the output starts as the default
    }
    b = true;
    // The rule holds the other way round as well: the stored 7 is not taken as true, and the
    // output falls back to false.
    EXPECT_FALSE(RoomManager::TryGet(&t, "i", b));
    EXPECT_FALSE(b);
}

}  // namespace
