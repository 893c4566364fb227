#pragma once
// RoomManager: carries the player from the menu into a world (solo in offline mode, or a room of the
// lobby) and back. It owns three helpers beside it: the lobby list (RoomManagerLobby), the connection watch
// and reconnect (RoomManagerReconnect) and the master handoff around ads (RoomManagerHandoff, rules over
// the client). Lives in the menu scene and survives every scene change; one instance per world (a
// duplicate, made when the menu scene loads again, destroys its own object at once and registers for
// nothing).
//
// Other components use: Instance(), the process-wide events AppResumed() and ResyncWorld(), IsMainMenu(),
// SpawnLocalPlayer(), TryGet<T>(table, key, out), Log(message, color), AdPromptAllowed(), the ad
// entry points OnRewardOpened() / OnRewardClosed() / OnRewardGranted(), TryHandoffMaster() and `fade`.
//
// Room passwords: a room's password travels once, with its creation, to the room service, which keeps
// only a salted hash of it and never lists it; a joiner sends the typed password with the join and the
// service checks it. Only the lobby-visible flag "hasPwd" tells the menu to show the lock and prompt.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Event.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <net/Client.h>
#include <net/Value.h>

#include "Managers/RoomManagerHandoff.h"
#include "Managers/RoomManagerLobby.h"
#include "Managers/RoomManagerReconnect.h"

namespace net {
class NetworkedObject;
}

namespace ew {
class SceneObject;
class Transform;
}  // namespace ew
class SettingManager;

// The room manager's two events, kept per world (each peer of a test has its own).
struct RoomManagerEvents {
    ew::Event<> AppResumed;   // one frame after the application resumed, regained focus or an ad closed
    ew::Event<> ResyncWorld;  // world objects should re-request authoritative state
};

class RoomManager : public ew::Component, public net::Listener, public ew::WorldSingleton<RoomManager> {
  public:
    static ew::Event<>& AppResumed() { return ew::World::Current().Service<RoomManagerEvents>().AppResumed; }
    static ew::Event<>& ResyncWorld() {
        return ew::World::Current().Service<RoomManagerEvents>().ResyncWorld;
    }

    // ---- set by content ---------------------------------------------------------------------------
    std::string gameSceneName = "GameScene";
    std::string _Player;  // template name of the player object
    // Spawn points of the world scene. RoomManager lives in the menu scene, so the game scene's
    // `SpawnPoints` component fills this list when the local player is spawned (when one is present).
    std::vector<ew::Ref<ew::Transform>> _SpawnPoints;

    bool AdPromptAllowed() const { return adPromptAllowed_; }
    void SetAdPromptAllowed(bool allowed) { adPromptAllowed_ = allowed; }

    ew::Ref<ew::Transform> roomListContainer;
    std::string roomListItemTemplate;  // template name of one lobby entry
    ew::Ref<ew::SceneObject> createPanel;
    ew::Ref<ew::SceneObject> passwordPanel;
    ew::Ref<ew::SceneObject> listButtons;
    ew::Ref<ew::SceneObject> fade;
    ew::Ref<ew::SceneObject> serverPanel;
    ew::Ref<ew::SceneObject> loadingServerPanel;
    ew::Ref<ew::SceneObject> notInternetPanel;
    ew::Ref<ew::SceneObject> singlplayPanel;
    ew::Ref<ew::SceneObject> singButton;
    ew::Ref<ew::SceneObject> saveLoadPanel;
    ew::Ref<ew::Canvas> _Canvas;
    ew::Ref<ew::InputField> createNameInput;
    ew::Ref<ew::InputField> createPasswordInput;
    ew::Ref<ew::InputField> joinPasswordInput;
    ew::Ref<ew::InputField> roomSearchInput;

    // ---- state ------------------------------------------------------------------------------------
    std::optional<std::string> selectedRoomName;
    // The listed "pwd" of the selected room. Our room service never lists it, so it stays null; the
    // typed password is checked by the service at join.
    std::optional<std::string> selectedRoomPwd;
    bool _refreshing = false;
    std::string _lastRoom;
    bool _wasInRoom = false;
    bool _goingOffline = false;
    bool _loadOffline = false;
    ew::RoutineHandle _handoffWhileAdCoro;

    static constexpr const char* PROP_IN_AD = handoff::kInAd;
    static constexpr const char* PROP_INAD_AT = handoff::kInAdAt;
    static constexpr const char* PROP_RWD_AT = handoff::kRewardAt;
    static constexpr const char* ROOM_AD_VIEWER = handoff::kAdViewer;

    ew::RoutineHandle _reconnectCoro;

    static constexpr float REJOIN_DEADLINE = RoomManagerReconnect::kRejoinDeadline;
    static constexpr float MASTER_RECONNECT_MAX = RoomManagerReconnect::kReconnectDeadline;
    static constexpr float OFFLINE_TO_MENU = RoomManagerReconnect::kOfflineToMenu;

    SettingManager* _SettingManager = nullptr;  // from the same object, at creation

    // Room options of rooms created here.
    static constexpr int kMaxPlayers = 5;
    // Space between two lobby entries, in UI units.
    static constexpr float kRoomListGap = 8;
    // The client's cached best region, deleted at start so that the fixed region always applies.
    static constexpr const char* kBestRegionPrefKey = "bestRegion";

    // ---- operations used by other components ------------------------------------------------------
    bool IsMainMenu() const;
    void SpawnLocalPlayer();

    // Typed read of a room or player property: false when the table is null, lacks the key or holds
    // another type; `out` then has T's default.
    template <class T>
    static bool TryGet(const net::Properties* table, const std::string& key, T& out) {
        out = T{};
        if (!table) return false;
        return net::TryGet(*table, key, out);
    }

    // One debug line: "<color=" + color + "> Room Manager : " + message + " </color>".
    static void Log(const std::string& message, const std::string& color);

    // ---- menu controls ----------------------------------------------------------------------------
    void SinglClick();
    void OpenSaveLoad(bool active);
    void NewSoloGame();
    void LoadSoloGame();
    void StartSolo();
    void LeaveToMainMenu();

    // ---- lobby controls ---------------------------------------------------------------------------
    void RefreshRooms();
    void OpenCreatePanel(bool on);
    void CreateRoomFromUI();
    void ClosePasswordJoinedPanel();
    void TryJoinWithPassword();
    void JoinSelectedRoom();
    void OnRoomSearchChanged(const std::string& text);
    // Whether a room name passes the current search text.
    bool MatchesFilter(const std::string& roomName) const;
    // The lobby's room list (entries, order, search text).
    const RoomManagerLobby& lobby() const { return lobby_; }

    // ---- connection watch -------------------------------------------------------------------------
    bool HasInternet() const;
    void UpdateNetUI();
    void ShowOfflineOverlay();
    void HideOfflineOverlay();
    // A reconnect is under way.
    bool Reconnecting() const { return reconnect_.reconnecting(); }

    // ---- master handoff around ads ----------------------------------------------------------------
    static int NowTS();
    static bool PlayerInAd(const net::Player* p);
    static bool PlayerInAdBlocking(const net::Player* p);
    void SetLocalInAd(bool on);
    void UpdateAdEligibility();
    const net::Player* PickNextMasterCandidate() const;
    bool TryHandoffMaster();
    void OnRewardOpened();
    void OnRewardClosed();
    void OnRewardGranted();

    // ---- timed routines (public so the ad layer and tests can start them) ------------------------
    ew::Routine StartSoloRoutine();
    ew::Routine EnsureSpawnAfterJoin();
    ew::Routine RequestFireplaceStateWhenReady();
    ew::Routine LeaveRoutine();
    ew::Routine RefreshRoutine();
    ew::Routine NetWatch();
    ew::Routine TryReconnect();
    ew::Routine InvokeAppResumedAndResync();
    ew::Routine ResyncSoon();
    ew::Routine HandoffWhileAdLoop(float timeout);
    ew::Routine TryTakeMasterIfCurrentInAd(float maxTime);
    ew::Routine MasterGuard();

    // The leave routine is on its way to the menu.
    bool Leaving() const { return leaveCoro_.running(); }

    // The first networked object of this peer tagged "Player" (null when none).
    ew::SceneObject* FindLocalPlayer() const;

    // ---- engine and service events ----------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;

    void OnConnectedToMaster() override;
    void OnDisconnected(net::DisconnectCause cause, const std::string& detail) override;
    void OnJoinedLobby() override;
    void OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(net::ErrorCode code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(net::ErrorCode code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnPlayerEnteredRoom(const net::Player& player) override;
    void OnPlayerLeftRoom(const net::Player& player) override;
    void OnMasterClientSwitched(const net::Player& newMaster) override;
    void OnPlayerPropertiesUpdate(const net::Player& target, const net::Properties& changed) override;
    void OnSceneLoaded(const std::string& scene);

  private:
    friend class RoomManagerReconnect;

    net::Client& client() const;
    void Connect();
    void EnsureOnlineMode();
    void OnRoomItemClicked(const std::string& name, bool hasPwd, const std::optional<std::string>& pwd,
                           bool full);
    void RestartHandoffLoop(float timeout);

    // Calls into the menu's sibling managers (settings, skin menu, ads, analytics); each does nothing
    // when that manager is absent.
    void Click();
    void SettingsCanvasActive(bool active);
    void HideMenuCharacter(bool hide);
    int SelectedSkinId() const;
    void ReportGameMode(const std::string& mode);
    void ReportStartGame();
    void RestoreMenuLanguages();
    void HideWinLosePanels();

    // Connections to the world save, the clock, the trees, the player set-up and the campfire of the
    // world scene; each does nothing when its component is not in the world.
    bool HasWorldSaveManager() const;
    bool SoloSaveAvailable() const;
    void SetLoadedSaveFlag(bool loaded);
    void LoadSavedWorldNow();
    // The world scene's objects that follow the local player (clock, trees) are given it.
    void LinkWorldToLocalPlayer(ew::SceneObject* player);
    void ConnectSpawnedPlayer(ew::SceneObject* player);
    net::NetworkedObject* FindFireplaceView() const;
    void CollectSpawnPoints();
    // After a rejoin the room's replay brings this peer's player object back; once it is there it is
    // wired into the world scene again instead of a second one being spawned.
    void AdoptLocalPlayer(ew::SceneObject* player);
    // The menu canvas out of the way and the in-game settings canvas in, once a local player exists.
    void ShowGameCanvases();
    void StartSafe(ew::RoutineHandle& handle, ew::Routine routine);

    net::ConnectSettings settings_;
    RoomManagerLobby lobby_;
    RoomManagerReconnect reconnect_{*this};
    bool duplicate_ = false;
    bool listening_ = false;
    bool adPromptAllowed_ = false;
    int sceneLoadedSub_ = 0;
    int searchSub_ = 0;
    bool pendingPasswordJoin_ = false;
    bool selectedRoomHasPwd_ = false;  // the selected entry shows the lock: the join sends the typed password
    ew::RoutineHandle refreshCoro_;
    ew::RoutineHandle leaveCoro_;
    ew::RoutineHandle fireRequestCoro_;  // one campfire request per join (the rejoin path starts it twice)
    // The running leave routine was started by a lost connection; a rejoin that lands while it runs
    // cancels it (the room's scene is loaded again by the join).
    bool leaveAfterLoss_ = false;
    bool lastJoinWasRejoin_ = false;  // the room was entered again by a rejoin
    bool createdRoom_ = false;        // the room being entered was created here (it loads its scene)
};
