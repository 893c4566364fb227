#pragma once
// The room service on WebSocket: one port serves the name server, the lobby and the rooms, for secure
// (wss, TLS) and, where the operator allows, plain (ws) connections; the first bytes tell them apart.
#include <cstdint>
#include <memory>
#include <string>

#include "net/ClusterOptions.h"
#include "net/room/RoomService.h"

namespace net {

enum class PlainPolicy { Never, Loopback, Anyone };

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port (see WsServer::port)
    int threads = 0;    // 0: one per hardware thread
    // New connections fill the threads in order, the next one taken as the load grows (few threads and
    // few hand-overs between them while the server is lightly loaded); false: the threads in turn.
    bool fillThreads = true;
    // The writes an I/O thread starts together go to the kernel in one entry (an io_uring) where the
    // system allows it; false, or where it does not: one system call each.
    bool sendRing = true;
    bool tls = true;  // offer wss
    // PEM files; when both are empty a self-signed certificate is made in dataDir on first start.
    std::string certFile, keyFile;
    std::string dataDir = ".";
    // OpenSSL cipher list of the TLS 1.2 suites offered; empty: the forward-secret AEAD suites of the
    // common intermediate profile (AES-GCM, ChaCha20-Poly1305). TLS 1.3 suites are all AEAD.
    std::string tlsCiphers;
    PlainPolicy plain = PlainPolicy::Loopback;
    std::size_t maxMessageBytes = 64 * 1024;
    std::size_t sendQueueBytes =
        2 * 1024 * 1024;  // per client; beyond it the client is too slow and is closed
    // All clients' queues together; beyond it, a client holding more than a sixteenth of its own bound
    // is too slow and is closed.
    std::size_t sendQueueTotalBytes = std::size_t{1} << 30;
    double idleTimeout = 20;     // seconds without traffic (pings included) before a client counts as gone
    int maxConnections = 50000;  // lowered at start to what the open-file limit allows (with a warning)
    int hashThreads = 2;         // threads for password key derivations, beside the I/O threads
    // Seconds between the log lines of figures (connections, rooms, message rates, relay times); 0: none.
    double statsInterval = 60;
    room::ServiceConfig service;
    ClusterOptions cluster;  // with a directory: a node of a cluster
};

class WsServer {
  public:
    explicit WsServer(ServerOptions options);
    ~WsServer();
    WsServer(const WsServer&) = delete;
    WsServer& operator=(const WsServer&) = delete;

    // Binds, prepares TLS and starts the threads. False with a reason on failure.
    bool Start(std::string* error = nullptr);
    void Stop();
    uint16_t port() const;
    // SHA-256 fingerprint of the certificate in use ("" without TLS).
    std::string Fingerprint() const;
    room::ServiceStats Stats() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
