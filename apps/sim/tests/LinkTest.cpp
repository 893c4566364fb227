// The socket link's cable: pulling it breaks open connections once, refuses new ones, and plugging it
// back in lets new connections through to the real transport.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Link.h"

namespace {

// A transport that records what its connections see.
struct FakeTransport : net::Transport {
    struct Conn : net::Connection {
        FakeTransport* owner;
        explicit Conn(FakeTransport* o) : owner(o) {}
        void Send(std::string bytes) override { owner->sent.push_back(std::move(bytes)); }
        void Close() override { ++owner->closes; }
        void Poll(std::vector<net::ConnectionEvent>& out) override {
            for (auto& e : owner->incoming) out.push_back(e);
            owner->incoming.clear();
        }
    };
    std::unique_ptr<net::Connection> Open(const std::string& url, const net::TlsSettings&) override {
        opened.push_back(url);
        return std::make_unique<Conn>(this);
    }
    std::vector<std::string> opened, sent;
    std::vector<net::ConnectionEvent> incoming;
    int closes = 0;
};

TEST(SocketLink, PullingTheCableBreaksOpenConnectionsOnceAndRefusesNewOnes) {
    FakeTransport real;
    sim::SocketLink link(real);
    auto conn = link.transport().Open("ws://h:1", {});
    ASSERT_EQ(real.opened.size(), 1u);
    real.incoming.push_back({net::ConnectionEvent::Opened, "", false});
    std::vector<net::ConnectionEvent> got;
    conn->Poll(got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, net::ConnectionEvent::Opened);
    conn->Send("hello");
    EXPECT_EQ(real.sent.size(), 1u);

    link.SetOnline(false);
    EXPECT_FALSE(link.online());
    conn->Send("lost");  // nothing reaches the wire any more
    EXPECT_EQ(real.sent.size(), 1u);
    got.clear();
    real.incoming.push_back({net::ConnectionEvent::Message, "late", false});
    conn->Poll(got);
    ASSERT_EQ(got.size(), 1u);  // only the break, not what was still in flight
    EXPECT_EQ(got[0].kind, net::ConnectionEvent::Closed);
    EXPECT_EQ(got[0].data, "network lost");
    EXPECT_FALSE(got[0].remoteClosed);
    EXPECT_GE(real.closes, 1);  // the real socket is closed
    got.clear();
    conn->Poll(got);
    EXPECT_TRUE(got.empty());  // reported once

    auto refused = link.transport().Open("ws://h:1", {});
    EXPECT_EQ(real.opened.size(), 1u);  // never reaches the real transport
    got.clear();
    refused->Poll(got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, net::ConnectionEvent::Closed);
    EXPECT_EQ(got[0].data, "network unreachable");

    link.SetOnline(true);
    auto again = link.transport().Open("ws://h:2", {});
    ASSERT_EQ(real.opened.size(), 2u);
    EXPECT_EQ(real.opened[1], "ws://h:2");
    again->Send("back");
    EXPECT_EQ(real.sent.back(), "back");
}

TEST(SocketLink, ConnectionsClosedByTheClientAreNotReportedAsLost) {
    FakeTransport real;
    sim::SocketLink link(real);
    auto conn = link.transport().Open("ws://h:1", {});
    conn->Close();
    link.SetOnline(false);
    std::vector<net::ConnectionEvent> got;
    conn->Poll(got);
    EXPECT_TRUE(got.empty());
}

}  // namespace
