/*
 * Keeps one player's session with the game service: connecting, lobby, rooms, remote calls,
 * networked objects and a server clock estimate. Client's methods check the state, change it and
 * send a message; the answers come back through Service, which the game has to call regularly.
 * Service polls the connection into an inbox, and Handle passes each queued message to an On...
 * method that updates the shared state before it tells the listeners. Losing the connection goes
 * through Closed, which empties the room state and queues the callback. Offline mode puts an
 * in-process network behind the same connection pointer, so the same messages and handlers serve
 * both.
 */
#include "net/Client.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

#include <engine/Clock.h>

#include "NetLog.h"
#include "Protocol.h"
#include "net/InProcNetwork.h"

namespace net {

const char* ClientStateName(ClientState s) {
    switch (s) {
        case ClientState::Disconnected:
            return "Disconnected";
        case ClientState::Connecting:
            return "Connecting";
        case ClientState::Authenticating:
            return "Authenticating";
        case ClientState::ConnectedToMaster:
            return "ConnectedToMaster";
        case ClientState::JoiningLobby:
            return "JoiningLobby";
        case ClientState::InLobby:
            return "InLobby";
        case ClientState::Joining:
            return "Joining";
        case ClientState::InRoom:
            return "InRoom";
        case ClientState::Leaving:
            return "Leaving";
    }
    return "?";
}

namespace {
constexpr double kPingInterval = 1.0;
constexpr const char* kPasswordKey = "pwd";
// Number of recent round trips Intercept picks its clock offset from. With a ping each second this
// covers about the last eight seconds, so one slow reply does not move the clock.
constexpr int kPingSamples = 8;

// Names a request for OnRequestRefused. An operation not listed here reaches the game as "?", so a
// new request type needs its case here too.
const char* OpName(int op) {
    switch (op) {
        case proto::GetRegion:
            return "GetRegion";
        case proto::Auth:
            return "Auth";
        case proto::JoinLobby:
            return "JoinLobby";
        case proto::LeaveLobby:
            return "LeaveLobby";
        case proto::CreateRoom:
            return "CreateRoom";
        case proto::JoinRoom:
            return "JoinRoom";
        case proto::LeaveRoom:
            return "LeaveRoom";
        case proto::SetProps:
            return "SetProperties";
        case proto::Rpc:
            return "RemoteCall";
        case proto::Instantiate:
            return "Instantiate";
        case proto::Destroy:
            return "Destroy";
        case proto::Transfer:
            return "TransferOwnership";
        case proto::SetMaster:
            return "SetMasterClient";
        case proto::State:
            return "ObservedState";
        default:
            return "?";
    }
}

namespace msg = proto::msg;

// Leaves isLocal alone, since the message does not say which player is ours; OnJoinOk sets it once
// it knows the local actor.
Player ToPlayer(const msg::PlayerInfo& info) {
    Player p;
    p.actor = info.actor;
    p.nickname = info.nickname;
    p.userId = info.userId;
    p.inactive = info.inactive;
    if (info.props) p.props = *info.props;
    return p;
}

// The view points into the given string, so the optional must outlive the message built from it.
// Send encodes at once, which is soon enough.
std::optional<std::string_view> View(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// Merges a change set into a property table: a null value removes its key and other values
// overwrite. With {a:1, b:2} and the changes {a:null, c:3} the table ends as {b:2, c:3}.
void Apply(Properties& table, const Table& changes) {
    for (auto& [k, v] : changes) {
        if (v.IsNull())
            table.erase(k);
        else
            table[k] = v;
    }
}

std::string WithScheme(const std::string& address, Protocol p) {
    if (address.find("://") != std::string::npos) return address;
    return (p == Protocol::WebSocketSecure ? "wss://" : "ws://") + address;
}
}  // namespace

// Holds all the state behind Client. Queued callbacks capture a pointer or reference to this
// object; they are safe to keep because the queue is a member and goes away with it.
struct Client::Impl {
    Client& self;
    std::unique_ptr<ew::RealClock> ownClock;
    const ew::Clock* clock;
    Transport* transport;

    std::vector<Listener*> listeners;
    SceneListener* scene = nullptr;

    // connection
    ClientState state = ClientState::Disconnected;
    std::unique_ptr<Connection> conn;
    uint64_t generation = 0;  // bumps whenever the connection is replaced
    // Set when the Opened event is handled, not when it is polled, so it stays false while
    // dispatch is held. A close that comes first is reported as a failed connect.
    bool opened = false;
    bool everReceived = false;
    bool triedFallback = false;
    bool viaNameServer = false;
    std::string url;        // the connection being opened / in use
    // Set by OnRegionAddress or OnWelcome and kept after a disconnect, so that Reconnect and
    // ReconnectAndRejoin can skip the name server. ConnectUsingSettings and a redirect clear it.
    std::string masterUrl;  // the room service that worked last
    ConnectSettings settings;
    bool haveSettings = false;
    // The reason the server gave in its Bye message, held until the close itself is handled and
    // then used as the detail text.
    std::string byeCause;
    double lastReceived = 0;
    // Time of the previous Service call in seconds; negative until the first one, so a client that
    // was created long before its first frame is not taken for one back from the background.
    double lastService = -1;
    double keepAlive = 250;
    double disconnectTimeout = 60;
    std::string userId;

    // offline
    std::unique_ptr<InProcNetwork> offline;
    double startTime = 0;

    // pending
    enum class Pending { None, Create, Join, Rejoin } pending = Pending::None;
    // Where a failed join, or a refused lobby request, puts the state back to. A player who asked
    // from the lobby is in the lobby again after the failure.
    ClientState stateBeforeJoin = ClientState::ConnectedToMaster;
    bool rejoinAfterAuth = false;
    // A create, join or rejoin in flight, as sent (a node may send it on to another one), and the
    // request to send again once connected there.
    struct Request {
        int op = 0;  // proto::CreateRoom or proto::JoinRoom
        std::string name;
        Table options;  // a create's
        std::optional<std::string> password, token;
        int actor = 0;   // a rejoin's
        Value redirect;  // a join's token from the node that sent it on; nil: none
    };
    // Kept after sending because OnRedirect builds the request for the next node from it. The
    // stored one never gets the redirect token, so a second redirect starts from the original
    // again.
    std::optional<Request> lastRequest;
    std::optional<Request> redirectedRequest;

    // lobby and room
    std::map<std::string, RoomInfo> roomList;
    std::optional<RoomState> room;
    int localActor = 0;
    // These outlive the room and the connection: ResetRoom and Closed leave them alone, because a
    // rejoin needs the room name, the token and the former actor number.
    std::string lastRoomName, rejoinToken;
    int lastActor = 0;
    // Objects known in the current room by view id. Objects placed by a scene get an entry here
    // once their ownership changes, so a missing id does not mean that there is no such object.
    std::map<int, ObjectInfo> objects;
    int nextViewN = 1;
    std::set<std::string, std::less<>> latestOnly;
    bool autoSync = false;

    // dispatch
    bool queueRunning = true;
    bool sceneLoading = false;
    struct Incoming {
        ConnectionEvent::Kind kind;
        Value msg;
        std::string reason;
        bool remoteClosed = false;
    };
    std::deque<Incoming> inbox;
    // Callbacks that start on this side rather than with a server message. They wait for Service,
    // so a method such as Disconnect or LoadScene does not call back into the game before it
    // returns.
    std::deque<std::function<void()>> localEvents;

    // time
    double nextPing = 0;
    struct Sample {
        double rtt, offset;
    };
    std::deque<Sample> samples;
    // Milliseconds to add to the local clock to get the server's. It means nothing until
    // haveOffset is set by the first usable pong.
    double offsetMs = 0;
    double rttMs = 0;
    bool haveOffset = false;

    Stats stats;

    explicit Impl(Client& c, ClientConfig cfg) : self(c) {
        if (!cfg.clock) ownClock = std::make_unique<ew::RealClock>();
        // A clock passed in is borrowed and has to outlive the client; otherwise the client owns a
        // real one. Timeouts, pings and timestamps all read this clock, so a virtual clock drives
        // them in tests.
        clock = cfg.clock ? cfg.clock : ownClock.get();
        transport = cfg.transport;
        startTime = clock->Now();
    }

    double Now() const { return clock->Now(); }
    // While this is true Service still polls and pings, so a long scene load does not look like a
    // dead connection; messages just pile up in the inbox in order.
    bool Held() const { return !queueRunning || sceneLoading; }

    // Walks a copy of the list and looks each listener up again before calling it. One that an
    // earlier callback removed, and may have destroyed, is skipped; one added during the round
    // gets its first call with the next event.
    template <class F>
    void Emit(F&& f) {
        auto copy = listeners;  // listeners may remove themselves
        for (auto* l : copy)
            if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) f(*l);
    }

    // ---- sending -----------------------------------------------------------------------------------
    template <proto::Message M>
    void Send(const M& m) {
        if (!conn) return;
        std::string bytes = proto::Encode(m);
        ++stats.messagesOut;
        stats.bytesOut += bytes.size();
        conn->Send(std::move(bytes));
    }

    // Builds the wire message from views and pointers into the request, so the request must stay
    // alive and unchanged until the inner Send has encoded it.
    void Send(const Request& r) {
        if (r.op == proto::CreateRoom) return Send(msg::CreateRoom{r.name, &r.options});
        Send(msg::JoinRoom{r.name, View(r.password), View(r.token), r.actor,
                           r.redirect.IsNull() ? nullptr : &r.redirect});
    }
    // Stores the request first and sends the stored copy, so the views taken in Send point at
    // something that lasts.
    void SendRequest(Request r) {
        lastRequest = std::move(r);
        Send(*lastRequest);
    }

    bool Ready() const {
        return state == ClientState::ConnectedToMaster || state == ClientState::InLobby ||
               state == ClientState::InRoom;
    }

    // ---- connection --------------------------------------------------------------------------------
    Transport& TheTransport() { return transport ? *transport : DefaultWebSocketTransport(); }

    // Replaces the connection and clears what belonged to the old one. The inbox has to be emptied
    // here: a queued close of the old connection would otherwise be handled as if the new one had
    // failed. Pending joins, redirectedRequest and the room are left alone, as redirects and
    // rejoins rely on them or set them around this call.
    void Open(const std::string& u) {
        if (conn) conn->Close();
        ++generation;
        url = u;
        opened = false;
        everReceived = false;
        byeCause.clear();
        inbox.clear();
        conn = TheTransport().Open(u, settings.tls);
        // Starts the silence timer afresh; a time left from the old connection could trip the
        // disconnect timeout as soon as this one opens.
        lastReceived = Now();
        state = ClientState::Connecting;
    }

    void ResetRoom() {
        room.reset();
        localActor = 0;
        objects.clear();
        nextViewN = 1;
        pending = Pending::None;
    }

    // The one way out of an online session, whatever the cause. It drops the connection, queue,
    // lobby list, room and planned rejoin or redirect, but keeps the settings, masterUrl and
    // rejoin data. The listeners hear of it from Service, by which time the state is Disconnected
    // and they may connect again from the callback.
    void Closed(DisconnectCause cause, const std::string& detail) {
        if (conn) conn->Close();
        conn.reset();
        ++generation;
        inbox.clear();
        bool wasOffline = offline != nullptr;
        offline.reset();
        state = ClientState::Disconnected;
        opened = false;
        roomList.clear();
        ResetRoom();
        rejoinAfterAuth = false;
        redirectedRequest.reset();
        if (!wasOffline || cause != DisconnectCause::None)
            localEvents.push_back(
                [this, cause, detail] { Emit([&](Listener& l) { l.OnDisconnected(cause, detail); }); });
    }

    void OnOpened() {
        opened = true;
        // Makes the first ping due at the next Service call, so a clock offset is available early
        // instead of a whole interval later.
        nextPing = Now();
        if (viaNameServer) {
            state = ClientState::Connecting;
            Send(msg::GetRegion{settings.region});
        } else {
            state = ClientState::Authenticating;
            // Sent on by another node: the same identity there.
            Send(msg::Auth{proto::kVersion, redirectedRequest ? userId : settings.userId, settings.nickname});
        }
    }

    // Decides between a retry without encryption and a final disconnect. The retry needs the
    // fallback setting, a wss address and a connection that neither opened nor received anything,
    // and it happens once per attempt: triedFallback is set before Open is called.
    void OnTransportClosed(const ConnectionEvent& e) {
        if (!opened && !everReceived && !triedFallback && settings.protocolFallback &&
            url.rfind("wss://", 0) == 0) {
            triedFallback = true;
            std::string plain = "ws://" + url.substr(6);
            NetWarning("[net] secure connection to " + url + " failed (" + e.data + "), trying " + plain);
            Open(plain);
            return;
        }
        // The order matters: a connection that never opened is a failed connect even if the far
        // side was the one to close it.
        DisconnectCause cause = !opened          ? DisconnectCause::ConnectFailed
                                : e.remoteClosed ? DisconnectCause::ServerDisconnect
                                                 : DisconnectCause::ConnectionLost;
        std::string detail = !byeCause.empty() ? byeCause : e.data;
        Closed(cause, detail);
    }

    // Handles what must not wait for dispatch (round trips); true when consumed.
    bool Intercept(const Value& v) {
        // Pongs are taken while polling because their arrival time is the measurement. Left in the
        // inbox during a scene load, they would count the load as network delay.
        const auto op = proto::OpOf(v);
        if (op == proto::Pong) {
            msg::Pong pong;
            auto sent = proto::Read(*v.As<Array>(), pong) ? pong.clientTime->AsInteger() : std::nullopt;
            if (sent) {
                double now = Now() * 1000.0;
                // The server echoes our own send time, so no second clock is involved here. The
                // clamp keeps rounding in the sent value from giving a negative trip.
                double rtt = std::max(0.0, now - static_cast<double>(*sent));
                // Assumes that the reply took half the round trip. Sent at 1000, back at 1100 with
                // server time 5000: rtt is 100 and the offset is 5000 + 50 - 1100 = 3950, which
                // puts the server at 5050 now.
                double offset = static_cast<double>(pong.serverTime) + rtt / 2 - now;
                samples.push_back({rtt, offset});
                if (samples.size() > kPingSamples) samples.pop_front();
                auto best = std::min_element(samples.begin(), samples.end(),
                                             [](const Sample& x, const Sample& y) { return x.rtt < y.rtt; });
                // Keep the estimate of the quickest recent round trip: the least distorted by queues.
                offsetMs = best->offset;
                // The reported round trip is the latest one, while the offset comes from the best
                // sample; the two need not belong to the same pong.
                rttMs = rtt;
                haveOffset = true;
            }
            return true;
        }
        if (op == proto::Bye) {
            msg::Bye bye;
            proto::Read(*v.As<Array>(), bye);
            if (!bye.cause.empty()) byeCause = bye.cause;
            return true;
        }
        return false;
    }

    // Moves what the connection has received into the inbox without calling the game. It can
    // therefore run while dispatch is held, and again between two messages in offline mode.
    void Poll() {
        if (!conn) return;
        std::vector<ConnectionEvent> evs;
        conn->Poll(evs);
        for (auto& e : evs) {
            if (e.kind != ConnectionEvent::Message) {
                // Opening and closing queue up behind the messages that came before them, so a
                // last message sent just ahead of a close is still handled first.
                inbox.push_back({e.kind, Value(), std::move(e.data), e.remoteClosed});
                continue;
            }
            lastReceived = Now();
            everReceived = true;
            stats.bytesIn += e.data.size();
            // One frame may carry several messages.
            std::size_t offset = 0;
            // DecodeNext moves the offset past each message it reads. When one cannot be decoded
            // the start of the next is unknown, so the rest of the frame is dropped while the
            // messages before it stand.
            while (offset < e.data.size()) {
                auto v = codec::DecodeNext(e.data, offset);
                if (!v) {
                    NetWarning("[net] undecodable message from the server ignored");
                    break;
                }
                ++stats.messagesIn;
                if (Intercept(*v)) continue;
                inbox.push_back({ConnectionEvent::Message, std::move(*v), {}, false});
            }
        }
    }

    // ---- incoming ----------------------------------------------------------------------------------
    void Handle(const Incoming& e) {
        // Offline mode has already sent its Auth and set its state in SetOfflineMode. Running
        // OnOpened as well would authenticate a second time and put the state back to
        // Authenticating.
        if (e.kind == ConnectionEvent::Opened) return offline ? void() : OnOpened();
        if (e.kind == ConnectionEvent::Closed)
            return OnTransportClosed(ConnectionEvent{e.kind, e.reason, e.remoteClosed});
        if (const auto op = proto::OpOf(e.msg)) HandleMessage(*op, *e.msg.As<Array>());
    }

    // Points into the players vector, so the result is good only until a player is added, removed
    // or sorted. Handlers copy the player before calling listeners where the entry may change or
    // go.
    Player* FindPlayer(int actor) {
        if (!room) return nullptr;
        for (auto& p : room->players)
            if (p.actor == actor) return &p;
        return nullptr;
    }

    void SortPlayers() {
        std::sort(room->players.begin(), room->players.end(),
                  [](const Player& a, const Player& b) { return a.actor < b.actor; });
    }

    void HandleMessage(int op, const Array& in) {
        switch (op) {
            case proto::RegionAddress:
                return OnRegionAddress(in);
            case proto::Welcome:
                return OnWelcome(in);
            case proto::LobbyJoined:
                return OnLobbyJoined();
            case proto::LobbyLeft:
                return OnLobbyLeft();
            case proto::RoomList:
                return OnRoomList(in);
            case proto::JoinOk:
                return OnJoinOk(in);
            case proto::Redirect:
                return OnRedirect(in);
            case proto::JoinFailed:
                return OnJoinFailed(in);
            case proto::Left:
                return OnLeft();
            case proto::PlayerJoined:
                return OnPlayerJoined(in);
            case proto::PlayerLeft:
                return OnPlayerLeft(in);
            case proto::MasterChanged:
                return OnMasterChanged(in);
            case proto::PropsChanged:
                return OnPropsChanged(in);
            case proto::RpcEvent:
                return OnRpcEvent(in);
            case proto::Instantiated:
                return OnInstantiated(in);
            case proto::Destroyed:
                return OnDestroyed(in);
            case proto::OwnerChanged:
                return OnOwnerChanged(in);
            case proto::StateEvent:
                return OnStateEvent(in);
            case proto::Error:
                return OnError(in);
            default:
                return;
        }
    }

    // Second step of a connect through a name server. An empty address, or the one already in use,
    // means that this server is also the room service, so authentication goes on over the same
    // connection; any other address is opened anew.
    void OnRegionAddress(const Array& in) {
        msg::RegionAddress m;
        proto::Read(in, m);
        std::string target = !m.address.empty() ? WithScheme(std::string(m.address), settings.protocol) : url;
        viaNameServer = false;
        if (target == url) {
            masterUrl = url;
            state = ClientState::Authenticating;
            Send(msg::Auth{proto::kVersion, settings.userId, settings.nickname});
        } else {
            // The room service is a different address, so it gets its own try at the unencrypted
            // fallback even if the name server used one.
            triedFallback = false;
            Open(target);
        }
    }

    // Ends authentication and picks what follows: a planned rejoin, a request sent on by another
    // node, or the plain connected callback. The first two return before OnConnectedToMaster, so a
    // game that creates or joins a room from that callback does not start a second join.
    void OnWelcome(const Array& in) {
        msg::Welcome m;
        proto::Read(in, m);
        if (m.userId) userId = *m.userId;
        if (offline) return;  // offline mode is ready from the start
        masterUrl = url;
        bool wasReady = Ready();
        if (!wasReady) state = ClientState::ConnectedToMaster;
        if (rejoinAfterAuth) {
            rejoinAfterAuth = false;
            SendRejoin();
            return;
        }
        if (redirectedRequest) {
            // The game saw no disconnect and sees no second connect: only the join's outcome.
            state = ClientState::Joining;
            stateBeforeJoin = ClientState::ConnectedToMaster;
            // The pending kind was set when the game first asked and has survived the change of
            // node, so a failure here still reaches the right callback, create or join.
            Send(*redirectedRequest);
            redirectedRequest.reset();
            return;
        }
        if (!wasReady) Emit([](Listener& l) { l.OnConnectedToMaster(); });
    }

    void OnLobbyJoined() {
        state = ClientState::InLobby;
        roomList.clear();
        Emit([](Listener& l) { l.OnJoinedLobby(); });
    }

    void OnLobbyLeft() {
        if (state == ClientState::InLobby) state = ClientState::ConnectedToMaster;
        roomList.clear();
        Emit([](Listener& l) { l.OnLeftLobby(); });
    }

    // The entries are changes, not the whole list: roomList accumulates them and the listeners get
    // just this batch, removed rooms included. An entry that cannot be read is skipped without
    // losing the others.
    void OnRoomList(const Array& in) {
        msg::RoomList m;
        if (!proto::Read(in, m)) return;
        std::vector<RoomInfo> changed;
        for (auto& e : *m.entries) {
            msg::RoomListEntry entry;
            if (!proto::ReadRecord(e, entry)) continue;
            RoomInfo info;
            info.name = entry.name;
            info.playerCount = entry.playerCount;
            info.maxPlayers = entry.maxPlayers;
            info.removed = entry.removed;
            info.isOpen = entry.open;
            if (entry.props) info.props = *entry.props;
            if (info.removed)
                roomList.erase(info.name);
            else
                roomList[info.name] = info;
            changed.push_back(std::move(info));
        }
        if (state == ClientState::InLobby) Emit([&](Listener& l) { l.OnRoomListUpdate(changed); });
    }

    // Enters the room. Everything is filled in, from players and master to state and rejoin data,
    // before the first callback, so a listener can already send calls or create objects from
    // OnCreatedRoom or OnJoinedRoom.
    void OnJoinOk(const Array& in) {
        msg::JoinOk m;
        m.actor = localActor;
        proto::Read(in, m);
        const bool created = m.created;
        RoomState rs;
        rs.name = m.name;
        localActor = m.actor;
        rs.masterActor = m.master;
        if (m.props) rs.props = *m.props;
        rs.maxPlayers = m.maxPlayers;
        rs.isOpen = m.open;
        rs.isVisible = m.visible;
        for (auto& p : m.players) rs.players.push_back(ToPlayer(p));
        if (m.token) rejoinToken = *m.token;
        stats.lastJoinReplayCount = m.replayCount;
        stats.lastJoinReplayBytes = m.replayBytes;
        for (auto& p : rs.players) p.isLocal = p.actor == localActor;
        // Objects and the view id counter start anew with each join. Objects that already exist in
        // the room are entered again as their Instantiated messages are handled.
        objects.clear();
        nextViewN = 1;
        room = std::move(rs);
        SortPlayers();
        lastRoomName = room->name;
        lastActor = localActor;
        state = ClientState::InRoom;
        pending = Pending::None;
        roomList.clear();
        if (created) Emit([](Listener& l) { l.OnCreatedRoom(); });
        Emit([](Listener& l) { l.OnJoinedRoom(); });
        // The room is checked again because a listener may have dropped it in OnJoinedRoom. If
        // OnLoadScene calls SetSceneLoading(true), the inbox stops before the next message, so
        // calls for objects of that scene wait until it is there.
        if (autoSync && room && room->masterActor != localActor) {
            std::string s = self.RoomScene();
            if (!s.empty()) Emit([&](Listener& l) { l.OnLoadScene(s); });
        }
    }

    // Carries a join over to another node without the game noticing: the request is kept with the
    // token added, the new node is opened, and OnWelcome sends it there. Outside a join the
    // message is ignored, as there would be nothing to repeat.
    void OnRedirect(const Array& in) {
        msg::Redirect m;
        if (!proto::Read(in, m) || state != ClientState::Joining || !lastRequest) return;
        Request again = *lastRequest;
        if (again.op == proto::CreateRoom)
            again.options["redirect"] = m.token;
        else
            again.redirect = m.token;
        const std::string address(m.address);
        NetInfo("[net] sent on to " + address);
        redirectedRequest = std::move(again);
        viaNameServer = false;
        // Counts the fallback as used, so a node that cannot be reached over a secure connection
        // is not tried again over a plain one.
        triedFallback = true;
        masterUrl.clear();
        const auto was = pending;
        Open(WithScheme(address, settings.protocol));
        state = ClientState::Connecting;
        pending = was;
    }

    void OnJoinFailed(const Array& in) {
        msg::JoinFailed m;
        proto::Read(in, m);
        FailPending(static_cast<ErrorCode>(m.code), std::string(m.message));
    }

    // The create, join or rejoin in flight failed: back to where it was asked from.
    void FailPending(ErrorCode ec, const std::string& message) {
        // Read before it is reset, because it selects the callback: Create reports a failed
        // create, while Join and Rejoin both report a failed join.
        auto was = pending;
        pending = Pending::None;
        // The state goes back before the callback, so a listener can try another room from inside
        // it; CreateRoom and JoinRoom refuse while the state is Joining.
        if (state == ClientState::Joining) state = stateBeforeJoin;
        if (was == Pending::Create)
            Emit([&](Listener& l) { l.OnCreateRoomFailed(ec, message); });
        else
            Emit([&](Listener& l) { l.OnJoinRoomFailed(ec, message); });
    }

    void OnLeft() {
        ResetRoom();
        state = ClientState::ConnectedToMaster;
        Emit([](Listener& l) { l.OnLeftRoom(); });
        // A listener may have joined or created another room in OnLeftRoom. The state is then
        // Joining, and announcing a fresh connection could make the game start a second join.
        if (Ready() && state == ClientState::ConnectedToMaster)
            Emit([](Listener& l) { l.OnConnectedToMaster(); });
    }

    void OnPlayerJoined(const Array& in) {
        msg::PlayerJoined m;
        if (!room || !proto::Read(in, m) || m.player.actor <= 0) return;
        const Player p = ToPlayer(m.player);
        // An actor already in the list is replaced, not added again. That is the case of a player
        // who went inactive, stayed in the list and came back under the same number.
        if (auto* old = FindPlayer(p.actor))
            *old = p;
        else
            room->players.push_back(p);
        SortPlayers();
        const Player* np = FindPlayer(p.actor);
        Emit([&](Listener& l) { l.OnPlayerEnteredRoom(*np); });
    }

    void OnPlayerLeft(const Array& in) {
        msg::PlayerLeft m;
        if (!room || !proto::Read(in, m)) return;
        const int actor = m.actor;
        const bool inactive = m.inactive;
        auto* p = FindPlayer(actor);
        if (!p) return;
        // Copied first because the erase below would leave the pointer dangling, and the listeners
        // need the player after the entry is gone.
        Player copy = *p;
        copy.inactive = inactive;
        // An inactive player keeps the entry and may return, but ControllerOf passes over it, so
        // the player's objects are run by the master meanwhile.
        if (inactive)
            p->inactive = true;
        else
            std::erase_if(room->players, [&](const Player& x) { return x.actor == actor; });
        Emit([&](Listener& l) { l.OnPlayerLeftRoom(copy); });
    }

    void OnMasterChanged(const Array& in) {
        msg::MasterChanged m;
        if (!room || !proto::Read(in, m)) return;
        room->masterActor = m.newMaster;
        if (auto* p = FindPlayer(m.newMaster)) {
            Player copy = *p;
            Emit([&](Listener& l) { l.OnMasterClientSwitched(copy); });
        }
    }

    void OnPropsChanged(const Array& in) {
        msg::PropsChanged m;
        if (!room || !proto::Read(in, m)) return;
        // Points into the message being handled, which Service keeps alive until Handle returns,
        // so the listeners can be given it without a copy.
        const Table* changes = m.changes;
        const int by = m.byActor;
        // Target actor 0 stands for the room itself; any other number is the player whose
        // properties changed.
        if (m.targetActor == 0) {
            Apply(room->props, *changes);
            Emit([&](Listener& l) { l.OnRoomPropertiesUpdate(*changes); });
            auto sc = changes->find(kScenePropertyKey);
            // A change made by this peer is skipped here because LoadScene has queued its own
            // OnLoadScene; reacting to the echo as well would load the scene twice.
            if (sc != changes->end() && autoSync && by != localActor)
                if (auto* s = sc->second.As<std::string>()) {
                    std::string scene = *s;
                    Emit([&](Listener& l) { l.OnLoadScene(scene); });
                }
        } else if (auto* p = FindPlayer(m.targetActor)) {
            Apply(p->props, *changes);
            Player copy = *p;
            Emit([&](Listener& l) { l.OnPlayerPropertiesUpdate(copy, *changes); });
        }
    }

    void OnRpcEvent(const Array& in) {
        msg::RpcEvent m;
        if (!room || !proto::Read(in, m)) return;
        net::RemoteCall c;
        c.sender = m.sender;
        c.viewId = m.viewId;
        c.name = m.name;
        c.args = *m.args;
        c.serverTime = m.serverTime;
        c.senderWasMaster = m.senderWasMaster;
        if (scene) scene->OnRemoteCall(c);
    }

    void OnInstantiated(const Array& in) {
        msg::Instantiated m;
        if (!room || !proto::Read(in, m)) return;
        InstantiateInfo info;
        info.creator = m.creator;
        info.viewId = m.viewId;
        info.templateName = m.templateName;
        info.position = m.position;
        info.rotation = m.rotation;
        if (m.data) info.data = *m.data;
        info.owner = m.owner;
        info.scope = static_cast<Scope>(m.scope);
        info.ownership = static_cast<Ownership>(m.ownership);
        info.serverTime = m.serverTime;
        // The table is updated before the scene is told, so ControllerOf and Object already answer
        // for this id while the scene builds the object.
        objects[info.viewId] =
            ObjectInfo{info.viewId, info.templateName, info.creator, info.owner, info.scope, info.ownership};
        if (scene) scene->OnInstantiate(info);
    }

    void OnDestroyed(const Array& in) {
        msg::Destroyed m;
        if (!room || !proto::Read(in, m)) return;
        objects.erase(m.viewId);
        if (scene) scene->OnDestroy(m.viewId, m.byActor);
    }

    // Brings the recorded owner up to date and tells the scene when it really changed. The old
    // owner passed on is the one the server names.
    void OnOwnerChanged(const Array& in) {
        msg::OwnerChanged m;
        if (!room || !proto::Read(in, m)) return;
        const int viewId = m.viewId, oldOwner = m.oldOwner, newOwner = m.newOwner;
        auto& o = objects[viewId];
        // The lookup above has just made an empty entry: no Instantiated message named this id, as
        // with an object that came with a scene. Such an object counts as transferable.
        if (o.viewId == 0) {
            o.viewId = viewId;
            o.ownership = Ownership::Transferable;
        }
        const bool changed = o.owner != newOwner;
        o.owner = newOwner;
        // The requester of a transfer applied it when it asked; the confirmation changes nothing.
        if (changed && scene) scene->OnOwnershipChanged(viewId, oldOwner, newOwner);
    }

    void OnStateEvent(const Array& in) {
        msg::StateEvent m;
        if (!room || !proto::Read(in, m)) return;
        if (scene) scene->OnObservedState(m.viewId, m.sender, *m.data);
    }

    // Sorts refusals by what they stopped. Without a region or authentication the connection is of
    // no use and is closed; a refused create or join ends as a failed join; other refusals are
    // reported and the session goes on.
    void OnError(const Array& in) {
        msg::Error m;
        proto::Read(in, m);
        const int reqOp = m.requestOp, code = m.code;
        const std::string message(m.message);
        if (reqOp == proto::GetRegion && code == static_cast<int>(ErrorCode::InvalidRegion)) {
            Closed(DisconnectCause::InvalidRegion, settings.region);
            return;
        }
        if (reqOp == proto::Auth && state == ClientState::Authenticating) {
            Closed(DisconnectCause::ServerDisconnect, "authentication refused: " + message);
            return;
        }
        if ((reqOp == proto::CreateRoom || reqOp == proto::JoinRoom) && state == ClientState::Joining) {
            // A request the service could not even read (a name too long, ...): the join fails.
            return FailPending(static_cast<ErrorCode>(code), message);
        }
        // Without this the client would stay in JoiningLobby, a state in which neither lobby nor
        // room requests are accepted.
        if (reqOp == proto::JoinLobby && state == ClientState::JoiningLobby) state = stateBeforeJoin;
        std::string name = OpName(reqOp);
        Emit([&](Listener& l) { l.OnRequestRefused(name, static_cast<ErrorCode>(code), message); });
    }

    // A rejoin is a JoinRoom that carries the token and the former actor number in place of a
    // password.
    void SendRejoin() {
        state = ClientState::Joining;
        stateBeforeJoin = ClientState::ConnectedToMaster;
        pending = Pending::Rejoin;
        SendRequest({proto::JoinRoom, lastRoomName, {}, std::nullopt, rejoinToken, lastActor, {}});
    }

    // ---- the frame ---------------------------------------------------------------------------------
    void Service() {
        double now = Now();
        // Measures how long the game itself did not call Service, not the server's silence. With
        // the default of 250 a pause of 300 seconds ends the session, while one of 100 goes on to
        // the check below.
        if (lastService >= 0 && conn && !offline && now - lastService > keepAlive) {
            lastService = now;
            Closed(DisconnectCause::BackgroundTimeout, "");
        }
        if (lastService >= 0 && now - lastService > 2.0) {
            // Back from the background: the transport kept the connection; its silence meanwhile is not
            // the server's. Check at once that it still answers.
            lastReceived = now;
            nextPing = now;
        }
        lastService = now;
        if (offline) offline->Run();
        Poll();
        // Placed after Poll so that data which arrived since the last frame counts before the
        // server is judged silent. The pongs to the regular pings keep an idle connection from
        // getting here.
        if (conn && opened && !offline && now - lastReceived > disconnectTimeout)
            Closed(DisconnectCause::Timeout, "");
        if (conn && opened && now >= nextPing && !offline) {
            nextPing = now + kPingInterval;
            const Value clientTime(static_cast<int64_t>(std::llround(now * 1000.0)));
            Send(msg::Ping{&clientTime});
        }
        if (Held()) return;
        // Held is asked again before each callback because the one just run may have started a
        // scene load or stopped the queue.
        while (!localEvents.empty() && !Held()) {
            auto f = std::move(localEvents.front());
            localEvents.pop_front();
            f();
        }
        uint64_t gen = generation;
        while (!inbox.empty() && !Held() && gen == generation) {
            // Taken out of the queue before it is handled: a handler may clear the inbox through
            // Open or Closed, which would destroy the message under its feet.
            auto e = std::move(inbox.front());
            inbox.pop_front();
            Handle(e);
            if (generation != gen) {
                // The connection was replaced while handling: what is left belonged to the old one, except
                // what a reopened connection queued itself.
                gen = generation;
            }
            // Lets the in-process server answer at once, so a request made in a callback and the
            // replies that follow from it can finish within the same Service call.
            if (offline) {
                offline->Run();
                Poll();
            }
        }
        // A second pass for callbacks queued while the inbox was handled, such as OnDisconnected
        // after a close, which would otherwise come a frame late.
        while (!localEvents.empty() && !Held()) {
            auto f = std::move(localEvents.front());
            localEvents.pop_front();
            f();
        }
    }

    // ---- local remote calls ------------------------------------------------------------------------
    void RunLocally(int viewId, std::string_view name, const Array& args) {
        if (!scene) return;
        net::RemoteCall c;
        c.viewId = viewId;
        c.name = std::string(name);
        c.args = args;
        c.sender = localActor;
        c.senderWasMaster = room && room->masterActor == localActor;
        c.serverTime = self.ServerTimestamp();
        c.local = true;
        scene->OnRemoteCall(c);
    }
};

// ---------------------------------------------------------------------------------------------------

Client::Client(ClientConfig config) : impl_(std::make_unique<Impl>(*this, config)) {}
Client::~Client() {
    if (impl_->conn) impl_->conn->Close();
}

void Client::AddListener(Listener* l) {
    // Adding a listener twice has no effect, so one RemoveListener is enough and no event is
    // delivered to it twice.
    if (l && std::find(impl_->listeners.begin(), impl_->listeners.end(), l) == impl_->listeners.end())
        impl_->listeners.push_back(l);
}
void Client::RemoveListener(Listener* l) {
    std::erase(impl_->listeners, l);
}
void Client::SetSceneListener(SceneListener* l) {
    impl_->scene = l;
}

void Client::Service() {
    impl_->Service();
}

// Starts a connect and returns at once; true means that the attempt has begun, and its outcome
// comes through the listeners. It refuses in offline mode, with an empty server or in any state
// but Disconnected.
bool Client::ConnectUsingSettings(const ConnectSettings& s) {
    auto& I = *impl_;
    if (I.offline || I.state != ClientState::Disconnected || s.server.empty()) return false;
    I.settings = s;
    I.haveSettings = true;
    I.viaNameServer = s.useNameServer;
    I.triedFallback = false;
    I.rejoinAfterAuth = false;
    I.masterUrl.clear();
    I.Open(WithScheme(s.server, s.protocol));
    return true;
}

// Goes straight to the room service that last worked, and through the configured server, with its
// name server step if set, when none is known. The plain fallback is not tried again: a remembered
// address already has the scheme that worked.
bool Client::Reconnect() {
    auto& I = *impl_;
    if (I.offline || I.state != ClientState::Disconnected || !I.haveSettings) return false;
    I.viaNameServer = I.masterUrl.empty() && I.settings.useNameServer;
    I.triedFallback = true;
    I.rejoinAfterAuth = false;
    I.Open(I.masterUrl.empty() ? WithScheme(I.settings.server, I.settings.protocol) : I.masterUrl);
    return true;
}

// Needs an address that worked and a token from an earlier join. The rejoin itself waits in
// rejoinAfterAuth until OnWelcome, as the server has to know the player first.
bool Client::ReconnectAndRejoin() {
    auto& I = *impl_;
    if (I.offline || I.state != ClientState::Disconnected || !I.haveSettings || I.masterUrl.empty() ||
        I.lastRoomName.empty() || I.rejoinToken.empty())
        return false;
    I.viaNameServer = false;
    I.triedFallback = true;
    I.Open(I.masterUrl);
    I.rejoinAfterAuth = true;
    return true;
}

void Client::Disconnect() {
    auto& I = *impl_;
    if (I.offline) {
        SetOfflineMode(false);
        return;
    }
    if (!I.conn) return;
    I.Closed(DisconnectCause::ClientDisconnect, "");
}

void Client::SetKeepAliveInBackground(double seconds) {
    impl_->keepAlive = std::max(0.0, seconds);
}
void Client::SetDisconnectTimeoutMs(int ms) {
    // At least one millisecond, stored in seconds: 0 or a negative value becomes 0.001 and 5000
    // becomes 5.
    impl_->disconnectTimeout = std::max(1, ms) / 1000.0;
}

// Switches between the real service and an in-process one. Going offline is ready at once, with no
// Connecting or Authenticating, though OnConnectedToMaster still comes from the next undisturbed
// Service call. Asking for the mode already in use does nothing.
void Client::SetOfflineMode(bool on) {
    auto& I = *impl_;
    if (on == (I.offline != nullptr)) return;
    if (on) {
        // Queues OnDisconnected ahead of the OnConnectedToMaster added below, so the game sees the
        // old session end before the offline one starts.
        if (I.conn) I.Closed(DisconnectCause::ClientDisconnect, "offline mode");
        InProcNetwork::Options opt;
        opt.service.playerTtl = 0;
        opt.service.emptyRoomTtl = 0;
        opt.service.logRooms = false;
        opt.service.ratePerSecond = 1e9;
        opt.service.rateBurst = 1e9;
        I.offline = std::make_unique<InProcNetwork>(*I.clock, opt);
        auto& device = I.offline->AddDevice();
        ++I.generation;
        I.inbox.clear();
        I.conn = device.Open(InProcNetwork::kUrl, {});
        I.opened = true;
        I.viaNameServer = false;
        I.Send(msg::Auth{proto::kVersion, I.settings.userId.empty() ? "offline" : I.settings.userId,
                         I.settings.nickname});
        I.state = ClientState::ConnectedToMaster;
        I.localEvents.push_back([&I] { I.Emit([](Listener& l) { l.OnConnectedToMaster(); }); });
    } else {
        // Noted before ResetRoom clears it. Ending offline mode reports OnLeftRoom if there was a
        // room and no OnDisconnected, as no server was lost.
        bool wasInRoom = I.room.has_value();
        if (I.conn) I.conn->Close();
        I.conn.reset();
        ++I.generation;
        I.inbox.clear();
        I.offline.reset();
        I.ResetRoom();
        I.state = ClientState::Disconnected;
        if (wasInRoom) I.localEvents.push_back([&I] { I.Emit([](Listener& l) { l.OnLeftRoom(); }); });
    }
}
bool Client::OfflineMode() const {
    return impl_->offline != nullptr;
}

bool Client::JoinLobby() {
    auto& I = *impl_;
    if (I.state != ClientState::ConnectedToMaster) return false;
    I.stateBeforeJoin = I.state;
    I.state = ClientState::JoiningLobby;
    I.Send(msg::JoinLobby{});
    return true;
}

bool Client::LeaveLobby() {
    auto& I = *impl_;
    if (I.state != ClientState::InLobby) return false;
    I.Send(msg::LeaveLobby{});
    return true;
}

const std::map<std::string, RoomInfo>& Client::RoomList() const {
    return impl_->roomList;
}

// Sends the options as a table and moves to Joining, which blocks a second request until the
// answer. False means that nothing was sent; a refusal by the service comes later as
// OnCreateRoomFailed.
bool Client::CreateRoom(const std::string& name, const RoomOptions& o) {
    auto& I = *impl_;
    if (I.state != ClientState::ConnectedToMaster && I.state != ClientState::InLobby) return false;
    Table opts;
    opts["max"] = o.maxPlayers;
    opts["visible"] = o.isVisible;
    opts["open"] = o.isOpen;
    // The password goes in its own field, never among the properties.
    Properties props = o.customProperties;
    std::string password = o.password;
    // A password may also come as the custom property "pwd". It is used when the password option
    // is empty, and the property is removed either way so that it does not show up among the
    // room's properties.
    if (auto it = props.find(kPasswordKey); it != props.end()) {
        if (auto* p = it->second.As<std::string>(); p && password.empty()) password = *p;
        props.erase(it);
    }
    opts["props"] = std::move(props);
    if (!password.empty()) opts["password"] = password;
    Array keys;
    for (auto& k : o.lobbyProperties)
        if (k != kPasswordKey) keys.push_back(k);
    opts["lobbyKeys"] = keys;
    // Left out of the table when not set, so an unset time can be told apart from an explicit 0.
    if (o.playerTtlMs) opts["playerTtl"] = *o.playerTtlMs;
    if (o.emptyRoomTtlMs) opts["emptyTtl"] = *o.emptyRoomTtlMs;
    I.stateBeforeJoin = I.state;
    I.state = ClientState::Joining;
    I.pending = Impl::Pending::Create;
    I.SendRequest({proto::CreateRoom, name, std::move(opts), std::nullopt, std::nullopt, 0, {}});
    return true;
}

bool Client::JoinRoom(const std::string& name, const std::string& password) {
    auto& I = *impl_;
    if (I.state != ClientState::ConnectedToMaster && I.state != ClientState::InLobby) return false;
    I.stateBeforeJoin = I.state;
    I.state = ClientState::Joining;
    I.pending = Impl::Pending::Join;
    I.SendRequest({proto::JoinRoom,
                   name,
                   {},
                   password.empty() ? std::nullopt : std::optional(password),
                   std::nullopt,
                   0,
                   {}});
    return true;
}

bool Client::RejoinRoom() {
    auto& I = *impl_;
    if ((I.state != ClientState::ConnectedToMaster && I.state != ClientState::InLobby) ||
        I.lastRoomName.empty() || I.rejoinToken.empty())
        return false;
    I.SendRejoin();
    return true;
}

// True means the request went out; the room stays readable in the Leaving state until OnLeft
// clears it.
bool Client::LeaveRoom(bool becomeInactive) {
    auto& I = *impl_;
    if (I.state != ClientState::InRoom) return false;
    I.state = ClientState::Leaving;
    // Leaving for good gives up the place, so the token is dropped, and RejoinRoom and
    // ReconnectAndRejoin then return false. Leaving as inactive keeps it.
    if (!becomeInactive) I.rejoinToken.clear();
    I.Send(msg::LeaveRoom{becomeInactive});
    return true;
}

// Sends the change and leaves the local copy as it is; that is updated when PropsChanged comes
// back. Reading a property right after this call still gives the old value. A non-empty expected
// table is sent along as a condition.
bool Client::SetRoomProperties(const Properties& changes, const Properties& expected) {
    auto& I = *impl_;
    if (!InRoom() || changes.empty()) return false;
    I.Send(msg::SetProps{0, &changes, expected.empty() ? nullptr : &expected});
    return true;
}

bool Client::SetPlayerProperties(int actor, const Properties& changes, const Properties& expected) {
    auto& I = *impl_;
    if (!InRoom() || changes.empty() || !FindPlayer(actor)) return false;
    I.Send(msg::SetProps{actor, &changes, expected.empty() ? nullptr : &expected});
    return true;
}

bool Client::SetMasterClient(int actor) {
    auto& I = *impl_;
    const Player* p = FindPlayer(actor);
    if (!InRoom() || !p || p->inactive) return false;
    I.Send(msg::SetMaster{actor});
    return true;
}

void Client::SetAutomaticallySyncScene(bool on) {
    impl_->autoSync = on;
}
bool Client::AutomaticallySyncScene() const {
    return impl_->autoSync;
}

// The load on this peer does not depend on being master or on the sync setting. Those decide only
// whether the scene is also written to the room, from where the others and later joiners take it.
void Client::LoadScene(const std::string& scene) {
    auto& I = *impl_;
    if (InRoom() && IsMasterClient() && I.autoSync) SetRoomProperties({{kScenePropertyKey, scene}});
    I.localEvents.push_back([&I, scene] { I.Emit([&](Listener& l) { l.OnLoadScene(scene); }); });
}

std::string Client::RoomScene() const {
    std::string s;
    if (impl_->room) TryGet(impl_->room->props, kScenePropertyKey, s);
    return s;
}

void Client::SetMessageQueueRunning(bool on) {
    impl_->queueRunning = on;
}
bool Client::IsMessageQueueRunning() const {
    return impl_->queueRunning;
}
void Client::SetSceneLoading(bool loading) {
    impl_->sceneLoading = loading;
}
bool Client::SceneLoading() const {
    return impl_->sceneLoading;
}

// Calls of this name are sent with the latest flag from now on; calls already sent are not
// affected.
void Client::MarkLatestOnly(const std::string& rpcName) {
    impl_->latestOnly.insert(rpcName);
}

// Decides where a call runs: here, over the network or both. A call for this peer alone, to itself
// or to the master when it is the master, skips the network; the ToAll targets run here at once
// and are sent for the others. It returns false outside a room, for an id below 1 or an empty
// name.
bool Client::RemoteCall(int viewId, std::string_view name, Target target, Array args, int targetActor) {
    auto& I = *impl_;
    if (!InRoom() || viewId <= 0 || name.empty()) return false;
    const int me = I.localActor;
    const bool master = IsMasterClient();
    bool local = false, send = true;
    switch (target) {
        case Target::ToAll:
        case Target::ToAllBuffered:
            local = true;
            break;
        case Target::ToMaster:
            if (master) local = true, send = false;
            break;
        case Target::ToPlayer:
            if (targetActor == me) local = true, send = false;
            break;
        default:
            break;
    }
    if (send) {
        bool latest = I.latestOnly.count(name) > 0;
        I.Send(msg::Rpc{viewId, name, static_cast<int>(target), targetActor, &args, latest});
    }
    if (local) I.RunLocally(viewId, name, args);
    return true;
}

// Picks a free view id, records the object as owned by this actor and announces it. The id is
// returned without waiting for the server, so the caller can use it at once; 0 means that no
// object was announced.
int Client::Instantiate(const std::string& templateName, ew::Vector3 position, ew::Quaternion rotation,
                        Scope scope, Array data, Ownership ownership) {
    auto& I = *impl_;
    if (!InRoom() || templateName.empty()) return 0;
    int viewId = 0;
    for (int tries = 0; tries < kViewIdsPerActor - 1; ++tries) {
        int n = I.nextViewN;
        // Runs from 1 to kViewIdsPerActor - 1 and starts over, leaving out 0. With 1000 ids per
        // actor, 998 is followed by 999, and 999 by 999 % 999 + 1 = 1.
        I.nextViewN = I.nextViewN % (kViewIdsPerActor - 1) + 1;
        // The actor number sets the block, so two peers cannot pick the same id without asking
        // each other: actor 2 starts at 2 * 1000 + 1 = 2001. Ids below 1000 stay free for scene
        // objects.
        int id = I.localActor * kViewIdsPerActor + n;
        if (!I.objects.count(id)) {
            viewId = id;
            break;
        }
    }
    // All ids of this actor are in use.
    if (viewId == 0) return 0;
    I.objects[viewId] = ObjectInfo{viewId, templateName, I.localActor, I.localActor, scope, ownership};
    I.Send(msg::Instantiate{viewId, templateName, position, rotation, &data, static_cast<int>(scope),
                            static_cast<int>(ownership)});
    return viewId;
}

bool Client::Destroy(int viewId) {
    auto& I = *impl_;
    if (!InRoom() || viewId <= 0) return false;
    // Removed here at once, so the id may be given out again. The scene listener is not called for
    // this; taking down the local object is up to the caller.
    I.objects.erase(viewId);
    I.Send(msg::Destroy{viewId});
    return true;
}

bool Client::TransferOwnership(int viewId, int newOwner) {
    auto& I = *impl_;
    if (!InRoom() || viewId <= 0) return false;
    // The room refuses a transfer from anyone but the object's controller or the master, of a fixed
    // object, of an object that is gone or to a player who is not active. Applied here, such a transfer
    // would leave this peer alone believing in the new owner; it is refused here instead.
    auto known = I.objects.find(viewId);
    // An unknown id below kViewIdsPerActor is let through, since scene objects are not listed
    // until their owner first changes. New owner 0 is allowed too and hands the object back to the
    // master's control.
    const char* refusal = nullptr;
    if (known == I.objects.end() && viewId >= kViewIdsPerActor)
        refusal = "no such object";
    else if (known != I.objects.end() && known->second.ownership == Ownership::Fixed)
        refusal = "its ownership is fixed";
    else if (const Player* p = FindPlayer(newOwner); newOwner != 0 && (!p || p->inactive))
        refusal = "the new owner is not an active player";
    else if (!IsMasterClient() && ControllerOf(viewId) != LocalActor())
        refusal = "only its controller or the master may hand it on";
    if (refusal) {
        NetWarning("[net] ownership of view " + std::to_string(viewId) + " not transferred to actor " +
                   std::to_string(newOwner) + ": " + refusal);
        return false;
    }
    auto& o = I.objects[viewId];
    if (o.viewId == 0) o.viewId = viewId, o.ownership = Ownership::Transferable;
    o.owner = newOwner;
    I.Send(msg::Transfer{viewId, newOwner});
    return true;
}

bool Client::SendObservedState(int viewId, Value data) {
    auto& I = *impl_;
    if (!InRoom() || viewId <= 0) return false;
    I.Send(msg::State{viewId, &data});
    return true;
}

std::optional<ObjectInfo> Client::Object(int viewId) const {
    auto it = impl_->objects.find(viewId);
    if (it == impl_->objects.end()) return std::nullopt;
    return it->second;
}

// Tells who runs an object now, which may differ from its owner. If the owner is 0, has left or is
// inactive, the master does; an owner who becomes active again controls it again with no transfer.
int Client::ControllerOf(int viewId) const {
    auto& I = *impl_;
    if (!I.room) return 0;
    auto it = I.objects.find(viewId);
    int owner = it == I.objects.end() ? 0 : it->second.owner;
    if (const Player* p = FindPlayer(owner); p && !p->inactive) return owner;
    return I.room->masterActor;
}

// Server time in milliseconds, cut to 32 bits so that it wraps: 3000000000 comes out as
// -1294967296. Compare two stamps by their difference, not by size. Offline, or before the first
// pong, it counts from the creation of this client instead.
int32_t Client::ServerTimestamp() const {
    auto& I = *impl_;
    double nowMs = I.Now() * 1000.0;
    if (I.offline || !I.haveOffset)
        return static_cast<int32_t>(
            static_cast<uint32_t>(static_cast<uint64_t>(std::max(0.0, (I.Now() - I.startTime) * 1000.0))));
    int64_t t = std::llround(nowMs + I.offsetMs);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
}
int Client::RoundTripTimeMs() const {
    return static_cast<int>(impl_->rttMs);
}

ClientState Client::State() const {
    return impl_->state;
}
bool Client::IsConnected() const {
    // Offline mode sets its connection directly, so a connection that is open or offline counts;
    // one still being opened does not.
    return impl_->conn != nullptr && (impl_->opened || impl_->offline);
}
bool Client::IsConnectedAndReady() const {
    return impl_->Ready();
}
bool Client::InLobby() const {
    return impl_->state == ClientState::InLobby;
}
bool Client::InRoom() const {
    return impl_->state == ClientState::InRoom && impl_->room.has_value();
}
bool Client::IsMasterClient() const {
    return InRoom() && impl_->room->masterActor == impl_->localActor;
}
int Client::LocalActor() const {
    // Still known while leaving, as the room is there until the server confirms; 0 in the other
    // states outside a room.
    return InRoom() || impl_->state == ClientState::Leaving ? impl_->localActor : 0;
}
const Player* Client::LocalPlayer() const {
    return FindPlayer(impl_->localActor);
}
const Player* Client::MasterClient() const {
    return impl_->room ? FindPlayer(impl_->room->masterActor) : nullptr;
}
const Player* Client::FindPlayer(int actor) const {
    return impl_->room ? impl_->room->Find(actor) : nullptr;
}
const std::vector<Player>& Client::PlayerList() const {
    // Lets the method return a reference even without a room. With one, the reference is into the
    // room state, so it does not outlive the room.
    static const std::vector<Player> none;
    return impl_->room ? impl_->room->players : none;
}
const RoomState* Client::CurrentRoom() const {
    return impl_->room ? &*impl_->room : nullptr;
}
const std::string& Client::UserId() const {
    return impl_->userId;
}
std::string Client::ServerAddress() const {
    // Empty without a connection; during a redirect or a fallback it is already the address being
    // opened.
    return impl_->conn ? impl_->url : std::string();
}
const Client::Stats& Client::stats() const {
    return impl_->stats;
}

}  // namespace net
