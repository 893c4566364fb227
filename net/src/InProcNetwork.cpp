/*
 * Simulates the network between clients and a RoomService inside one process, driven by a supplied
 * clock. Each opened connection shares a Link with the endpoint given to the service; Send and
 * Deliver stamp packets with a due time and queue them there. Nothing arrives until Run is called:
 * it passes due packets to the service or turns them into events that the client collects with
 * Poll. Latency, jitter, loss, blackholes and cuts are applied on the way.
 */
#include "net/InProcNetwork.h"

#include <algorithm>
#include <deque>
#include <random>

#include <engine/Clock.h>

#include "net/Client.h"

namespace net {

namespace {

struct Packet {
    double due;
    std::string bytes;
};

struct Link;

// The back reference is weak because Link owns its endpoint; a strong one would form a cycle and
// keep both alive forever.
struct LinkEndpoint final : room::Endpoint {
    std::weak_ptr<Link> link;
    void Deliver(std::shared_ptr<const std::string> bytes) override;
    void Close(const std::string& cause) override;
    std::string Describe() const override { return "inproc"; }
};

struct Link {
    InProcNetwork::Impl* net = nullptr;
    InProcNetwork::Device* device = nullptr;
    std::deque<Packet> toServer, toClient;
    // Latest due time handed out in each direction; Due uses it to keep packets in order.
    double lastToServer = 0, lastToClient = 0;
    std::vector<ConnectionEvent> clientEvents;
    std::shared_ptr<LinkEndpoint> endpoint;
    room::RoomService::SessionPtr session;
    bool openedSent = false;
    double openedDue = 0;
    bool clientClosed = false;   // the client called Close
    bool serverClosing = false;  // the service asked to close (after queued messages)
    double serverCloseDue = 0;
    std::string serverCloseCause;
    bool broken = false;  // cut: both sides notice at once
    bool done = false;    // the service has been told; nothing more happens
};

}  // namespace

struct InProcNetwork::Impl {
    const ew::Clock& clock;
    Options opt;
    room::RoomService service;
    std::mt19937 rng;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::shared_ptr<Link>> links;

    Impl(const ew::Clock& c, Options o) : clock(c), opt(o), service(o.service, c), rng(o.seed) {}

    // Jitter must not reorder packets, so a due time is never earlier than the previous one in
    // that direction. With latency 0.05 and jitter 0.02, a packet sent at 1.00 that draws 0.01
    // would be due at 1.06; if the one before is due at 1.065, it gets 1.065 too.
    double Due(double& last) {
        double d = clock.Now() + opt.latency;
        if (opt.jitter > 0) d += std::uniform_real_distribution<double>(0, opt.jitter)(rng);
        d = std::max(d, last);
        last = d;
        return d;
    }
    bool Lost() { return opt.loss > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < opt.loss; }

    // Unlike an orderly close, this discards packets in flight. `done` is set before OnClosed, so
    // calls the service makes back into the endpoint return early and a second Break does nothing.
    void Break(Link& l, const std::string& why) {
        if (l.done) return;
        l.broken = true;
        if (!l.clientClosed) l.clientEvents.push_back({ConnectionEvent::Closed, why, false});
        l.toServer.clear();
        l.toClient.clear();
        l.done = true;
        service.OnClosed(l.session);
    }

    void Run() {
        double now = clock.Now();
        // Links may be added while running (a client reconnecting inside Service is not possible here,
        // but keep iteration safe anyway).
        for (std::size_t i = 0; i < links.size(); ++i) {
            // The copied pointer keeps the link alive and the reference valid even if `links`
            // reallocates during a service call.
            auto l = links[i];
            if (l->done) continue;
            if (!l->openedSent && l->openedDue <= now) {
                l->openedSent = true;
                if (!l->clientClosed) l->clientEvents.push_back({ConnectionEvent::Opened, {}});
            }
            while (!l->toServer.empty() && l->toServer.front().due <= now && !l->done) {
                // The packet is taken off the queue before the service sees it, since handling it
                // may change the link.
                auto p = std::move(l->toServer.front());
                l->toServer.pop_front();
                service.OnMessage(l->session, p.bytes);
            }
            // Packets for a client that has closed are still drained, because a server close waits
            // for this queue to empty.
            while (!l->toClient.empty() && l->toClient.front().due <= now) {
                auto p = std::move(l->toClient.front());
                l->toClient.pop_front();
                if (!l->clientClosed)
                    l->clientEvents.push_back({ConnectionEvent::Message, std::move(p.bytes)});
            }
            if (l->serverClosing && !l->done && l->toClient.empty() && l->serverCloseDue <= now) {
                if (!l->clientClosed)
                    l->clientEvents.push_back({ConnectionEvent::Closed, l->serverCloseCause, true});
                l->done = true;
                service.OnClosed(l->session);
            }
            // A client's close reaches the service only after everything it sent earlier has been
            // delivered.
            if (l->clientClosed && !l->done && l->toServer.empty()) {
                l->done = true;
                service.OnClosed(l->session);
            }
        }
        // A finished link stays listed until its events are polled; a client's Close clears them,
        // so such a link goes at once.
        std::erase_if(links,
                      [](const std::shared_ptr<Link>& l) { return l->done && l->clientEvents.empty(); });
        service.Tick();
    }
};

void LinkEndpoint::Deliver(std::shared_ptr<const std::string> bytes) {
    auto l = link.lock();
    if (!l || l->done || l->serverClosing) return;
    if (l->device->blackhole() || l->net->Lost()) return;
    l->toClient.push_back({l->net->Due(l->lastToClient), *bytes});
}

// Only the first call counts. The close takes its due time from the same sequence as the messages,
// so it cannot overtake them.
void LinkEndpoint::Close(const std::string& cause) {
    auto l = link.lock();
    if (!l || l->done || l->serverClosing) return;
    l->serverClosing = true;
    l->serverCloseCause = cause;
    l->serverCloseDue = l->net->Due(l->lastToClient);
}

namespace {

class InProcConnection final : public Connection {
  public:
    explicit InProcConnection(std::shared_ptr<Link> l) : link_(std::move(l)) {}
    ~InProcConnection() override { Close(); }
    void Send(std::string bytes) override {
        if (!link_ || link_->clientClosed || link_->done || link_->broken) return;
        if (link_->device->blackhole() || link_->net->Lost()) return;
        link_->toServer.push_back({link_->net->Due(link_->lastToServer), std::move(bytes)});
    }
    void Close() override {
        if (!link_) return;
        link_->clientClosed = true;
        link_->clientEvents.clear();
    }
    void Poll(std::vector<ConnectionEvent>& out) override {
        if (!link_) return;
        for (auto& e : link_->clientEvents) out.push_back(std::move(e));
        link_->clientEvents.clear();
    }

  private:
    std::shared_ptr<Link> link_;
};

// Reports the failure as a Closed event on the first Poll, once, and not at all if closed before
// that.
class FailedConnection final : public Connection {
  public:
    void Send(std::string) override {}
    void Close() override { closed_ = true; }
    void Poll(std::vector<ConnectionEvent>& out) override {
        if (!reported_ && !closed_) out.push_back({ConnectionEvent::Closed, "network unreachable", false});
        reported_ = true;
    }

  private:
    bool reported_ = false, closed_ = false;
};

}  // namespace

std::unique_ptr<Connection> InProcNetwork::Device::Open(const std::string& url, const TlsSettings&) {
    if (!online_ || url != kUrl) return std::make_unique<FailedConnection>();
    auto& I = *net_.impl_;
    auto l = std::make_shared<Link>();
    l->net = &I;
    l->device = this;
    l->endpoint = std::make_shared<LinkEndpoint>();
    // The link must be set before Attach, as the endpoint ignores calls without it.
    l->endpoint->link = l;
    l->session = I.service.Attach(l->endpoint);
    l->openedDue = I.Due(l->lastToClient);
    // Messages sent before the connection opens are accepted, but become due no earlier than the
    // opening.
    l->lastToServer = l->openedDue;
    I.links.push_back(l);
    return std::make_unique<InProcConnection>(l);
}

void InProcNetwork::Device::Cut() {
    for (auto& l : net_.impl_->links)
        if (l->device == this) net_.impl_->Break(*l, "connection lost");
}

void InProcNetwork::Device::SetOnline(bool online) {
    online_ = online;
    if (!online) Cut();
}

InProcNetwork::InProcNetwork(const ew::Clock& clock, Options options)
    : impl_(std::make_unique<Impl>(clock, std::move(options))) {}
InProcNetwork::InProcNetwork(const ew::Clock& clock) : InProcNetwork(clock, Options{}) {}
InProcNetwork::~InProcNetwork() = default;

InProcNetwork::Device& InProcNetwork::AddDevice() {
    // Devices are held by pointer, so returned references survive growth of the vector.
    impl_->devices.push_back(std::unique_ptr<Device>(new Device(*this)));
    return *impl_->devices.back();
}

room::RoomService& InProcNetwork::service() {
    return impl_->service;
}

void InProcNetwork::Run() {
    impl_->Run();
}
void InProcNetwork::SetLoss(double loss) {
    impl_->opt.loss = std::clamp(loss, 0.0, 1.0);
}

// Runs before and after servicing the clients, so what they send with no delay arrives in the same
// round. For 0.1 seconds in steps of 0.04, rounds fall at 0, 0.04, 0.08 and 0.1, the last step
// being shortened. Zero seconds still gives one round; otherwise `step` must be positive or the
// loop never ends.
void InProcNetwork::Pump(ew::VirtualClock& clock, std::initializer_list<Client*> clients, double seconds,
                         double step) {
    double end = clock.Now() + seconds;
    do {
        Run();
        for (auto* c : clients) c->Service();
        Run();
        if (clock.Now() >= end) break;
        clock.Advance(std::min(step, end - clock.Now()));
    } while (true);
}

}  // namespace net
