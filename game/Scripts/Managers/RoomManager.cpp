/*
 * Keeps one object alive across scenes to run the way from the menu through lobby and room into
 * the game scene and back, both online and in a local solo room. Client callbacks drive the online
 * path: connected leads to the lobby, a created room loads the game scene, and the joined and
 * scene-loaded handlers share the work of spawning the local player. Longer sequences are
 * coroutines that wait on client state, and flags such as `rejoinPending_`, `leaveAfterLoss_` and
 * `_goingOffline` tell later callbacks why a join or disconnect happened. Around ads, player
 * properties mark who is away, so that the master role can pass to a peer that is present.
 */
#include "Managers/RoomManager.h"

#include <algorithm>
#include <cctype>

#include <engine/Log.h>
#include <engine/Prefs.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>
#include <platform/Device.h>
#include <platform/PlatformService.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Managers/GameConnection.h"
#include "Managers/MenuSkinManager.h"
#include "Managers/SettingManager.h"
#include "Managers/SpawnPoints.h"
#include "Managers/TreeManager.h"
#include "Player/PlayerSetup.h"
#include "SDK/AdManager.h"
#include "SDK/AnaliticEventsManager.h"
#include "Save/WorldSaveManager.h"

namespace {

constexpr const char* kMainMenu = "MainMenu";
constexpr const char* kSoloRoom = "Solo";
constexpr const char* kUidKey = "uid";
constexpr float kBackgroundKeepAlive = 250;  // seconds
constexpr int kDisconnectTimeoutMs = 60000;
// Seconds between attempts and the total time allowed. The handoff pair serves a master that is in
// an ad itself, the take-over pair a peer that finds the master away. Either way that makes about
// 20 attempts: 3.0 / 0.15 and 5.0 / 0.25.
constexpr float kHandoffRetry = 0.15f;
constexpr float kHandoffLimit = 3.0f;
constexpr float kTakeOverRetry = 0.25f;
constexpr float kTakeOverLimit = 5.0f;

// Panels may be unassigned or gone, so an empty reference is skipped and callers need no test of
// their own.
void SetActive(const ew::Ref<ew::SceneObject>& o, bool on) {
    if (o) o->SetActive(on);
}
bool IsActive(const ew::Ref<ew::SceneObject>& o) {
    return o && o->activeSelf();
}

// The cast to unsigned char is needed because `isspace` is undefined for negative values, which
// bytes of UTF-8 text can be where char is signed. Text made of spaces alone ends with b == e and
// gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Works byte by byte, so in the default C locale only A to Z change and the bytes of multi-byte
// UTF-8 letters stay as they are.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* BoolText(bool b) {
    return b ? "True" : "False";
}

// Fills `viewer` with the actor number stored in the room's properties. Outside a room a null
// property set is passed on, so the room pointer is not dereferenced.
bool HasAdViewer(const net::Client& c, int& viewer) {
    const net::RoomState* room = c.CurrentRoom();
    return RoomManager::TryGet(room ? &room->props : nullptr, RoomManager::ROOM_AD_VIEWER, viewer);
}

}  // namespace

// ---- small helpers ------------------------------------------------------------------------------------

net::Client& RoomManager::client() const {
    return net::Network::Of(world()).client();
}

void RoomManager::Connect() {
    client().ConnectUsingSettings(settings_);
}

// Stops the routine held by the handle before storing the new one, so a handle restarted through
// here has one running copy at most.
void RoomManager::StartSafe(ew::RoutineHandle& handle, ew::Routine routine) {
    StopRoutine(handle);
    handle = StartRoutine(std::move(routine));
}

void RoomManager::Log(const std::string& message, const std::string& color) {
    ew::Log::Info("<color=" + color + "> Room Manager : " + message + " </color>");
}

bool RoomManager::IsMainMenu() const {
    return world().activeSceneName() == kMainMenu;
}

// ---- creation and start -------------------------------------------------------------------------------

void RoomManager::Awake() {
    // The first manager stays and a later copy removes itself, the reverse of MenuSkinManager,
    // because this one holds the live connection state. The copy leaves before it registers as a
    // listener, and `duplicate_` makes its remaining callbacks do nothing.
    RoomManager* existing = Instance();
    if (existing && existing != this) {
        duplicate_ = true;
        world().Destroy(gameObject());
        return;
    }
    SetInstance(this);
    world().DontDestroyOnLoad(gameObject());

    net::Client& c = client();
    c.AddListener(this);
    listening_ = true;
    c.SetMessageQueueRunning(true);
    c.SetKeepAliveInBackground(kBackgroundKeepAlive);
    c.SetDisconnectTimeoutMs(kDisconnectTimeoutMs);

    // The device identifier is used just for the first run; from then on the stored value is the
    // player's id, so it stays the same even if the device later reports another one.
    ew::Prefs& prefs = world().Service<ew::PrefsService>().prefs();
    std::string uid = prefs.GetString(kUidKey);
    if (uid.empty()) {
        uid = world().Service<platform::PlatformService>().device().UniqueIdentifier();
        prefs.SetString(kUidKey, uid);
        prefs.Save();
    }
    // Must be filled before `Start` runs, since `Connect` passes these settings to the client.
    settings_ = GameConnection::Of(world()).Settings(uid);
    // Whatever an earlier run stored under this key is dropped before the first connect.
    prefs.DeleteKey(kBestRegionPrefKey);
    c.SetAutomaticallySyncScene(true);

    // The handle is kept because `OnDestroy` needs it to unsubscribe; the lambda captures `this`
    // and must not outlive the object.
    sceneLoadedSub_ =
        world().sceneLoaded.Add([this](const std::string& scene) { OnSceneLoaded(scene); }, this);
    SetActive(fade, false);
    _SettingManager = GetComponent<SettingManager>();
    SetActive(serverPanel, true);
    SetActive(singlplayPanel, true);
}

void RoomManager::Start() {
    if (duplicate_) return;
    Log("Connecting...", "red");
    Connect();
    UpdateNetUI();
    // Both watchers loop without end. One start is enough, because the object survives scene
    // loads.
    StartRoutine(NetWatch());
    StartRoutine(MasterGuard());
    if (roomSearchInput)
        searchSub_ =
            roomSearchInput->onValueChanged.Add([this](const std::string& t) { OnRoomSearchChanged(t); });
}

// Undoes the subscriptions made in `Awake` and `Start`. A duplicate made none, so it leaves before
// touching the instance or the listener list.
void RoomManager::OnDestroy() {
    if (duplicate_) return;
    world().sceneLoaded.Remove(sceneLoadedSub_);
    if (roomSearchInput && searchSub_) roomSearchInput->onValueChanged.Remove(searchSub_);
    if (listening_) {
        // Looked up with `FindService` and tested, unlike in `client()`, since the network service
        // may already be gone when the world is torn down.
        if (auto* network = world().FindService<net::Network>()) network->client().RemoveListener(this);
        listening_ = false;
    }
    if (Instance() == this) SetInstance(static_cast<RoomManager*>(nullptr));
}

void RoomManager::OnApplicationQuit() {
    if (duplicate_) return;
    if (client().IsConnected()) client().Disconnect();
}

// ---- connection, lobby, rooms -------------------------------------------------------------------------

void RoomManager::OnConnectedToMaster() {
    // Offline mode has no lobby, so connection events that arrive during a solo game are ignored
    // here and in the lobby handlers.
    if (duplicate_ || client().OfflineMode()) return;
    HideOfflineOverlay();
    Log("Connected To Server!", "yellow");
    client().JoinLobby();
    UpdateNetUI();
}

void RoomManager::OnJoinedLobby() {
    if (duplicate_ || client().OfflineMode()) return;
    HideOfflineOverlay();
    Log("We're in the Lobby", "orange");
    if (_Canvas) _Canvas->gameObject()->SetActive(true);
    UpdateNetUI();
}

void RoomManager::OnCreatedRoom() {
    if (duplicate_) return;
    Log("Room created, loading game scene...", "green");
    // Goes through the client rather than the world, so that with automatic scene sync on, the
    // peers in the room follow the master into the scene. A solo room passes through here too.
    client().LoadScene(gameSceneName);
}

// Not covered by the menu's flow: a creation that fails (the name is taken, the service refused it)
// would leave the fade over the menu for good, so the menu comes back with the reason in the log.
void RoomManager::OnCreateRoomFailed(net::ErrorCode code, const std::string& message) {
    if (duplicate_) return;
    Log("Create failed: " + message + " (" + std::to_string(static_cast<int>(code)) + ")", "red");
    // The failure is logged in whatever scene is active, but the menu's panels are brought back
    // only when the menu is still the one on screen.
    if (!IsMainMenu()) return;
    SetActive(fade, false);
    SetActive(singlplayPanel, true);
    HideMenuCharacter(false);
    UpdateNetUI();
}

// Runs for first joins, rejoins and the local solo room alike. Besides closing the prompts, it
// ends whatever a lost connection had started: the way to the menu and the reconnect routine.
void RoomManager::OnJoinedRoom() {
    if (duplicate_) return;
    net::Client& c = client();
    // Copied before it is cleared, because `OnSceneLoaded` comes later and must still know whether
    // this join was a rejoin.
    lastJoinWasRejoin_ = rejoinPending_;
    rejoinPending_ = false;
    // Only a leave caused by a lost connection is cancelled. When the player asked to leave,
    // `leaveAfterLoss_` is false and the routine runs on to the menu.
    if (leaveAfterLoss_ && leaveCoro_.running()) {
        // The connection came back before the way to the menu was finished: stay in the room; its scene
        // is loaded again by the join.
        StopRoutine(leaveCoro_);
        leaveAfterLoss_ = false;
        SetActive(loadingServerPanel, false);
    }
    if (pendingPasswordJoin_) {
        pendingPasswordJoin_ = false;
        SetActive(passwordPanel, false);
    }

    HideOfflineOverlay();
    Log("We're connected and in a room now", "green");
    // The room name and this flag are what `TryReconnect` looks at after a drop to decide whether
    // a rejoin is worth trying.
    _wasInRoom = true;
    if (auto* room = c.CurrentRoom()) _lastRoom = room->name;
    ResyncWorld().Invoke();

    // With the game scene already active there may be no further scene load to wait for, so the
    // fire request and the spawn start here. Otherwise `OnSceneLoaded` does both.
    if (world().activeSceneName() == gameSceneName) {
        if (!c.IsMasterClient()) StartSafe(fireRequestCoro_, RequestFireplaceStateWhenReady());
        SetActive(singlplayPanel, false);
        StartRoutine(EnsureSpawnAfterJoin());
    }
    HideMenuCharacter(true);
    SetActive(notInternetPanel, false);

    // Stopping `TryReconnect` here cuts off its closing steps. That is why this handler itself
    // resets the flag and handle, hides the overlay and raises `ResyncWorld`.
    _reconnecting = false;
    StopRoutine(_reconnectCoro);
    _reconnectCoro.reset();

    // The master may have gone into an ad before this peer came in, and its property change would
    // then not arrive as an update; so the state is checked once at the join.
    if (!c.IsMasterClient() && PlayerInAdBlocking(c.MasterClient()))
        StartRoutine(TryTakeMasterIfCurrentInAd(kTakeOverLimit));
    UpdateAdEligibility();
}

void RoomManager::OnLeftRoom() {
    if (duplicate_) return;
    _wasInRoom = false;
}

// Finishes the entry into the game scene. The fade is lifted even when the client is not in a
// room, while the rest needs both the room and the right scene.
void RoomManager::OnSceneLoaded(const std::string& scene) {
    if (duplicate_) return;
    if (scene == gameSceneName) SetActive(fade, false);
    if (!client().InRoom() || scene != gameSceneName) return;
    SetActive(passwordPanel, false);
    OpenCreatePanel(false);
    if (lastJoinWasRejoin_) {
        // The room's replay (with this peer's player object) is dispatched in the next frame.
        StartRoutine(EnsureSpawnAfterJoin());
    } else {
        SpawnLocalPlayer();
    }
    // The master is the one that answers for the campfire, so only the other peers ask for its
    // state. `StartSafe` replaces a request already started by the join.
    if (!client().IsMasterClient()) StartSafe(fireRequestCoro_, RequestFireplaceStateWhenReady());
}

// ---- solo --------------------------------------------------------------------------------------------

void RoomManager::SinglClick() {
    // The choice between new and saved game is offered only when there is a save; otherwise the
    // click goes straight to a new world.
    if (!HasWorldSaveManager() || !SoloSaveAvailable())
        NewSoloGame();
    else
        OpenSaveLoad(true);
}

void RoomManager::OpenSaveLoad(bool active) {
    SetActive(singButton, !active);
    SetActive(saveLoadPanel, active);
}

void RoomManager::NewSoloGame() {
    // `LoadSoloGame` sets this before its video is shown, and it stays set if the video does not
    // lead to a start. Without the reset a new game would load the old save.
    _loadOffline = false;
    Click();
    StartRoutine(StartSoloRoutine());
}

void RoomManager::LoadSoloGame() {
    _loadOffline = true;
    AdManager* ads = AdManager::Instance();
    if (!ads) return;  // no ad layer: continuing a saved world is not offered
    // The video's callback can come after this object is gone, so it holds a reference that it
    // tests instead of a bare `this`.
    ew::Ref<RoomManager> self(this);
    ads->ShowRewardedVideo(
        "LoadProgress",
        [self] {
            if (self) self->StartSolo();
        },
        nullptr);
}

void RoomManager::StartSolo() {
    StartRoutine(StartSoloRoutine());
}

// Takes the client offline, creates a local room and loads the game scene. `_loadOffline` decides
// whether a stored world is put into that scene at the end, so it must keep its value until then.
ew::Routine RoomManager::StartSoloRoutine() {
    SetActive(fade, true);
    // Set before the scene is requested, so that it already holds while the new scene starts;
    // `LeaveRoutine` clears it again.
    if (HasWorldSaveManager() && _loadOffline) SetLoadedSaveFlag(true);
    OpenSaveLoad(false);
    ReportGameMode("singleplayer");
    HideMenuCharacter(true);
    SetActive(singlplayPanel, false);
    co_await ew::WaitSeconds(0.5);

    net::Client& c = client();
    if (c.IsConnected() || c.IsConnectedAndReady() || c.InLobby()) {
        // Tells `OnDisconnected` that this drop is wanted. Without it the handler would show the
        // offline overlay and start reconnecting in the middle of the solo start.
        _goingOffline = true;
        c.Disconnect();
        while (client().IsConnected() || client().InLobby()) co_await ew::NextFrame();
    }

    // Offline mode goes on before `CreateRoom`, so the room is made locally; the wait above made
    // sure that the online connection was closed first. `EnsureOnlineMode` reverses these two
    // settings.
    client().SetOfflineMode(true);
    client().SetAutomaticallySyncScene(false);
    client().CreateRoom(kSoloRoom);
    co_await ew::NextFrame();

    // The room-created handler has usually asked for the same scene already; loading it a second time
    // would only rebuild the world (and spawn the player twice).
    if (!(world().isLoadingScene() || world().activeSceneName() == gameSceneName))
        world().LoadScene(gameSceneName);
    // A requested load takes effect later, so the stored world is applied only after the scene has
    // had a second to come up.
    co_await ew::WaitSeconds(1);

    if (HasWorldSaveManager() && _loadOffline) LoadSavedWorldNow();
    _loadOffline = false;
    SetActive(fade, false);
    UpdateAdEligibility();
}

// ---- spawning ----------------------------------------------------------------------------------------

ew::SceneObject* RoomManager::FindLocalPlayer() const {
    auto* network = world().FindService<net::Network>();
    if (!network) return nullptr;
    const net::Client& c = network->client();
    int me = c.LocalActor();
    for (net::NetworkedObject* view : network->Objects()) {
        if (!view || view->viewId() == 0) continue;
        ew::SceneObject* o = view->gameObject();
        // A player that is being destroyed does not count; otherwise it would block the spawn of
        // its successor.
        if (!o || o->destroying() || !o->CompareTag("Player")) continue;
        auto info = c.Object(view->viewId());
        // The client's record of the owner decides when it has one. Actor 0 means no number yet
        // and matches nothing; objects unknown to the client fall back on the view's own answer.
        bool mine = info ? (me != 0 && info->owner == me) : view->IsMine();
        if (mine) return o;
    }
    return nullptr;
}

void RoomManager::CollectSpawnPoints() {
    // With no `SpawnPoints` object in the scene the earlier list is kept, so its entries may be
    // empty references by the time they are used.
    if (auto* points = world().FindObjectOfType<SpawnPoints>()) _SpawnPoints = points->_SpawnPoints;
}

void RoomManager::SpawnLocalPlayer() {
    // The join and the scene load can both lead here, so an existing player ends the call.
    if (FindLocalPlayer()) return;
    CollectSpawnPoints();

    std::vector<ew::Transform*> points;
    for (auto& p : _SpawnPoints)
        if (p) points.push_back(p.get());
    // With no usable spawn point the player appears at the origin.
    ew::Vector3 position = ew::Vector3::zero();
    if (!points.empty()) {
        int actor = client().LocalActor();
        int n = static_cast<int>(points.size());
        // Actor numbers start at 1 and wrap round the points: with 4 points, actor 6 gives 5 % 4 =
        // 1. Adding n covers an actor number of 0, where -1 % 4 is -1 in C++ and the second step
        // turns it into 3.
        int index = ((actor - 1) % n + n) % n;
        position = points[index]->position();
        // Actors 1 and 5 share the first of 4 points, so a small random shift on the ground plane
        // keeps them from standing in exactly the same place.
        position.x += world().random.Range(-0.35f, 0.35f);
        position.z += world().random.Range(-0.35f, 0.35f);
    }

    ew::SceneObject* player =
        net::Network::Of(world()).Instantiate(_Player, position, ew::Quaternion::identity());
    // Without a player the canvases stay as they are, which `EnsureSpawnAfterJoin` reads as a game
    // view not yet set up.
    if (!player) return;
    auto* view = player->GetComponent<net::NetworkedObject>();
    if (view && view->IsMine()) ConnectSpawnedPlayer(player);
    ShowGameCanvases();
}

void RoomManager::ShowGameCanvases() {
    SettingsCanvasActive(true);
    if (_Canvas) _Canvas->gameObject()->SetActive(false);
}

void RoomManager::LinkWorldToLocalPlayer(ew::SceneObject* player) {
    if (auto* clock = world().FindObjectOfType<DayNightCycle>()) clock->SetLocalPlayer(&player->transform());
    if (auto* trees = world().FindObjectOfType<TreeManager>()) trees->CheckTree();
}

void RoomManager::ConnectSpawnedPlayer(ew::SceneObject* player) {
    LinkWorldToLocalPlayer(player);
    if (auto* setup = player->GetComponent<PlayerSetup>()) {
        // The skin index is stored before `IsLocalPlayer(true)` runs, so that anything the call
        // sets up finds the chosen skin and not the default.
        setup->_skinID = SelectedSkinId();
        setup->IsLocalPlayer(true);
    }
    ReportStartGame();
}

// For a player object that came back with the room. It gets the world links and canvases but no
// new skin index and no start-game report, since it is the same game going on.
void RoomManager::AdoptLocalPlayer(ew::SceneObject* player) {
    LinkWorldToLocalPlayer(player);
    ShowGameCanvases();
}

// Waits one frame so that the room's replay can bring back this peer's player, then adopts that
// one or spawns a new one. Spawning at once after a rejoin could give the peer two players.
ew::Routine RoomManager::EnsureSpawnAfterJoin() {
    co_await ew::NextFrame();
    // The room or scene may have changed during the wait.
    if (!client().InRoom() || world().activeSceneName() != gameSceneName) co_return;
    if (ew::SceneObject* existing = FindLocalPlayer()) {
        // The menu canvas being still active shows that the game view was not set up for this
        // player; if it is hidden, there is nothing left to do.
        if (_Canvas && _Canvas->gameObject()->activeSelf()) AdoptLocalPlayer(existing);
        co_return;
    }
    SpawnLocalPlayer();
}

net::NetworkedObject* RoomManager::FindFireplaceView() const {
    Fireplace* fire = Fireplace::Instance();
    if (!fire) return nullptr;
    return fire->GetComponent<net::NetworkedObject>();
}

// Polls once per frame until the campfire exists and has a network id, then asks the master for
// its full state. A view id of 0 counts as not ready, because the call needs an id to address the
// object.
ew::Routine RoomManager::RequestFireplaceStateWhenReady() {
    ew::Log::Info("START ======== RequestFireplaceStateWhenReady");
    while (true) {
        net::NetworkedObject* view = FindFireplaceView();
        if (view && view->viewId() != 0) break;
        // Out of the room (back in the menu) there is no campfire to wait for.
        if (!client().InRoom()) co_return;
        ew::Log::Info("============= WAIT ========");
        co_await ew::NextFrame();
    }
    co_await ew::WaitSeconds(1);
    ew::Log::Info("===================== SEND FIRE DATA");
    // The campfire may have gone with a scene change during the wait.
    if (net::NetworkedObject* view = FindFireplaceView(); view && view->viewId() != 0)
        view->Rpc("RPC_RequestFullState", net::Target::ToMaster);
}

// ---- leaving -----------------------------------------------------------------------------------------

// One way back at a time: a second request while the routine runs (a failed reconnect attempt right
// after the drop reports another disconnect) would load the menu twice.
void RoomManager::LeaveToMainMenu() {
    Click();
    if (leaveCoro_.running()) return;
    leaveAfterLoss_ = false;
    leaveCoro_ = StartRoutine(LeaveRoutine());
}

// Undoes what a solo game set: offline mode goes off, scene sync comes back on and a new
// connection is started. When already online it changes nothing.
void RoomManager::EnsureOnlineMode() {
    net::Client& c = client();
    if (!c.OfflineMode()) return;
    c.SetOfflineMode(false);
    c.SetAutomaticallySyncScene(true);
    Connect();
}

// Covers the screen, leaves the room and then the lobby, loads the menu and rebuilds its panels.
// The client steps wait for one another, as a lobby or scene change asked for while the room is
// still being left would overlap with it.
ew::Routine RoomManager::LeaveRoutine() {
    SetActive(serverPanel, false);
    SetActive(loadingServerPanel, true);
    if (_Canvas) _Canvas->gameObject()->SetActive(true);
    SetActive(singlplayPanel, false);
    SetActive(fade, true);
    HideMenuCharacter(true);
    co_await ew::WaitSeconds(0.5);

    // Comes before the room and lobby checks, so that they look at the online client and not at
    // the solo room's offline mode.
    EnsureOnlineMode();

    if (client().InRoom()) {
        client().LeaveRoom();
        while (client().InRoom()) co_await ew::NextFrame();
    }
    if (client().InLobby()) {
        client().LeaveLobby();
        while (client().InLobby()) co_await ew::NextFrame();
    }

    SettingsCanvasActive(false);
    HideWinLosePanels();
    SetActive(passwordPanel, false);
    SetActive(createPanel, false);
    if (_SettingManager) _SettingManager->ClearLanguages();
    co_await ew::WaitSeconds(0.5);

    world().LoadScene(kMainMenu);
    co_await ew::WaitSeconds(0.5);

    // The panels belong to an object that outlives the scene change, so loading the menu does not
    // reset them; this block sets them by hand.
    SetActive(fade, false);
    SetActive(serverPanel, true);
    SetActive(loadingServerPanel, false);
    SetActive(singlplayPanel, true);
    RestoreMenuLanguages();
    SetLoadedSaveFlag(false);
    HideMenuCharacter(false);
    // The menu's room list needs the lobby. The lobby left above is not joined again by anything else,
    // nor is it after a refused rejoin (a connection made to rejoin raises no connected event); without
    // this the list would stay empty until a manual refresh.
    if (client().State() == net::ClientState::ConnectedToMaster) client().JoinLobby();
    // Cleared at the end, so that a later join does not try to cancel a leave that has already
    // finished.
    leaveAfterLoss_ = false;
    UpdateNetUI();
}

// ---- lobby -------------------------------------------------------------------------------------------

void RoomManager::OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) {
    // Updates are treated as changes to the list: removed rooms go, the others are added or
    // refreshed, and rooms not mentioned stay. `_roomItems` holds the entries by name and
    // `_roomOrder` their order, and the two must be kept in step.
    if (duplicate_ || client().OfflineMode()) return;
    for (const auto& room : rooms) {
        if (room.removed) {
            auto it = _roomItems.find(room.name);
            if (it != _roomItems.end()) {
                if (it->second) world().Destroy(it->second.get());
                _roomItems.erase(it);
            }
            _roomOrder.erase(std::remove(_roomOrder.begin(), _roomOrder.end(), room.name), _roomOrder.end());
        } else {
            UpsertRoomItem(room);
        }
    }
    // Closes the gaps left by removed rooms. If B goes from A, B, C, then C moves from index 2 to
    // 1.
    for (size_t i = 0; i < _roomOrder.size(); ++i) {
        auto it = _roomItems.find(_roomOrder[i]);
        if (it != _roomItems.end() && it->second)
            it->second->transform().SetSiblingIndex(static_cast<int>(i));
    }
    ApplyFilter();
}

void RoomManager::UpsertRoomItem(const net::RoomInfo& room) {
    ew::SceneObject* item = nullptr;
    // A stored reference can be empty when its object has been destroyed, for instance with its
    // scene; the entry is then built again under the same name.
    if (auto it = _roomItems.find(room.name); it != _roomItems.end()) item = it->second.get();
    if (!item) {
        ew::Transform* parent = roomListContainer.get();
        item = world().Instantiate(roomListItemTemplate, ew::Vector3::zero(), ew::Quaternion::identity(),
                                   parent);
        if (!item) return;
        _roomItems[room.name] = item;
        // The name can still be in the order from such a lost entry. Adding it twice would make
        // the layout count the room twice.
        if (std::find(_roomOrder.begin(), _roomOrder.end(), room.name) == _roomOrder.end())
            _roomOrder.push_back(room.name);
        item->transform().SetSiblingIndex(static_cast<int>(_roomOrder.size()) - 1);
    }

    // Stays false when the room carries no such property, so the room counts as open.
    bool hasPwd = false;
    TryGet(&room.props, "hasPwd", hasPwd);
    std::optional<std::string> pwd;
    std::string pwdText;
    if (TryGet(&room.props, "pwd", pwdText)) pwd = pwdText;
    bool full = room.playerCount >= room.maxPlayers;

    if (auto* label = item->GetComponentInChildren<ew::Text>(true)) {
        label->text = room.name + (hasPwd ? " <sprite index=12>" : "") + "   " +
                      std::to_string(room.playerCount) + "/" + std::to_string(room.maxPlayers);
    }
    if (auto* button = item->GetComponentInChildren<ew::Button>(true)) {
        // This runs again for each update of the same room. Without the clear, handlers would pile
        // up and one click would join several times, with old values for the lock and the player
        // count.
        button->onClick.Clear();
        button->interactable = !full;
        ew::Ref<RoomManager> self(this);
        std::string name = room.name;
        // Name and flags are captured by value because `room` belongs to the update and is gone
        // when the click comes.
        button->onClick.Add([self, name, hasPwd, pwd, full] {
            if (self) self->OnRoomItemClicked(name, hasPwd, pwd, full);
        });
    }
    item->SetActive(MatchesFilter(room.name));
    LayoutRoomList();
}

void RoomManager::OnRoomItemClicked(const std::string& name, bool hasPwd,
                                    const std::optional<std::string>& pwd, bool full) {
    // The selection is stored first, since both the direct join and the password prompt end in
    // `JoinSelectedRoom`, which reads it. A full room leaves the earlier selection alone.
    if (full) return;
    selectedRoomName = name;
    selectedRoomPwd = pwd;
    selectedRoomHasPwd_ = hasPwd;
    if (!hasPwd) {
        JoinSelectedRoom();
    } else {
        SetActive(passwordPanel, true);
        SetActive(listButtons, false);
    }
}

void RoomManager::OnRoomSearchChanged(const std::string& text) {
    _roomSearch = Trim(text);
    ApplyFilter();
}

bool RoomManager::MatchesFilter(const std::string& roomName) const {
    // An empty search shows the whole list. Otherwise any part of the name matches, whatever the
    // case of its ASCII letters: "camp" finds "My Camp 2".
    if (_roomSearch.empty()) return true;
    return Lower(roomName).find(Lower(_roomSearch)) != std::string::npos;
}

void RoomManager::ApplyFilter() {
    for (const auto& name : _roomOrder) {
        auto it = _roomItems.find(name);
        if (it != _roomItems.end() && it->second) it->second->SetActive(MatchesFilter(name));
    }
    LayoutRoomList();
}

// The shown entries stack down from the top of the list in list order, each below the one before.
void RoomManager::LayoutRoomList() {
    // Hidden entries take no space, so the layout has to be redone whenever the filter changes.
    // With entries 60 high and a gap of 10, say, three visible ones would sit at 0, -70 and -140.
    float y = 0;
    for (const auto& name : _roomOrder) {
        auto it = _roomItems.find(name);
        if (it == _roomItems.end() || !it->second || !it->second->activeSelf()) continue;
        auto* rect = it->second->GetComponent<ew::RectTransform>();
        if (!rect) continue;
        rect->anchoredPosition.y = -y;
        y += rect->sizeDelta.y + kRoomListGap;
    }
}

void RoomManager::RefreshRooms() {
    // `_refreshing` is set inside the routine and cleared at its end, so further clicks during a
    // refresh are ignored.
    if (client().OfflineMode() || _refreshing) return;
    Click();
    refreshCoro_ = StartRoutine(RefreshRoutine());
}

// Leaving the lobby and joining it again makes the service send the room list afresh. Each step
// waits for the state it needs, since the next request depends on it.
ew::Routine RoomManager::RefreshRoutine() {
    if (client().OfflineMode()) {
        _refreshing = false;
        co_return;
    }
    _refreshing = true;
    if (!client().IsConnectedAndReady()) {
        Connect();
        while (!client().IsConnectedAndReady()) co_await ew::NextFrame();
    }
    if (client().InLobby()) {
        client().LeaveLobby();
        while (client().InLobby()) co_await ew::NextFrame();
    }
    client().JoinLobby();
    while (!client().InLobby()) co_await ew::NextFrame();
    _refreshing = false;
}

void RoomManager::OpenCreatePanel(bool on) {
    Click();
    // Closing the panel also clears the typed name and password, so the next room does not start
    // with old text.
    if (!on) {
        if (createNameInput) createNameInput->SetText("");
        if (createPasswordInput) createPasswordInput->SetText("");
    }
    SetActive(createPanel, on);
    SetActive(listButtons, !on);
}

void RoomManager::CreateRoomFromUI() {
    Click();
    std::string typed = createNameInput ? createNameInput->text() : std::string();
    std::string name = Trim(typed);
    // A name of spaces alone counts as empty and gets a random number, such as "Room_4821". The
    // password is not trimmed, so spaces in it count, and a password of spaces locks the room.
    if (name.empty()) name = "Room_" + std::to_string(world().random.Range(1000, 9999));
    std::string password = createPasswordInput ? createPasswordInput->text() : std::string();

    // The password goes to the service with the creation only; the lobby sees just the lock flag.
    net::RoomOptions options;
    options.maxPlayers = kMaxPlayers;
    options.customProperties["hasPwd"] = !password.empty();
    options.lobbyProperties = {"hasPwd"};
    options.password = password;

    ReportGameMode("multiplayer");
    client().CreateRoom(name, options);
    // The menu is hidden without waiting for the answer; `OnCreateRoomFailed` brings it back if
    // the creation is refused.
    SetActive(fade, true);
    HideMenuCharacter(true);
    SetActive(singlplayPanel, false);
}

void RoomManager::ClosePasswordJoinedPanel() {
    Click();
    if (joinPasswordInput) joinPasswordInput->SetText("");
    SetActive(passwordPanel, false);
    pendingPasswordJoin_ = false;
    // Runs after the panel is hidden, because `UpdateNetUI` shows the list buttons again only when
    // neither the password nor the create panel is open.
    UpdateNetUI();
}

// The service checks the typed password (it keeps only a salted hash of the room's); the prompt stays
// open until the join succeeds, and a refusal is reported there.
void RoomManager::TryJoinWithPassword() {
    Click();
    if (!selectedRoomName || selectedRoomName->empty()) return;
    // Set before the request, so that the answer knows it belongs to the prompt: `OnJoinedRoom`
    // closes the panel, and `OnJoinRoomFailed` reports a wrong password.
    pendingPasswordJoin_ = true;
    JoinSelectedRoom();
}

void RoomManager::JoinSelectedRoom() {
    if (!selectedRoomName || selectedRoomName->empty()) return;
    ReportGameMode("multiplayer");
    // Text left in the password field is not sent along to a room without a lock.
    std::string password =
        (selectedRoomHasPwd_ && joinPasswordInput) ? joinPasswordInput->text() : std::string();
    // False means that the request did not go out, so the pending flag is cleared here instead of
    // in the failure callback.
    if (!client().JoinRoom(*selectedRoomName, password)) {
        pendingPasswordJoin_ = false;
        Log("Join failed: not connected to the service (" +
                std::to_string(static_cast<int>(net::ErrorCode::InvalidRequest)) + ")",
            "red");
    }
}

void RoomManager::OnJoinRoomFailed(net::ErrorCode code, const std::string& message) {
    if (duplicate_) return;
    Log("Join failed: " + message + " (" + std::to_string(static_cast<int>(code)) + ")", "red");
    // Ends the wait in `TryReconnect` early; that loop checks the flag every half second.
    if (rejoinPending_) rejoinRefused_ = true;
    if (pendingPasswordJoin_ && code == net::ErrorCode::WrongPassword) Log("Wrong password!", "red");
    pendingPasswordJoin_ = false;
}

// ---- connection watch --------------------------------------------------------------------------------

bool RoomManager::HasInternet() const {
    return world().Service<platform::PlatformService>().device().IsInternetReachable();
}

// Derives the panels from the present state: internet, scene, and open prompts. `NetWatch` repeats
// it once a second, so a panel shown elsewhere against these rules is soon hidden again.
void RoomManager::UpdateNetUI() {
    if (client().OfflineMode()) SetActive(notInternetPanel, false);
    bool lobby;
    if (HasInternet()) {
        HideOfflineOverlay();
        lobby = IsMainMenu();
    } else {
        ShowOfflineOverlay();
        lobby = false;
    }
    SetActive(serverPanel, lobby);
    if (roomListContainer) roomListContainer->gameObject()->SetActive(lobby);
    // The list buttons share their place in the flow with the two prompts, so they are shown only
    // while both prompts are closed.
    SetActive(listButtons, lobby && !IsActive(createPanel) && !IsActive(passwordPanel));
    if (!lobby) {
        SetActive(createPanel, false);
        SetActive(passwordPanel, false);
    }
}

void RoomManager::ShowOfflineOverlay() {
    if (client().OfflineMode()) {
        HideOfflineOverlay();
        return;
    }
    // During a game the canvas is hidden, and the overlay would be hidden with it. The flag
    // remembers that the canvas was opened just for this, so that it can be closed again.
    if (_Canvas && !_Canvas->gameObject()->activeSelf()) {
        _Canvas->gameObject()->SetActive(true);
        _forcedCanvasForOffline = true;
    }
    SetActive(notInternetPanel, true);
}

void RoomManager::HideOfflineOverlay() {
    SetActive(notInternetPanel, false);
    // Only a canvas opened for the overlay is closed. In the menu it stays open, because the menu
    // itself is drawn on it.
    if (_forcedCanvasForOffline && !IsMainMenu()) {
        if (_Canvas) _Canvas->gameObject()->SetActive(false);
        _forcedCanvasForOffline = false;
    }
}

ew::Routine RoomManager::NetWatch() {
    while (true) {
        UpdateNetUI();
        co_await ew::WaitRealtime(1);
    }
}

// Handles an unwanted drop: shows the overlay, starts the way back to the menu when in the game
// scene, and tries to reconnect at the same time. Whichever finishes first decides, as a
// successful rejoin cancels the leave.
void RoomManager::OnDisconnected(net::DisconnectCause cause, const std::string& /*detail*/) {
    if (duplicate_) return;
    if (_goingOffline) {
        _goingOffline = false;
        return;
    }
    if (client().OfflineMode()) return;
    ew::Log::Warning(std::string("[Net] Disconnected: ") + net::DisconnectCauseName(cause));
    ShowOfflineOverlay();
    SetActive(loadingServerPanel, false);
    if (world().activeSceneName() == gameSceneName) {
        // Read before the call, which starts the routine. Only a leave begun by this drop gets
        // `leaveAfterLoss_`; one the player had already asked for must not be cancelled by a
        // rejoin.
        bool alreadyLeaving = leaveCoro_.running();
        LeaveToMainMenu();
        if (!alreadyLeaving) leaveAfterLoss_ = true;
    }
    UpdateNetUI();
    if (!_reconnectCoro.running()) _reconnectCoro = StartRoutine(TryReconnect());
}

// Works in three stages: wait for internet, try to get back into the last room, then fall back on
// a plain reconnect. Running out of time in the first or last stage leads to the menu.
ew::Routine RoomManager::TryReconnect() {
    if (client().OfflineMode() || _reconnecting) co_return;
    _reconnecting = true;

    float offlineCount = 0;
    while (!HasInternet()) {
        ShowOfflineOverlay();
        offlineCount += 1;
        // The count goes up before the test: with a limit of 5 there would be four waits of a
        // second, and the fifth check without internet gives up.
        if (offlineCount < OFFLINE_TO_MENU) {
            co_await ew::WaitRealtime(1);
            continue;
        }
        // Flag and handle are reset before leaving, so that the next disconnect can start a new
        // attempt.
        _reconnecting = false;
        _reconnectCoro.reset();
        LeaveToMainMenu();
        co_return;
    }

    bool success = false;
    if (_wasInRoom && !_lastRoom.empty()) {
        float rejoinCount = 0;
        if (client().ReconnectAndRejoin()) {
            rejoinPending_ = true;
            rejoinRefused_ = false;
            while (rejoinCount < REJOIN_DEADLINE) {
                // Being in the lobby counts as success too: the connection is back, even though
                // the room is not.
                if (client().InRoom() || (client().IsConnected() && client().InLobby())) {
                    success = true;
                    break;
                }
                // The room said no (it is gone, or this player's place expired): waiting out the window
                // cannot bring it back, so go on with the plain reconnect at once.
                if (rejoinRefused_) break;
                // Counts half seconds of waiting, so a deadline of 10 would allow 20 checks.
                rejoinCount += 0.5f;
                co_await ew::WaitRealtime(0.5);
            }
            // Cleared even when the wait failed, so that a later ordinary join is not taken for a
            // rejoin and still spawns its player at once.
            rejoinPending_ = false;
        }
    }

    if (!success) {
        float reconnectCount = 0;
        client().Reconnect();
        while (reconnectCount < MASTER_RECONNECT_MAX) {
            if (client().IsConnectedAndReady()) {
                success = true;
                break;
            }
            reconnectCount += 0.5f;
            co_await ew::WaitRealtime(0.5);
        }
        if (!success) {
            _reconnecting = false;
            _reconnectCoro.reset();
            LeaveToMainMenu();
            co_return;
        }
    }

    _reconnecting = false;
    _reconnectCoro.reset();
    HideOfflineOverlay();
    // A refused rejoin leaves the client connected but outside the lobby (a connection made to rejoin
    // raises no connected event, so nothing else joins it); the menu needs the lobby for its room list.
    if (IsMainMenu() && client().State() == net::ClientState::ConnectedToMaster) client().JoinLobby();
    ResyncWorld().Invoke();
}

// The events are raised one frame later, which gives the client a frame to take in messages that
// waited while the app was away.
ew::Routine RoomManager::InvokeAppResumedAndResync() {
    co_await ew::NextFrame();
    AppResumed().Invoke();
    ResyncWorld().Invoke();
}

ew::Routine RoomManager::ResyncSoon() {
    co_await ew::NextFrame();
    ResyncWorld().Invoke();
}

void RoomManager::OnApplicationPause(bool paused) {
    if (duplicate_) return;
    net::Client& c = client();
    if (paused) {
        // A paused app cannot run the world for the others, so a master asks to pass the role on
        // before it goes quiet.
        if (c.InRoom() && c.IsMasterClient()) {
            TryHandoffMaster();
            // The loop repeats only while the local player is marked as in an ad. For a plain
            // pause the request above is the whole attempt.
            RestartHandoffLoop(kHandoffLimit);
        }
        c.SetMessageQueueRunning(true);
        return;
    }
    c.SetMessageQueueRunning(true);
    StartRoutine(InvokeAppResumedAndResync());
    if (!c.IsConnected() && !_reconnectCoro.running()) _reconnectCoro = StartRoutine(TryReconnect());
    UpdateNetUI();
}

void RoomManager::OnApplicationFocus(bool focused) {
    if (duplicate_ || !focused) return;
    client().SetMessageQueueRunning(true);
    // The app has focus again while the player still counts as in an ad, so the ad is treated as
    // closed, even if its own closing event has not come.
    if (PlayerInAdBlocking(client().LocalPlayer())) OnRewardClosed();
    StartRoutine(InvokeAppResumedAndResync());
    UpdateNetUI();
}

void RoomManager::OnPlayerEnteredRoom(const net::Player& /*player*/) {
    if (duplicate_) return;
    net::Client& c = client();
    // The master raises a resync for the newcomer's sake; the other peers use the moment to check
    // whether the master is away in an ad.
    if (c.IsMasterClient())
        StartRoutine(ResyncSoon());
    else if (PlayerInAdBlocking(c.MasterClient()))
        StartRoutine(TryTakeMasterIfCurrentInAd(kTakeOverLimit));
    UpdateAdEligibility();
}

void RoomManager::OnPlayerLeftRoom(const net::Player& player) {
    if (duplicate_) return;
    net::Client& c = client();
    // Only the master writes to the room here, so several peers do not clear the same entry. A
    // viewer who has left could not clear it any more.
    if (c.IsMasterClient()) {
        StartRoutine(ResyncSoon());
        int viewer = 0;
        if (HasAdViewer(c, viewer) && viewer == player.actor) ClearAdViewer();
    }
    UpdateAdEligibility();
}

void RoomManager::OnMasterClientSwitched(const net::Player& newMaster) {
    if (duplicate_) return;
    ew::Log::Info("[RM] Master switched -> " + newMaster.nickname);
    ResyncWorld().Invoke();
    UpdateAdEligibility();
}

// ---- master handoff around ads -----------------------------------------------------------------------

int RoomManager::NowTS() {
    ew::World& w = ew::World::Current();
    net::Client& c = net::Network::Of(w).client();
    if (c.OfflineMode()) return static_cast<int>(w.time.realtimeSinceStartup * 1000.0);
    return c.ServerTimestamp();
}

bool RoomManager::PlayerInAd(const net::Player* p) {
    if (!p) return false;
    bool inAd = false;
    return TryGet(&p->props, PROP_IN_AD, inAd) && inAd;
}

// Tells whether the ad still keeps this player away. Opened at 5000 with no reward gives 0 < 5000
// and blocks; a reward at 9000 ends it, even if the in-ad flag is still set. A missing opening
// time counts as blocking.
bool RoomManager::PlayerInAdBlocking(const net::Player* p) {
    if (!PlayerInAd(p)) return false;
    int inAdAt = 0, rwdAt = 0;
    TryGet(&p->props, PROP_INAD_AT, inAdAt);
    TryGet(&p->props, PROP_RWD_AT, rwdAt);
    return inAdAt <= 0 || rwdAt < inAdAt;
}

void RoomManager::SetLocalInAd(bool on) {
    net::Client& c = client();
    if (!c.InRoom()) return;
    net::Properties changes;
    changes[PROP_IN_AD] = on;
    changes[PROP_INAD_AT] = on ? NowTS() : 0;
    c.SetLocalPlayerProperties(changes);
}

// Allows the ad prompt only in an online room of two or more with nobody in an ad, so that someone
// stays to take the master role. This uses the plain in-ad flag, without looking at the reward
// time.
void RoomManager::UpdateAdEligibility() {
    net::Client& c = client();
    if (!c.InRoom() || c.OfflineMode() || c.PlayerList().size() < 2) {
        adPromptAllowed_ = false;
        return;
    }
    bool anyInAd = false;
    for (const auto& p : c.PlayerList()) {
        if (PlayerInAd(&p)) {
            anyInAd = true;
            break;
        }
    }
    adPromptAllowed_ = !anyInAd;
}

// Picks the lowest actor number that is present and not the master. The rule is the same on each
// peer, so they agree without talking. With master 1, 2 in an ad, and 3 and 4 free, it is 3; if 3
// and 4 were in ads as well, it would be 2.
const net::Player* RoomManager::PickNextMasterCandidate() const {
    const net::Client& c = client();
    const net::RoomState* room = c.CurrentRoom();
    if (!room) return nullptr;
    int master = room->masterActor;
    auto pick = [&](bool skipBlocking) -> const net::Player* {
        const net::Player* best = nullptr;
        for (const auto& p : c.PlayerList()) {
            if (p.actor <= 0 || p.inactive || p.actor == master) continue;
            if (skipBlocking && PlayerInAdBlocking(&p)) continue;
            if (!best || p.actor < best->actor) best = &p;
        }
        return best;
    };
    if (const net::Player* p = pick(true)) return p;
    return pick(false);
}

bool RoomManager::TryHandoffMaster() {
    net::Client& c = client();
    // Only the master may give the role away, so other peers can call this freely and get false.
    if (!c.InRoom() || !c.IsMasterClient()) return false;
    const net::Player* candidate = PickNextMasterCandidate();
    if (!candidate) {
        ew::Log::Info("[RM] No candidate to handoff.");
        return false;
    }
    // The number is copied out first, so the log line does not touch the player entry after the
    // role change was requested.
    int actor = candidate->actor;
    bool sent = c.SetMasterClient(actor);
    ew::Log::Info("[RM] TryHandoffMaster: candidate=" + std::to_string(actor) + " sent=" + BoolText(sent));
    return sent;
}

bool RoomManager::MasterAway() const {
    const net::Client& c = client();
    const net::Player* master = c.MasterClient();
    return !master || master->inactive || PlayerInAdBlocking(master);
}

void RoomManager::RestartHandoffLoop(float timeout) {
    StartSafe(_handoffWhileAdCoro, HandoffWhileAdLoop(timeout));
}

// Repeats the request, since a single one may not take effect. It ends when the role has moved,
// the ad is over, nobody can take it, the request is not sent, or the time is up.
ew::Routine RoomManager::HandoffWhileAdLoop(float timeout) {
    float t = 0;
    while (t < timeout && client().IsMasterClient() && PlayerInAdBlocking(client().LocalPlayer()) &&
           TryHandoffMaster()) {
        co_await ew::WaitRealtime(kHandoffRetry);
        t += kHandoffRetry;
    }
}

// A fallback for handoffs that the ad and pause events missed: once a second, a master that counts
// as away tries again to give up the role.
ew::Routine RoomManager::MasterGuard() {
    while (true) {
        net::Client& c = client();
        if (c.InRoom() && c.IsMasterClient() && MasterAway()) TryHandoffMaster();
        co_await ew::WaitRealtime(1);
    }
}

// Run by peers that are not the master. Each works out the same candidate and only the one that
// finds itself chosen claims the role, so two peers do not compete for it.
ew::Routine RoomManager::TryTakeMasterIfCurrentInAd(float maxTime) {
    const double start = world().time.realtimeSinceStartup;
    while (true) {
        net::Client& c = client();
        if (world().time.realtimeSinceStartup - start >= maxTime || !c.InRoom() || c.IsMasterClient())
            co_return;
        if (MasterAway()) {
            const net::Player* candidate = PickNextMasterCandidate();
            if (candidate && candidate->actor == c.LocalActor() && c.SetMasterClient(c.LocalActor()))
                co_return;
        }
        co_await ew::WaitRealtime(kTakeOverRetry);
    }
}

void RoomManager::ClearAdViewer() {
    net::Properties changes;
    changes[ROOM_AD_VIEWER] = nullptr;
    client().SetRoomProperties(changes);
}

void RoomManager::OnRewardOpened() {
    net::Client& c = client();
    bool master = c.IsMasterClient();
    ew::Log::Info(std::string("[RM] OnRewardOpened | isMaster=") + BoolText(master) +
                  " actor=" + std::to_string(c.LocalActor()));
    // The mark is set before the handoff, because the loop started below goes on only while the
    // local player counts as in an ad.
    SetLocalInAd(true);
    if (c.InRoom() && master) {
        TryHandoffMaster();
        RestartHandoffLoop(kHandoffLimit);
    }
    c.SetMessageQueueRunning(true);
    UpdateAdEligibility();
}

void RoomManager::OnRewardClosed() {
    SetLocalInAd(false);
    client().SetMessageQueueRunning(true);
    StartRoutine(InvokeAppResumedAndResync());
    UpdateAdEligibility();
}

// Clears the in-ad flag and stamps the reward time, which stops the player from blocking even
// before the closing event. The room's viewer entry is cleared only if it names this player.
void RoomManager::OnRewardGranted() {
    net::Client& c = client();
    if (c.InRoom()) {
        net::Properties changes;
        changes[PROP_IN_AD] = false;
        changes[PROP_RWD_AT] = NowTS();
        c.SetLocalPlayerProperties(changes);
        int viewer = 0;
        if (HasAdViewer(c, viewer) && viewer == c.LocalActor()) ClearAdViewer();
    }
    c.SetMessageQueueRunning(true);
    StartRoutine(InvokeAppResumedAndResync());
}

void RoomManager::OnPlayerPropertiesUpdate(const net::Player& target, const net::Properties& changed) {
    if (duplicate_) return;
    net::Client& c = client();
    bool inAdChanged = changed.count(PROP_IN_AD) > 0;
    if (inAdChanged) {
        bool nowInAd = false;
        const net::RoomState* room = c.CurrentRoom();
        // Looks at the change and not at the stored state, so that it reacts to the moment the
        // master enters an ad. On other peers `TryHandoffMaster` returns false, so in effect the
        // master acts on its own mark.
        if (room && target.actor == room->masterActor && TryGet(&changed, PROP_IN_AD, nowInAd) && nowInAd) {
            TryHandoffMaster();
            if (c.IsMasterClient()) RestartHandoffLoop(kHandoffLimit);
        }
    }
    // Any property change is used to drop a viewer entry whose actor is no longer in the room.
    if (c.IsMasterClient()) {
        int viewer = 0;
        const net::RoomState* room = c.CurrentRoom();
        if (room && HasAdViewer(c, viewer) && !room->Find(viewer)) ClearAdViewer();
    }
    if (inAdChanged) UpdateAdEligibility();
}

// ---- sibling managers --------------------------------------------------------------------------------

void RoomManager::Click() {
    if (_SettingManager) _SettingManager->Click_1();
}

void RoomManager::SettingsCanvasActive(bool active) {
    if (_SettingManager) _SettingManager->CanvasActive(active);
}

void RoomManager::HideMenuCharacter(bool hide) {
    // `HideCharacter` also selects the current skin again, which saves the choice, so a call here
    // does more than switch visibility.
    if (auto* skins = MenuSkinManager::Instance()) skins->HideCharacter(hide);
}

int RoomManager::SelectedSkinId() const {
    auto* skins = MenuSkinManager::Instance();
    // The slot index in the menu equals the index in the player's skin list. Without a skin
    // manager the default skin, 0, is used.
    return skins ? skins->_SelectSkinID : 0;
}

void RoomManager::ReportGameMode(const std::string& mode) {
    if (auto* analytics = AnaliticEventsManager::Instance()) analytics->GameMode(mode);
}

void RoomManager::ReportStartGame() {
    if (auto* analytics = AnaliticEventsManager::Instance()) analytics->StartGame();
}

// Counterpart of the `ClearLanguages` call in `LeaveRoutine`: once the menu is loaded, its
// language entries are registered again.
void RoomManager::RestoreMenuLanguages() {
    if (!_SettingManager) return;
    _SettingManager->LanguageIcon();
    _SettingManager->LanguagesAdd(_SettingManager->languageSetups);
}

void RoomManager::HideWinLosePanels() {
    if (!_SettingManager) return;
    SetActive(_SettingManager->LosePanel, false);
    SetActive(_SettingManager->WinPanel, false);
}

// ---- world save --------------------------------------------------------------------------------------

bool RoomManager::HasWorldSaveManager() const {
    return world().FindObjectOfType<WorldSaveManager>(true) != nullptr;
}

bool RoomManager::SoloSaveAvailable() const {
    auto* save = world().FindObjectOfType<WorldSaveManager>(true);
    // A save manager alone is not enough; without a stored world `SinglClick` goes straight to a
    // new game.
    return save && save->HasAnySave();
}

void RoomManager::SetLoadedSaveFlag(bool loaded) {
    if (auto* save = world().FindObjectOfType<WorldSaveManager>(true)) save->_IsLoadedSave = loaded;
}

void RoomManager::LoadSavedWorldNow() {
    if (auto* save = world().FindObjectOfType<WorldSaveManager>(true)) save->LoadNow();
}
