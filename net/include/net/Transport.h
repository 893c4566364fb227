#pragma once
// The client's side of a connection to the room service, whatever carries it: WebSocket (ws, wss),
// the in-process test network, or the offline loopback. Connections are polled from the client's
// thread; transports with threads of their own queue what they receive until then.
#include <memory>
#include <string>
#include <vector>

namespace net {

struct ConnectionEvent {
    enum Kind { Opened, Message, Closed } kind;
    std::string data;           // the message bytes, or the reason for Closed
    bool remoteClosed = false;  // Closed: the server closed it (as opposed to a broken connection)
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual void Send(std::string bytes) = 0;
    // Closes from this side; Poll gives no events after it.
    virtual void Close() = 0;
    // Moves the events received so far into `out` (appends).
    virtual void Poll(std::vector<ConnectionEvent>& out) = 0;
};

// How the TLS peer is checked. With a pinned fingerprint only a certificate with that SHA-256 digest is
// accepted (self-signed servers); else the CA file, else the system's trust store, with host name check.
struct TlsSettings {
    std::string pinnedSha256;  // hex, colons allowed
    std::string caFile;
};

class Transport {
  public:
    virtual ~Transport() = default;
    // Starts opening a connection to `url` (ws://host:port, wss://host:port, or the transport's own
    // scheme). Never null: failures arrive as a Closed event.
    virtual std::unique_ptr<Connection> Open(const std::string& url, const TlsSettings& tls) = 0;
};

// The WebSocket transport shared by all clients of the process (one I/O thread), created on first use.
Transport& DefaultWebSocketTransport();
// A WebSocket transport with its own I/O threads (load generators). With `spin` the threads never sleep
// waiting for the network: they look for ready work again and again, yielding the core in between. A
// measuring mode: a peer that writes to them then never pays for waking them.
std::unique_ptr<Transport> MakeWebSocketTransport(int threads, bool spin = false);

}  // namespace net
