#pragma once
// net::Client: one world's connection to the room service.
//
// Everything the game asks of the networking service goes through here: connecting with settings,
// the lobby and its room list, creating, joining, leaving and rejoining rooms, room and player
// properties (optionally on condition that they still hold expected values), the master role, remote
// calls, network instantiation, destruction and ownership, server time, scene synchronisation and
// offline mode.
//
// Threading: one thread (the world's main thread) calls every method. Events reach the listeners only
// from inside Service(), which the game calls once per frame; nothing is delivered while the
// message-dispatch switch is off or while a scene is loading: those messages wait, in order.
// The exceptions are remote calls that run on the sender at once (ToAll, ToAllBuffered and ToMaster by
// the master, and calls to the local player): they reach the scene listener before RemoteCall returns.
//
// What the local peer does itself (instantiate, destroy, transfer ownership) takes effect through the
// caller at once; the scene listener hears of what the other peers do.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/Transport.h"
#include "net/Types.h"
#include "net/Value.h"

namespace ew {
class Clock;
}

namespace net {

enum class ClientState {
    Disconnected,
    Connecting,  // reaching the name server or the room service
    Authenticating,
    ConnectedToMaster,  // connected and ready: may join the lobby or a room
    JoiningLobby,
    InLobby,
    Joining,  // creating, joining or rejoining a room
    InRoom,
    Leaving,
};
const char* ClientStateName(ClientState s);

enum class Protocol { WebSocket, WebSocketSecure };

struct ConnectSettings {
    std::string region = "eu";
    bool useNameServer = true;
    // host:port (the scheme follows `protocol`) or a full URL. Used for the name server, or as the room
    // service itself when useNameServer is false.
    std::string server;
    Protocol protocol = Protocol::WebSocketSecure;
    // When the secure connection cannot be set up, try plain ws at the same address (servers accept it
    // only where their operator allows).
    bool protocolFallback = true;
    TlsSettings tls;
    std::string userId;  // authentication user id; empty: the server makes one up
    std::string nickname;
};

struct ClientConfig {
    const ew::Clock* clock = nullptr;  // default: a real clock owned by the client
    Transport* transport = nullptr;    // default: the process's WebSocket transport
};

// Events of the service. Every handler has an empty default.
class Listener {
  public:
    virtual ~Listener() = default;
    virtual void OnConnectedToMaster() {}  // connected and ready
    virtual void OnDisconnected(DisconnectCause, const std::string& /*detail*/) {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    // Changed entries only; an entry with `removed` set left the list.
    virtual void OnRoomListUpdate(const std::vector<RoomInfo>&) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(ErrorCode, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(ErrorCode, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const Player&) {}
    // The player as it was; `inactive` tells that it dropped and may rejoin.
    virtual void OnPlayerLeftRoom(const Player&) {}
    virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
    virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
    virtual void OnPlayerPropertiesUpdate(const Player&, const Properties& /*changed*/) {}
    // A request was refused by the service (a property condition that no longer held, a master request
    // that was not granted, ...). `operation` names the request.
    virtual void OnRequestRefused(const std::string& /*operation*/, ErrorCode,
                                  const std::string& /*message*/) {}
    // The room's scene: raised when this client should load it (on LoadScene, and with automatic scene
    // synchronisation when joining a room that has one and when the master changes it).
    virtual void OnLoadScene(const std::string& /*scene*/) {}
};

// The scene side: networked objects and their messages (see net/scene).
class SceneListener {
  public:
    virtual ~SceneListener() = default;
    virtual void OnRemoteCall(const RemoteCall&) {}
    virtual void OnInstantiate(const InstantiateInfo&) {}
    virtual void OnDestroy(int /*viewId*/, int /*byActor*/) {}
    virtual void OnOwnershipChanged(int /*viewId*/, int /*oldOwner*/, int /*newOwner*/) {}
    virtual void OnObservedState(int /*viewId*/, int /*sender*/, const Value& /*data*/) {}
};

class Client {
  public:
    explicit Client(ClientConfig config = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void AddListener(Listener* l);
    void RemoveListener(Listener* l);
    void SetSceneListener(SceneListener* l);

    // ---- frame -----------------------------------------------------------------------------------
    // Delivers everything received (unless held), keeps the connection alive and the clock in sync.
    void Service();

    // ---- connection -------------------------------------------------------------------------------
    // Each answers whether the attempt could start.
    bool ConnectUsingSettings(const ConnectSettings& settings);
    bool Reconnect();           // to the room service last used, without rejoining
    bool ReconnectAndRejoin();  // to the room service last used, then back into the last room
    void Disconnect();
    // How long the connection is kept while Service() is not called (application in the background).
    void SetKeepAliveInBackground(double seconds);
    // With nothing heard from the server for this long, the client disconnects (cause Timeout).
    void SetDisconnectTimeoutMs(int ms);

    // ---- offline mode -----------------------------------------------------------------------------
    // On: the same room service runs inside this client; the client is connected and ready at once and
    // rooms it creates hold only this player, as master. Off: back to disconnected.
    void SetOfflineMode(bool on);
    bool OfflineMode() const;

    // ---- lobby and rooms --------------------------------------------------------------------------
    bool JoinLobby();
    bool LeaveLobby();
    // The rooms currently listed, by name (kept while in the lobby).
    const std::map<std::string, RoomInfo>& RoomList() const;
    // Creates the room and joins it as its first member (master). options.password, when not empty,
    // locks it (see RoomOptions). Failures come as OnCreateRoomFailed ("room exists", ...).
    bool CreateRoom(const std::string& name, const RoomOptions& options = {});
    // Joins by name, with the password typed by the player ("" for rooms without one). Failures come as
    // OnJoinRoomFailed with a code and its message: "no such room", "room full", "room closed",
    // "wrong password", "too many attempts" (password tries come at most a few per second), ...
    bool JoinRoom(const std::string& name, const std::string& password = {});
    bool RejoinRoom();  // the last room, with the same actor number (after a drop, while connected)
    // becomeInactive: stay a member for the room's player time to live, able to rejoin.
    bool LeaveRoom(bool becomeInactive = false);

    // ---- properties -------------------------------------------------------------------------------
    // Changes arrive back as property events (for every member including this one). A null value
    // removes the key. With `expected`, the change applies only if those keys still hold those values
    // (a missing key counts as null); otherwise OnRequestRefused(..., ConditionFailed).
    bool SetRoomProperties(const Properties& changes, const Properties& expected = {});
    bool SetPlayerProperties(int actor, const Properties& changes, const Properties& expected = {});
    bool SetLocalPlayerProperties(const Properties& changes) {
        return SetPlayerProperties(LocalActor(), changes);
    }

    // ---- master -----------------------------------------------------------------------------------
    // Asks the service to make `actor` master; answers whether the request was sent. The change comes
    // as OnMasterClientSwitched. The service grants it when the asker is the master, or when the
    // current master is inactive or has the player property "inAd" = true.
    bool SetMasterClient(int actor);

    // ---- scene synchronisation --------------------------------------------------------------------
    void SetAutomaticallySyncScene(bool on);
    bool AutomaticallySyncScene() const;
    // Raises OnLoadScene(scene) here; the master with automatic synchronisation also sets it as the
    // room's scene for every member.
    void LoadScene(const std::string& scene);
    // The room's current scene ("" when none).
    std::string RoomScene() const;
    static constexpr const char* kScenePropertyKey = "curScn";

    // ---- message dispatch -------------------------------------------------------------------------
    void SetMessageQueueRunning(bool on);  // the dispatch switch
    bool IsMessageQueueRunning() const;
    void SetSceneLoading(bool loading);  // messages also wait while a scene loads
    bool SceneLoading() const;

    // ---- networked objects ------------------------------------------------------------------------
    // Calls with this name keep only their newest buffered copy per object.
    void MarkLatestOnly(const std::string& rpcName);
    bool RemoteCall(int viewId, std::string_view name, Target target, Array args = {}, int targetActor = 0);
    // Returns the new object's view id (actor * 1000 + n), 0 when not in a room.
    int Instantiate(const std::string& templateName, ew::Vector3 position, ew::Quaternion rotation,
                    Scope scope = Scope::Player, Array data = {},
                    Ownership ownership = Ownership::Transferable);
    bool Destroy(int viewId);
    // Hands the object to `newOwner` (0: to the room, which the master controls), at once in this
    // peer's records. Only its controller or the master may, for an object whose ownership is not fixed,
    // to an active player; anything else is refused here (false, with a warning) and nothing is sent.
    bool TransferOwnership(int viewId, int newOwner);
    bool SendObservedState(int viewId, Value data);
    std::optional<ObjectInfo> Object(int viewId) const;
    // Who controls an object: its owner while active, else the master (scene objects: the master).
    int ControllerOf(int viewId) const;
    bool IsMine(int viewId) const { return InRoom() && ControllerOf(viewId) == LocalActor(); }

    // ---- time -------------------------------------------------------------------------------------
    // Server time in ms (32 bits, wraps): estimated from round trips; offline, the ms since start.
    int32_t ServerTimestamp() const;
    int RoundTripTimeMs() const;

    // ---- state ------------------------------------------------------------------------------------
    ClientState State() const;
    bool IsConnected() const;          // a connection is up (or offline mode)
    bool IsConnectedAndReady() const;  // and may issue requests (connected to master, in lobby or room)
    bool InLobby() const;
    bool InRoom() const;
    bool IsMasterClient() const;
    int LocalActor() const;  // 0 outside rooms
    const Player* LocalPlayer() const;
    const Player* MasterClient() const;
    const Player* FindPlayer(int actor) const;
    const std::vector<Player>& PlayerList() const;  // empty outside rooms
    const RoomState* CurrentRoom() const;           // null outside rooms
    const std::string& UserId() const;
    // The address of the server this client is connected to (after being sent on to the node holding
    // its room, that node's); empty when disconnected.
    std::string ServerAddress() const;

    struct Stats {
        uint64_t messagesIn = 0, messagesOut = 0, bytesIn = 0, bytesOut = 0;
        int64_t lastJoinReplayCount = 0, lastJoinReplayBytes = 0;  // the room cache replayed at the last join
    };
    const Stats& stats() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
