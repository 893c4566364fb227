#pragma once
// Settings of a node that shares a directory (Redis) with other nodes. Without a directory address the
// server works alone.
#include <string>

namespace net {

struct ClusterOptions {
    std::string directory;  // redis://[[USER]:PASSWORD@]HOST:PORT[/DB] or rediss:// (TLS); empty: alone
    std::string password;   // directory password (overrides one in the address)
    std::string caFile, certFile, keyFile;  // directory TLS: CA bundle, client certificate and key
    bool tlsVerify = true;
    std::string advertise;              // ws[s]://HOST:PORT, how clients reach this node
    std::string prefix = "emberwood:";  // key prefix in the directory (several clusters may share one)
    double intervalSeconds = 0.25;      // heartbeat, entry and lobby refresh
    double ttlSeconds = 3.0;            // a node or room not renewed for this long leaves the directory
    double claimTtlSeconds = 6.0;       // a room name's claim, refreshed by its holder
    double tokenTtlSeconds = 15.0;      // a redirected client has this long to arrive
    // A new room stays on the node its creator reached unless another node is lighter by more than this
    // (load: players, and half a point per room).
    double createMargin = 4.0;
};

}  // namespace net
