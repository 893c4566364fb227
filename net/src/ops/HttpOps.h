#pragma once
// Plain HTTP answers beside the WebSocket upgrade on the server's port, for the tools operators run:
// "/healthz" (200 while the node accepts players, 503 otherwise) and "/metrics" in the Prometheus text
// format. Built from a snapshot of the server's figures, so the answer needs no lock on the rooms.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net::ops {

struct MetricsSnapshot {
    bool accepting = false;  // listening and below its connection bound
    int connections = 0;
    std::size_t rooms = 0, members = 0, sessions = 0;
    uint64_t messagesIn = 0;   // frames read from clients (one message or several back to back)
    uint64_t messagesOut = 0;  // messages written to clients
    uint64_t sendQueueCloses = 0;
    // Relay times: counts per bucket of `relayBucketSeconds`, the last bucket open-ended.
    std::vector<uint64_t> relayBuckets;
    double relayBucketSeconds = 0;
    // Refused requests and connections by cause ("too many connections", "room full", ...).
    std::vector<std::pair<std::string, uint64_t>> refusals;
};

struct HttpAnswer {
    int status = 404;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

// The answer to a request that is not a WebSocket upgrade. `target` is the request target as sent.
HttpAnswer Answer(std::string_view method, std::string_view target, const MetricsSnapshot& m);

// The Prometheus text exposition of `m`.
std::string RenderMetrics(const MetricsSnapshot& m);

}  // namespace net::ops
