#pragma once
// A peer's network interface: how its client reaches the room service, and a switch that takes the
// device off the network (connections break at once, new ones fail) and puts it back.
#include <memory>
#include <string>
#include <vector>

#include <net/InProcNetwork.h>
#include <net/Transport.h>

namespace sim {

class Link {
  public:
    virtual ~Link() = default;
    virtual net::Transport& transport() = 0;
    virtual void SetOnline(bool online) = 0;
    virtual bool online() const = 0;
};

// A device of the in-process network (also used, switched off for good, for the "offline" network).
class InProcLink final : public Link {
  public:
    explicit InProcLink(net::InProcNetwork::Device& device) : device_(device) {}
    net::Transport& transport() override { return device_; }
    void SetOnline(bool online) override { device_.SetOnline(online); }
    bool online() const override { return device_.online(); }

  private:
    net::InProcNetwork::Device& device_;
};

// Real sockets through a WebSocket transport, with a cable that can be pulled: while offline, open
// connections report "network lost" and new ones fail with "network unreachable".
class SocketLink final : public Link {
  public:
    explicit SocketLink(net::Transport& sockets) : sockets_(sockets), transport_(*this) {}
    net::Transport& transport() override { return transport_; }
    void SetOnline(bool online) override;
    bool online() const override { return online_; }

    struct Cable {
        bool cut = false;
        std::string reason;
    };

  private:
    class Switched final : public net::Transport {
      public:
        explicit Switched(SocketLink& link) : link_(link) {}
        std::unique_ptr<net::Connection> Open(const std::string& url, const net::TlsSettings& tls) override;

      private:
        SocketLink& link_;
    };
    net::Transport& sockets_;
    Switched transport_;
    bool online_ = true;
    std::vector<std::weak_ptr<Cable>> cables_;
};

}  // namespace sim
