// The operators' pages on the server's own port: plain HTTP GETs beside the WebSocket upgrade, over
// loopback, while clients play on the same port; and the Prometheus text the metrics page is made of.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <filesystem>
#include <thread>

#include "NetTestSupport.h"
#include "net/WsServer.h"
#include "ops/HttpOps.h"

using namespace nettest;
namespace http = boost::beast::http;

namespace {

struct Reply {
    int status = 0;
    std::string contentType, body;
};

// Makes one blocking request on a connection of its own, which closes on return. These Beast and
// Asio overloads throw on failure, so a refused connection ends the test with an exception instead
// of a Reply.
Reply Get(uint16_t port, const std::string& target, http::verb verb = http::verb::get) {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::resolver resolver(ioc);
    boost::beast::tcp_stream stream(ioc);
    stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    http::request<http::empty_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return {static_cast<int>(res.result_int()), std::string(res[http::field::content_type]), res.body()};
}

// The value of one sample line ("name{labels} value") in a metrics page; -1 when it is missing.
double Sample(const std::string& page, const std::string& series) {
    // The leading newline ties the name to the start of a line and the space after it ends the
    // name, so emberwood_rooms does not match a longer series. The + 2 below skips those two
    // characters.
    auto at = page.find("\n" + series + " ");
    if (at == std::string::npos) return -1;
    return std::stod(page.substr(at + series.size() + 2));
}

// Runs a real server with its own threads on real time, so tests wait for a condition with WaitFor
// where the in-process fixture would pump a virtual clock.
class OpsPages : public ::testing::Test {
  protected:
    void SetUp() override {
        ew::Logger::SetConsole(false);
        ServerOptions opt;
        // Port 0 lets the system pick a free one; port() tells which after Start.
        opt.port = 0;
        opt.threads = 2;
        opt.tls = false;
        opt.plain = PlainPolicy::Loopback;
        server = std::make_unique<WsServer>(opt);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
    }
    void TearDown() override {
        // Clients go first, while the server they are connected to is still running.
        peers.clear();
        server->Stop();
    }
    Peer& NewClient(const std::string& user) {
        // device stays null here, as make_unique value-initialises the Peer; these clients use
        // real sockets.
        auto p = std::make_unique<Peer>();
        p->client = std::make_unique<Client>();
        p->client->AddListener(&p->rec);
        p->client->SetSceneListener(&p->rec);
        ConnectSettings s;
        s.server = "127.0.0.1:" + std::to_string(server->port());
        s.protocol = Protocol::WebSocket;
        // Without this a failing WebSocket connection could be covered up by another protocol.
        s.protocolFallback = false;
        s.userId = s.nickname = user;
        p->client->ConnectUsingSettings(s);
        peers.push_back(std::move(p));
        return *peers.back();
    }
    // Callbacks are delivered by Service, so the loop services the clients before it asks done.
    // The 20 s are the limit for a failure; a condition that holds ends the wait at once.
    template <class Pred>
    bool WaitFor(Pred done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            for (auto& c : peers) c->client->Service();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    std::unique_ptr<WsServer> server;
    std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(OpsPages, HealthAndMetricsAnswerBesideThePlayersOnTheSamePort) {
    auto health = Get(server->port(), "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");

    auto& a = NewClient("a");
    auto& b = NewClient("b");
    ASSERT_TRUE(WaitFor([&] { return a->IsConnectedAndReady() && b->IsConnectedAndReady(); }));
    a->CreateRoom("Camp");
    ASSERT_TRUE(WaitFor([&] { return a->InRoom(); }));
    // This failed join is the one refusal that the metrics are checked for further down.
    b->JoinRoom("Nowhere");
    ASSERT_TRUE(WaitFor([&] { return b.rec.Has("joinFailed:1:no such room"); }));
    b->JoinRoom("Camp");
    ASSERT_TRUE(WaitFor([&] { return b->InRoom() && a->PlayerList().size() == 2; }));
    int fire = a->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
    for (int i = 0; i < 20; ++i) a->RemoteCall(fire, "RPC_SetFuel", Target::ToAll, {Value(1.0f * i)});
    // Fuel runs from 0 to 19 and calls from one sender keep their order, so seeing 19 means the 20
    // calls have been relayed.
    ASSERT_TRUE(WaitFor([&] { return b.rec.Has("rpc:1001:RPC_SetFuel(19f) from 1 master"); }));

    auto m = Get(server->port(), "/metrics");
    ASSERT_EQ(m.status, 200);
    EXPECT_EQ(m.contentType, "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(Sample(m.body, "emberwood_connections"), 3) << "two players and this request";
    EXPECT_EQ(Sample(m.body, "emberwood_rooms"), 1);
    EXPECT_EQ(Sample(m.body, "emberwood_members"), 2);
    EXPECT_GE(Sample(m.body, "emberwood_messages_in_total"), 4)
        << "frames: a client sends a tick's calls in one";
    EXPECT_GE(Sample(m.body, "emberwood_messages_out_total"), 20);
    EXPECT_EQ(Sample(m.body, "emberwood_refusals_total{cause=\"no such room\"}"), 1);
    EXPECT_EQ(Sample(m.body, "emberwood_send_queue_closes_total"), 0);
    EXPECT_GT(Sample(m.body, "emberwood_relay_latency_seconds_count"), 0) << m.body;
    // In a Prometheus histogram the +Inf bucket counts all observations, so it has to equal the
    // count.
    EXPECT_EQ(Sample(m.body, "emberwood_relay_latency_seconds_bucket{le=\"+Inf\"}"),
              Sample(m.body, "emberwood_relay_latency_seconds_count"));
    EXPECT_NE(m.body.find("# TYPE emberwood_relay_latency_seconds histogram\n"), std::string::npos);

    // The players were not disturbed by the requests.
    a->RemoteCall(fire, "RPC_SetFuel", Target::ToAll, {Value(99.0f)});
    EXPECT_TRUE(WaitFor([&] { return b.rec.Has("rpc:1001:RPC_SetFuel(99f) from 1 master"); }));
}

// An unknown path gives 404, and the known ones give 405 for POST and DELETE while HEAD is let
// through. A query string does not change which page is meant.
TEST_F(OpsPages, OtherPathsAndMethodsAreRefused) {
    struct Case {
        const char* target;
        http::verb verb;
        int status;
    } cases[] = {
        {"/", http::verb::get, 404},
        {"/metrics/../etc", http::verb::get, 404},
        {"/healthz?probe=1", http::verb::get, 200},
        {"/metrics", http::verb::post, 405},
        {"/healthz", http::verb::delete_, 405},
        {"/healthz", http::verb::head, 200},
    };
    for (auto& c : cases) EXPECT_EQ(Get(server->port(), c.target, c.verb).status, c.status) << c.target;
    auto& a = NewClient("a");
    EXPECT_TRUE(WaitFor([&] { return a->IsConnectedAndReady(); })) << "the port still takes players";
}

// Answer is called directly with a made-up snapshot, so accepting can be switched without filling
// a real server.
TEST_F(OpsPages, HealthFollowsWhetherTheNodeAcceptsPlayers) {
    net::ops::MetricsSnapshot full;
    full.accepting = false;
    EXPECT_EQ(net::ops::Answer("GET", "/healthz", full).status, 503);
    full.accepting = true;
    EXPECT_EQ(net::ops::Answer("GET", "/healthz", full).status, 200);
}

TEST(OpsMetrics, FineRelayBucketsFoldIntoCumulativeBounds) {
    net::ops::MetricsSnapshot m;
    m.relayBucketSeconds = 25e-6;
    // 4000 buckets of 25 us cover 0.1 s, and the last one takes whatever was slower.
    m.relayBuckets.assign(4001, 0);
    m.relayBuckets[0] = 2;     // under 25 us
    m.relayBuckets[3] = 1;     // 75-100 us: within the 0.1 ms bound
    m.relayBuckets[4] = 1;     // 100-125 us: beyond it
    m.relayBuckets[4000] = 5;  // slower than 100 ms
    m.refusals = {{"too \"many\" connections", 3}};
    auto page = net::ops::RenderMetrics(m);
    // Bounds are cumulative. 0.1 ms covers buckets 0 to 3, 2 + 1 = 3; 0.25 ms covers 0 to 9 and
    // adds bucket 4, giving 4. The five slow ones appear in +Inf alone, 4 + 5 = 9.
    EXPECT_EQ(Sample(page, "emberwood_relay_latency_seconds_bucket{le=\"0.0001\"}"), 3);
    EXPECT_EQ(Sample(page, "emberwood_relay_latency_seconds_bucket{le=\"0.00025\"}"), 4);
    EXPECT_EQ(Sample(page, "emberwood_relay_latency_seconds_bucket{le=\"0.1\"}"), 4);
    EXPECT_EQ(Sample(page, "emberwood_relay_latency_seconds_bucket{le=\"+Inf\"}"), 9);
    EXPECT_EQ(Sample(page, "emberwood_relay_latency_seconds_count"), 9);
    // Quotes inside a label value are escaped with a backslash in the text format.
    EXPECT_EQ(Sample(page, "emberwood_refusals_total{cause=\"too \\\"many\\\" connections\"}"), 3);
}

}  // namespace
