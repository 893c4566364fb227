/*
 * Puts a switch between a client and its real sockets, so that a device can drop off the network
 * on command. Going offline marks the shared cable of each live connection, and the connection
 * acts on the mark at its next Poll. Opening while offline yields a connection that is already
 * cut, so both cases reach the caller as a Closed event.
 */
#include "Link.h"

#include <algorithm>

namespace sim {

namespace {

// A connection whose cable may be cut: the inner connection is closed and one Closed event reports it.
class CutConnection final : public net::Connection {
  public:
    CutConnection(std::unique_ptr<net::Connection> inner, std::shared_ptr<SocketLink::Cable> cable)
        : inner_(std::move(inner)), cable_(std::move(cable)) {}
    ~CutConnection() override {
        if (inner_) inner_->Close();
    }
    void Send(std::string bytes) override {
        if (!closed_ && !cable_->cut && inner_) inner_->Send(std::move(bytes));
    }
    void Close() override {
        closed_ = true;
        if (inner_) inner_->Close();
    }
    void Poll(std::vector<net::ConnectionEvent>& out) override {
        if (closed_) return;
        if (cable_->cut) {
            // The inner connection goes before the event is pushed, so nothing more is read from
            // it after the cut.
            if (inner_) inner_->Close();
            inner_.reset();
            out.push_back(net::ConnectionEvent{net::ConnectionEvent::Closed, cable_->reason, false});
            closed_ = true;
            return;
        }
        if (inner_) inner_->Poll(out);
    }

  private:
    std::unique_ptr<net::Connection> inner_;
    std::shared_ptr<SocketLink::Cable> cable_;
    bool closed_ = false;
};

}  // namespace

void SocketLink::SetOnline(bool online) {
    online_ = online;
    if (online) return;
    for (auto& w : cables_)
        if (auto c = w.lock()) {
            c->cut = true;
            c->reason = "network lost";
        }
    // Cut cables stay cut: going online again serves only connections opened later.
    cables_.clear();
}

std::unique_ptr<net::Connection> SocketLink::Switched::Open(const std::string& url,
                                                            const net::TlsSettings& tls) {
    auto cable = std::make_shared<Cable>();
    auto& cables = link_.cables_;
    // Sweeping dead entries at each Open keeps reconnects from growing the list.
    cables.erase(std::remove_if(cables.begin(), cables.end(), [](auto& w) { return w.expired(); }),
                 cables.end());
    if (!link_.online_) {
        cable->cut = true;
        cable->reason = "network unreachable";
        return std::make_unique<CutConnection>(nullptr, cable);
    }
    cables.push_back(cable);
    return std::make_unique<CutConnection>(link_.sockets_.Open(url, tls), cable);
}

}  // namespace sim
