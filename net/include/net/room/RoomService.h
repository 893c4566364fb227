#pragma once
// The room service: name server answers, lobby, rooms and their rules. One implementation serves the
// dedicated server (many threads), offline mode and the in-process test network (one thread).
//
// Transports hand it connections as Endpoints and feed it each received message. It never trusts what
// it is fed: every message is decoded with limits, checked field by field and against what the sender
// may do; bad input is refused with a logged reason, floods are limited per connection and repeated
// offences close the connection.
//
// Threading: any thread may call in, but the calls for one connection must not overlap (a transport
// reads one connection at a time). Each room has its own lock, so a room is never touched by two
// threads at once; the lobby's directory has another. Delivery to an Endpoint happens under the room's
// lock and must not block or call back in.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ew {
class Clock;
}

namespace net {
class Value;
}

namespace net::room {

// One connection as the service sees it.
class Endpoint {
  public:
    virtual ~Endpoint() = default;
    // Queue one encoded message for the peer. Must not block.
    virtual void Deliver(std::shared_ptr<const std::string> bytes) = 0;
    // Close the connection (after the messages already queued). The transport later reports the close
    // through RoomService::OnClosed.
    virtual void Close(const std::string& cause) = 0;
    // For log lines: the peer's address.
    virtual std::string Describe() const { return "peer"; }
    // Runs `fn` where this connection's messages are handled (its strand), after what is running there
    // now; the service continues work that ran elsewhere (a key derivation) this way.
    virtual void Post(std::function<void()> fn) { fn(); }
};

// The service's limits, in one place.
//
// What a room may publish to the lobby (its lobby-visible properties, in every member's room list):
// `maxLobbyKeys` keys, each value at most `maxLobbyValueBytes` encoded, all of them together at most
// `maxLobbyBytes`. A room list message holds at most `kRoomListChunk` entries and `maxListMessageBytes`;
// the list a client gets on entering the lobby is at most `maxLobbyListBytes` (rooms past it are left
// out and a warning is logged), so it always fits the client's send queue.
//
// What a room may hold, so that it can always be delivered to a joiner: `maxPropertyKeys` keys per
// table, room properties at most `maxRoomPropsBytes` encoded, each player's at most
// `maxPlayerPropsBytes`, property values nested at most `maxValueDepth` deep; `maxCacheEntries` cached
// events of at most `maxCacheBytes`. The join answer is then at most JoinAnswerBound() (below what a
// client decodes in one message), and the answer and the replay together at most `maxJoinBytes` (what a
// connection's send queue takes). A change or call that would go past a limit is refused with
// "limit reached" and leaves the room as it was. Should a room still be too large to deliver (limits
// set inconsistently), the joiner is refused with "room too large to deliver" instead of a join it could
// not take. Consistent() brings a configuration in line and says what it changed; the server applies it
// at start (the defaults are in line already).
//
// Work a client can ask for: `ratePerSecond` / `rateBurst` messages per connection; key derivations
// (a password set, a room created with one, a password tried) `passwordBurst` / `passwordsPerSecond` per
// connection and `hashBurst` / `hashesPerSecond` for the whole service, run through `runHash` (off the
// I/O threads on the server); `maxRoomsPerConnection` live rooms created by one connection.
struct ServiceConfig {
    double playerTtl = 60.0;     // seconds a dropped player stays inactive (rooms may ask for less)
    double emptyRoomTtl = 10.0;  // seconds a room without members lives on (rooms may ask for less)
    int maxPlayersPerRoom = 16;  // cap on a room's maximum players
    int maxRooms = 100000;
    int maxRoomsPerConnection = 8;            // rooms created by one connection and still open
    std::size_t maxCacheEntries = 4096;       // buffered calls, instantiations, ... per room
    std::size_t maxCacheBytes = 1024 * 1024;  // and their encoded size
    std::size_t maxObjectsPerRoom = 4096;
    std::size_t maxPropertyKeys = 256;            // per table
    std::size_t maxRoomPropsBytes = 160 * 1024;   // a room's properties, encoded
    std::size_t maxPlayerPropsBytes = 16 * 1024;  // one player's properties, encoded
    std::size_t maxValueDepth = 6;                // nesting of one property value
    std::size_t maxLobbyKeys = 16;                // lobby-visible properties of a room
    std::size_t maxLobbyValueBytes = 256;         // one of them, encoded
    std::size_t maxLobbyBytes = 2048;             // all of them, encoded
    std::size_t maxListMessageBytes = 64 * 1024;  // one room list message
    std::size_t maxLobbyListBytes = 1024 * 1024;  // the whole list sent on entering the lobby
    std::size_t maxJoinBytes = 1536 * 1024;       // a join answer and its replay together
    double ratePerSecond = 400;                   // messages per connection
    double rateBurst = 800;
    int offencesBeforeClose = 50;  // refused messages (malformed, not allowed, over the rate) per connection
    double passwordBurst = 5;      // key derivations per connection: a burst for typing mistakes,
    double passwordsPerSecond = 0.5;  // then one every two seconds
    double hashBurst = 64;            // key derivations of the whole service
    double hashesPerSecond = 100;
    // Runs one key derivation job; empty: at once on the calling thread (offline mode, tests). The job
    // hands its result back through the session's Endpoint::Post.
    std::function<void(std::function<void()>)> runHash;
    // Region -> address given out by the name server; region "eu" answers "" (this same connection)
    // unless configured.
    std::map<std::string, std::string> regions;
    uint32_t serverTimeStart = 0;  // server time (ms) at clock time 0; tests use it to cross the wrap
    bool logRooms = true;          // one line per room created / closed

    // Hooks for a node of a cluster (all empty when the service works alone). They must not call back
    // into the service.
    // Each change of a local room's lobby entry ([name, count, max, removed, open, props]), the
    // removal included; called under the lobby lock, so it must only hand the entry on.
    std::function<void(const std::string& name, const Value& entry)> onLobbyEntry;
    // Before a room is made: false when the name is held elsewhere (the create fails "room exists").
    std::function<bool(const std::string& name)> claimName;
    // A local room closed (its name may go).
    std::function<void(const std::string& name)> onRoomClosed;
    struct Redirect {
        std::string address;  // ws[s]://HOST:PORT of the node to go to
        std::string token;    // what the client shows there
    };
    // A create or join that belongs to another node (the room is held there; a new room goes to a
    // less loaded node): where to send the client, with a token issued for it. nullopt: handle here.
    std::function<std::optional<Redirect>(const std::string& userId, const std::string& room, bool create)>
        redirect;
    // A redirected client's token: true once when it was issued for this client and room to this node.
    std::function<bool(const std::string& userId, const std::string& room, const std::string& token)>
        redeemRedirect;
    // Room list entries per message at most.
    static constexpr std::size_t kRoomListChunk = 200;
    // The largest join answer these limits allow (room and player properties, names, tokens).
    std::size_t JoinAnswerBound() const;
    // Brings the limits in line with each other and with `sendQueueBytes`, what one connection can have
    // queued (0: unknown); returns a line for each change.
    std::vector<std::string> Consistent(std::size_t sendQueueBytes);
};

struct ServiceStats {
    std::size_t sessions = 0;
    std::size_t rooms = 0;
    std::size_t members = 0;
    std::size_t cacheEntries = 0;
    std::size_t cacheBytes = 0;
};

class RoomService {
  public:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    RoomService(ServiceConfig config, const ew::Clock& clock);
    ~RoomService();
    RoomService(const RoomService&) = delete;
    RoomService& operator=(const RoomService&) = delete;

    SessionPtr Attach(std::shared_ptr<Endpoint> endpoint);
    // `bytes` is one frame: one message or several back to back.
    void OnMessage(const SessionPtr& session, std::string_view bytes);
    void OnClosed(const SessionPtr& session);
    // Expires inactive players and empty rooms. Call a few times a second.
    void Tick();

    int32_t ServerTime() const;
    ServiceStats Stats() const;
    // The lobby entries of rooms other nodes hold, all of them each time: lobby members hear what
    // changed, and rooms gone from the list leave their lobby.
    void ShowRemoteRooms(const std::vector<std::pair<std::string, Value>>& entries);
    // Refused requests and failed joins so far, by error code (codes never refused are left out).
    std::vector<std::pair<int, uint64_t>> Refusals() const;
    const ServiceConfig& config() const;

  private:
    void HandleOne(const SessionPtr& session, const net::Value& msg);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Salted password hashes (PBKDF2-HMAC-SHA256).
struct PasswordHash {
    std::string salt;
    std::string hash;
    static PasswordHash Make(std::string_view password);
    bool Matches(std::string_view password) const;
};

}  // namespace net::room
