#pragma once
// The cluster's shared directory in Redis. It holds only what other nodes must find:
//   <prefix>node:<id>    a live node: address and load (refreshed by its heartbeat, expires without it)
//   <prefix>room:<name>  a room's lobby entry and the node holding it (expires unless its node renews it);
//                        a hidden room's is marked so, so it is found by its name but never listed
//   <prefix>claim:<name> the claim of a room name (SET NX; the holder refreshes its expiry)
//   <prefix>token:<hex>  a one-use redirect token for one client and one room on one node
// Room state and passwords never go there. Values are MessagePack. One caller at a time (it owns one
// connection); the node's directory thread is that caller.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cluster/Redis.h"
#include "net/Value.h"

namespace net::cluster {

struct NodeInfo {
    std::string id;       // unique per process run
    std::string address;  // what clients connect to: ws[s]://HOST:PORT
    int64_t rooms = 0, players = 0, connections = 0;
    double messagesPerSecond = 0;
    // How loaded the node is, for picking where a room goes: players first, then rooms.
    double Load() const { return static_cast<double>(players) + 0.5 * static_cast<double>(rooms); }
};

struct RoomEntry {
    std::string name;
    std::string node;  // node id
    // The lobby entry as the node's own lobby sends it: [name, count, max, removed, open, props].
    Value entry;
    // Not in any lobby, only found by its name (the entry then shows no properties).
    bool hidden = false;
};

struct RedirectGrant {
    std::string userId, room, node;
};

class Directory {
  public:
    explicit Directory(RedisEndpoint endpoint, std::string prefix = "emberwood:");

    bool Connect(std::string* error);
    // Every call reconnects once when the connection had broken; false when the directory is out of
    // reach (the node then plays on alone with what it has).
    bool Heartbeat(const NodeInfo& node, double ttlSeconds);
    bool RemoveNode(const std::string& id);
    std::vector<NodeInfo> Nodes();

    bool PublishRoom(const RoomEntry& room, double ttlSeconds);
    // Many at once, in one round trip.
    bool PublishRooms(const std::vector<RoomEntry>& rooms, double ttlSeconds);
    bool RemoveRoom(const std::string& name, const std::string& node);
    std::vector<RoomEntry> Rooms();
    // The node holding the room of that name, hidden or not; nullopt when none does.
    std::optional<std::string> RoomNode(const std::string& name);

    // True when this node now holds the name; false when another does (or the directory is away).
    bool ClaimName(const std::string& name, const std::string& node, double ttlSeconds);
    // Renews the claim while this node holds it; false when it does not.
    bool RefreshClaim(const std::string& name, const std::string& node, double ttlSeconds);
    // RefreshClaim for many names, in one round trip.
    void RefreshClaims(const std::vector<std::string>& names, const std::string& node, double ttlSeconds);
    void ReleaseClaim(const std::string& name, const std::string& node);
    std::optional<std::string> ClaimHolder(const std::string& name);

    // A fresh random token for `grant`, valid for `ttlSeconds`; nullopt when the directory is away.
    std::optional<std::string> IssueToken(const RedirectGrant& grant, double ttlSeconds);
    // True once for a token issued for exactly this client, room and node within its lifetime.
    bool RedeemToken(const std::string& token, const RedirectGrant& expected);

    const std::string& lastError() const { return error_; }

  private:
    std::optional<RedisReply> Run(const std::vector<std::string>& args);
    // Pipelined; reconnects once as Run does.
    std::optional<std::vector<RedisReply>> RunAll(const std::vector<std::vector<std::string>>& commands);
    std::vector<std::string> ScanKeys(const std::string& pattern);
    std::vector<std::string> ScanValues(const std::string& pattern);
    RedisConnection conn_;
    std::string prefix_;
    std::string error_;
};

}  // namespace net::cluster
