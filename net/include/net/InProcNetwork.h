#pragma once
// An in-process network: one room service and any number of client "devices", driven by a clock that
// the test (or offline mode) controls. Messages travel with an optional latency, jitter and loss; the
// order on one connection is kept. Nothing happens between calls to Run() (or Pump()).
#include <initializer_list>
#include <memory>
#include <string>

#include "net/Transport.h"
#include "net/room/RoomService.h"

namespace ew {
class Clock;
class VirtualClock;
}  // namespace ew

namespace net {

class Client;

class InProcNetwork {
  public:
    struct Options {
        double latency = 0;  // seconds, one way
        double jitter = 0;   // seconds, added at random (order still kept)
        double loss = 0;     // probability that one message is lost (0: reliable, as WebSocket)
        uint32_t seed = 1;
        room::ServiceConfig service;
    };
    static constexpr const char* kUrl = "inproc://rooms";

    // A client's network interface. Clients opened through one device can be cut off together.
    class Device : public Transport {
      public:
        std::unique_ptr<Connection> Open(const std::string& url, const TlsSettings& tls) override;
        // Offline: every connection breaks at once (both sides notice) and new ones fail.
        void SetOnline(bool online);
        bool online() const { return online_; }
        // Breaks the open connections, staying online.
        void Cut();
        // Messages in both directions vanish without the connections breaking (a dead route).
        void SetBlackhole(bool on) { blackhole_ = on; }
        bool blackhole() const { return blackhole_; }

      private:
        friend class InProcNetwork;
        explicit Device(InProcNetwork& n) : net_(n) {}
        InProcNetwork& net_;
        bool online_ = true;
        bool blackhole_ = false;
    };

    InProcNetwork(const ew::Clock& clock, Options options);
    explicit InProcNetwork(const ew::Clock& clock);
    ~InProcNetwork();
    InProcNetwork(const InProcNetwork&) = delete;
    InProcNetwork& operator=(const InProcNetwork&) = delete;

    Device& AddDevice();
    room::RoomService& service();

    // Changes the loss probability for messages sent from now on.
    void SetLoss(double loss);

    // Delivers every message due by the clock's time and runs the service's expiry.
    void Run();
    // Advances `clock` by `seconds` in steps of `step`; each step runs the network, then services each
    // client (Client::Service) in the order given.
    void Pump(ew::VirtualClock& clock, std::initializer_list<Client*> clients, double seconds,
              double step = 0.02);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
