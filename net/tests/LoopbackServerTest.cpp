// The real server on 127.0.0.1 with real sockets: wss with a pinned self-signed certificate, plain ws
// and the fallback to it, refusals by policy, and a rejoin after a dropped connection. These wait for
// events with a generous deadline; they assert what happens, never how fast.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "Protocol.h"

#include "NetTestSupport.h"
#include "net/WsServer.h"

using namespace nettest;

namespace {

class Loopback : public ::testing::Test {
  protected:
    void StartServer(bool tls, PlainPolicy plain, std::size_t sendQueueBytes = 2 * 1024 * 1024,
                     const std::string& bind = "127.0.0.1",
                     std::size_t sendQueueTotalBytes = std::size_t{1} << 30) {
        ew::Logger::SetConsole(false);
        dir = std::filesystem::path(::testing::TempDir()) /
              ("emberwood-net-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ServerOptions opt;
        opt.bindAddress = bind;
        opt.port = 0;
        opt.threads = threads;
        opt.fillThreads = fillThreads;
        opt.sendRing = sendRing;
        opt.tls = tls;
        opt.plain = plain;
        opt.dataDir = dir.string();
        opt.sendQueueBytes = sendQueueBytes;
        opt.sendQueueTotalBytes = sendQueueTotalBytes;
        server = std::make_unique<WsServer>(opt);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
        ASSERT_NE(server->port(), 0);
    }
    void TearDown() override {
        clients.clear();
        if (server) server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Peer& NewClient() {
        auto p = std::make_unique<Peer>();
        p->client = std::make_unique<Client>();
        p->client->AddListener(&p->rec);
        p->client->SetSceneListener(&p->rec);
        clients.push_back(std::move(p));
        return *clients.back();
    }
    ConnectSettings Settings(const std::string& user, Protocol protocol) {
        ConnectSettings s;
        s.server = "127.0.0.1:" + std::to_string(server->port());
        s.protocol = protocol;
        s.protocolFallback = false;
        s.tls.pinnedSha256 = server->Fingerprint();
        s.userId = user;
        s.nickname = user;
        return s;
    }
    // Services every client until `done` holds; false if it never does within the deadline.
    template <class Pred>
    bool WaitFor(Pred done, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            for (auto& c : clients) c->client->Service();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    // Two clients, "host" and "other", in the room "Camp" that the host made.
    void TwoInCamp(Peer*& host, Peer*& other) {
        host = &NewClient();
        other = &NewClient();
        auto s = Settings("host", Protocol::WebSocket);
        ASSERT_TRUE((*host)->ConnectUsingSettings(s));
        s.userId = "other";
        ASSERT_TRUE((*other)->ConnectUsingSettings(s));
        ASSERT_TRUE(
            WaitFor([&] { return (*host)->IsConnectedAndReady() && (*other)->IsConnectedAndReady(); }));
        (*host)->CreateRoom("Camp");
        ASSERT_TRUE(WaitFor([&] { return (*host)->InRoom(); }));
        (*other)->JoinRoom("Camp");
        ASSERT_TRUE(WaitFor([&] { return (*other)->InRoom(); }));
    }
    // A bare WebSocket with a small receive window that joins "Camp" as `user`; it reads only when the
    // test makes it.
    void BareMemberOfCamp(boost::beast::websocket::stream<boost::asio::ip::tcp::socket>& ws,
                          const std::string& user) {
        ws.next_layer().open(boost::asio::ip::tcp::v4());
        ws.next_layer().set_option(boost::asio::socket_base::receive_buffer_size(4096));
        ws.next_layer().connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server->port()));
        ws.handshake("127.0.0.1", "/");
        ws.binary(true);
        ws.write(boost::asio::buffer(codec::Encode(Value(Array{proto::Auth, proto::kVersion, user, user}))));
        ws.write(
            boost::asio::buffer(codec::Encode(Value(Array{proto::JoinRoom, "Camp", Value(), Value(), 0}))));
    }

    int threads = 2;  // the server's I/O threads
    bool fillThreads = true;
    bool sendRing = true;  // the writes of a flush submitted together, where the system allows it
    std::filesystem::path dir;
    std::unique_ptr<WsServer> server;
    std::vector<std::unique_ptr<Peer>> clients;
};

TEST_F(Loopback, TwoClientsMeetInARoomOverWss) {
    StartServer(true, PlainPolicy::Never);
    EXPECT_FALSE(server->Fingerprint().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "server-cert.pem")) << "self-signed on first start";
    auto& a = NewClient();
    auto& b = NewClient();
    ASSERT_TRUE(a->ConnectUsingSettings(Settings("a", Protocol::WebSocketSecure)));
    ASSERT_TRUE(b->ConnectUsingSettings(Settings("b", Protocol::WebSocketSecure)));
    ASSERT_TRUE(WaitFor([&] { return a->IsConnectedAndReady() && b->IsConnectedAndReady(); }));
    RoomOptions opt;
    opt.maxPlayers = 5;
    opt.customProperties = {{"hasPwd", true}, {"pwd", "pw"}};
    opt.lobbyProperties = {"hasPwd", "pwd"};
    b->JoinLobby();
    a->CreateRoom("Camp", opt);
    ASSERT_TRUE(WaitFor([&] { return a->InRoom() && b->RoomList().count("Camp"); }));
    // The room lists pwd among its lobby properties on purpose: the password must still not reach
    // a client that is only looking at the room list.
    EXPECT_EQ(b->RoomList().at("Camp").props.count("pwd"), 0u);
    b->JoinRoom("Camp", "nope");
    // The refused attempt must leave b connected and free to try again, which the next join relies
    // on.
    ASSERT_TRUE(WaitFor([&] { return b.rec.Has("joinFailed:4:wrong password"); }));
    b->JoinRoom("Camp", "pw");
    ASSERT_TRUE(WaitFor([&] { return b->InRoom() && a->PlayerList().size() == 2; }));
    // The host is actor 1 and this is its first object, which the expected lines below show under
    // the id 1001.
    int fire = a->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
    a->RemoteCall(fire, "RPC_SetFuel", Target::ToOthersBuffered, {Value(42.5f)});
    ASSERT_TRUE(WaitFor([&] { return b.rec.Has("rpc:1001:RPC_SetFuel(42.5f) from 1 master"); }));
    // Checked without waiting: the object was created before the call was sent, so once the call
    // has been seen the creation must have been recorded too.
    EXPECT_TRUE(b.rec.Has("inst:1001:Fireplace owner 1"));
    EXPECT_NE(b->ServerTimestamp(), 0);
}

TEST_F(Loopback, PlainWsAndTheFallbackToItWhereTheServerAllowsIt) {
    // The server runs without TLS, so a wss attempt cannot succeed. The three clients differ in
    // how they meet that: one asks for ws directly, one may fall back to it, and one may not.
    StartServer(false, PlainPolicy::Loopback);
    auto& plain = NewClient();
    ASSERT_TRUE(plain->ConnectUsingSettings(Settings("p", Protocol::WebSocket)));
    auto& fallback = NewClient();
    auto s = Settings("f", Protocol::WebSocketSecure);
    s.protocolFallback = true;
    ASSERT_TRUE(fallback->ConnectUsingSettings(s));
    auto& strict = NewClient();
    // A true result only means that the attempt has started. The failure arrives later as a
    // recorded event, which is why this is asserted even for the client that cannot connect.
    ASSERT_TRUE(strict->ConnectUsingSettings(Settings("s", Protocol::WebSocketSecure)));
    ASSERT_TRUE(WaitFor([&] {
        return plain->IsConnectedAndReady() && fallback->IsConnectedAndReady() && strict.rec.lines.size() > 0;
    }));
    // Comparing the whole list proves that the failure is reported once and that no other event
    // came before it.
    EXPECT_EQ(strict.rec.lines, std::vector<std::string>{"disconnected:connect failed"});
}

TEST_F(Loopback, ADualStackServerKnowsItsIPv4LoopbackPeersForPlainWs) {
    // A socket bound to the IPv6 wildcard sees an IPv4 peer under a mapped address,
    // ::ffff:127.0.0.1. The loopback policy has to recognise that form as local too.
    StartServer(false, PlainPolicy::Loopback, 2 * 1024 * 1024, "::");
    auto& plain = NewClient();
    ASSERT_TRUE(plain->ConnectUsingSettings(Settings("p", Protocol::WebSocket)));  // to 127.0.0.1
    // Waits for either outcome, so a refusal fails at once with the recorded lines instead of
    // running into the deadline.
    ASSERT_TRUE(WaitFor([&] { return plain->IsConnectedAndReady() || !plain.rec.lines.empty(); }));
    EXPECT_TRUE(plain->IsConnectedAndReady()) << Join(plain.rec.lines);
}

TEST_F(Loopback, PlainWsIsRefusedWhereTheOperatorForbidsItAndAWrongPinFails) {
    StartServer(true, PlainPolicy::Never);
    auto& plain = NewClient();
    ASSERT_TRUE(plain->ConnectUsingSettings(Settings("p", Protocol::WebSocket)));
    auto& pinned = NewClient();
    auto s = Settings("x", Protocol::WebSocketSecure);
    // As long as a SHA-256 digest in hex, but not the fingerprint of the server's certificate.
    s.tls.pinnedSha256 = std::string(64, 'a');
    s.protocolFallback = true;  // falls back to ws, which this server refuses
    ASSERT_TRUE(pinned->ConnectUsingSettings(s));
    ASSERT_TRUE(WaitFor([&] { return !plain.rec.lines.empty() && !pinned.rec.lines.empty(); }));
    EXPECT_EQ(plain.rec.lines, std::vector<std::string>{"disconnected:connect failed"});
    // Both the wss attempt and the fallback fail, yet the client reports a single disconnect.
    EXPECT_EQ(pinned.rec.lines, std::vector<std::string>{"disconnected:connect failed"});
}

TEST_F(Loopback, ADroppedClientRejoinsWithItsActorNumber) {
    StartServer(true, PlainPolicy::Never);
    auto& a = NewClient();
    auto& b = NewClient();
    a->ConnectUsingSettings(Settings("a", Protocol::WebSocketSecure));
    b->ConnectUsingSettings(Settings("b", Protocol::WebSocketSecure));
    ASSERT_TRUE(WaitFor([&] { return a->IsConnectedAndReady() && b->IsConnectedAndReady(); }));
    a->CreateRoom("Camp");
    ASSERT_TRUE(WaitFor([&] { return a->InRoom(); }));
    b->JoinRoom("Camp");
    ASSERT_TRUE(WaitFor([&] { return b->InRoom(); }));
    b->Disconnect();
    // The rejoin starts only after the room has marked actor 2 as inactive, which means its place
    // is kept rather than given up.
    ASSERT_TRUE(WaitFor([&] { return a.rec.Has("playerLeft:2:inactive"); }));
    EXPECT_TRUE(b->ReconnectAndRejoin());
    ASSERT_TRUE(WaitFor([&] { return b->InRoom() && a.rec.Has("entered:2"); }));
    // The creator a took number 1 and b number 2, and b must get the same number back instead of
    // the next free one.
    EXPECT_EQ(b->LocalActor(), 2);
}

// A connection and its session hold each other until the connection ends; neither a client leaving
// nor the server stopping under connected clients may leave one behind.
TEST_F(Loopback, EveryConnectionsSessionEndsWhenItsClientLeaves) {
    StartServer(true, PlainPolicy::Never);
    auto& a = NewClient();
    auto& b = NewClient();
    a->ConnectUsingSettings(Settings("a", Protocol::WebSocketSecure));
    b->ConnectUsingSettings(Settings("b", Protocol::WebSocketSecure));
    ASSERT_TRUE(WaitFor([&] { return a->IsConnectedAndReady() && b->IsConnectedAndReady(); }));
    a->CreateRoom("Camp");
    // One client ends up in a room and the other in the lobby, so the sessions that must end are
    // in different states.
    b->JoinLobby();
    ASSERT_TRUE(WaitFor([&] { return a->InRoom() && b->RoomList().count("Camp"); }));
    EXPECT_EQ(server->Stats().sessions, 2u);
    a->Disconnect();
    b->Disconnect();
    // The server notices a closed connection on its own threads, so the count is waited for rather
    // than read once.
    ASSERT_TRUE(WaitFor([&] { return server->Stats().sessions == 0; }));
}

TEST_F(Loopback, StoppingTheServerEndsTheSessionsOfTheClientsStillConnected) {
    StartServer(false, PlainPolicy::Loopback);
    auto& a = NewClient();
    auto& b = NewClient();
    a->ConnectUsingSettings(Settings("a", Protocol::WebSocket));
    b->ConnectUsingSettings(Settings("b", Protocol::WebSocket));
    ASSERT_TRUE(WaitFor([&] { return a->IsConnectedAndReady() && b->IsConnectedAndReady(); }));
    a->CreateRoom("Camp");
    ASSERT_TRUE(WaitFor([&] { return a->InRoom(); }));
    b->JoinRoom("Camp");
    ASSERT_TRUE(WaitFor([&] { return b->InRoom() && a->PlayerList().size() == 2; }));
    EXPECT_EQ(server->Stats().sessions, 2u);
    server->Stop();
    // Read without waiting, unlike after a client leaves: Stop must have ended the sessions by the
    // time it returns.
    EXPECT_EQ(server->Stats().sessions, 0u);
    // Destroys the server while both clients still exist. TearDown then finds a null pointer and
    // skips its own Stop.
    server.reset();
}

// Five members on four I/O threads (spread over them, or on the one they fill), all sending at once:
// the server gathers what each member gets into frames and hands messages between threads in batches,
// yet every member gets every call of each sender, in the order sent.
class LoopbackPlacement : public Loopback, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Placement, LoopbackPlacement, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "FillThreads" : "InTurn"); });

TEST_P(LoopbackPlacement, EachSendersCallsArriveCompleteAndInOrderAtEveryMember) {
    threads = 4;
    fillThreads = GetParam();  // in turn: the members on different threads; filling: on one
    StartServer(false, PlainPolicy::Loopback);
    constexpr int kMembers = 5, kCalls = 120, kChunk = 8;
    std::vector<Peer*> peers;
    for (int i = 0; i < kMembers; ++i) {
        peers.push_back(&NewClient());
        ASSERT_TRUE(
            (*peers.back())->ConnectUsingSettings(Settings("p" + std::to_string(i), Protocol::WebSocket)));
        ASSERT_TRUE(
            WaitFor([&] { return (*peers.back())->IsConnectedAndReady(); }));  // one thread after another
    }
    RoomOptions opt;
    opt.maxPlayers = kMembers;
    (*peers[0])->CreateRoom("Camp", opt);
    ASSERT_TRUE(WaitFor([&] { return (*peers[0])->InRoom(); }));
    for (int i = 1; i < kMembers; ++i) (*peers[i])->JoinRoom("Camp");
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(peers.begin(), peers.end(),
                           [&](Peer* p) { return (*p)->InRoom() && (*p)->PlayerList().size() == kMembers; });
    }));
    const int fire = (*peers[0])->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(peers.begin() + 1, peers.end(),
                           [&](Peer* p) { return p->rec.Has("inst:1001:Fireplace owner 1"); });
    }));
    for (auto* p : peers) p->rec.lines.clear();

    auto calls = [](const Peer& p) {
        return std::count_if(p.rec.lines.begin(), p.rec.lines.end(),
                             [](const std::string& l) { return l.rfind("rpc:1001:RPC_Seq(", 0) == 0; });
    };
    for (int n = 0; n < kCalls; n += kChunk) {
        for (int k = n; k < n + kChunk; ++k)
            for (auto* p : peers) (*p)->RemoteCall(fire, "RPC_Seq", Target::ToOthers, {k});
        for (auto& c : clients) c->client->Service();
    }
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(peers.begin(), peers.end(),
                           [&](Peer* p) { return calls(*p) == (kMembers - 1) * kCalls; });
    }));
    for (int r = 0; r < kMembers; ++r) {
        std::map<int, int> next;  // sender -> the number it must send next
        for (const auto& l : peers[r]->rec.lines) {
            if (l.rfind("rpc:1001:RPC_Seq(", 0) != 0) continue;
            const int n = std::stoi(l.substr(l.find('(') + 1));
            const int sender = std::stoi(l.substr(l.find(" from ") + 6));
            EXPECT_EQ(n, next[sender]++) << "member " << r + 1 << " from " << sender;
        }
        EXPECT_EQ(next.size(), static_cast<std::size_t>(kMembers - 1));
    }
}

// A client that keeps sending what the room refuses is closed, but only after everything it was sent
// before: each refusal, then the goodbye, then the close with its cause. The close waits behind what
// the server's passes gathered for the client; it neither overtakes nor drops it.
TEST_F(Loopback, AClosedClientGetsEverythingSentBeforeTheCloseThenItsCause) {
    namespace beast = boost::beast;
    using tcp = boost::asio::ip::tcp;
    StartServer(false, PlainPolicy::Loopback);
    boost::asio::io_context ioc;
    beast::websocket::stream<tcp::socket> ws(ioc);
    ws.next_layer().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server->port()));
    ws.handshake("127.0.0.1", "/");
    ws.binary(true);
    ws.write(boost::asio::buffer(codec::Encode(Value(Array{proto::Auth, proto::kVersion, "rude", "rude"}))));
    const int kOffencesBeforeClose = room::ServiceConfig{}.offencesBeforeClose;
    const std::string bad =
        codec::Encode(Value(Array{proto::CreateRoom, 42, Table{}}));  // a name that is no text
    for (int i = 0; i < kOffencesBeforeClose + 10; ++i) ws.write(boost::asio::buffer(bad));

    std::vector<int> ops;
    beast::error_code ec;
    for (;;) {
        beast::flat_buffer frame;
        ws.read(frame, ec);
        if (ec) break;
        const std::string bytes = beast::buffers_to_string(frame.data());
        for (std::size_t at = 0; at < bytes.size();) {
            auto v = codec::DecodeNext(bytes, at);
            ASSERT_TRUE(v && v->As<Array>());
            ops.push_back(static_cast<int>(*(*v->As<Array>())[0].AsInteger()));
        }
    }
    EXPECT_EQ(ec, beast::websocket::error::closed);
    EXPECT_EQ(std::string(ws.reason().reason.data(), ws.reason().reason.size()), "protocol violations");
    std::vector<int> want = {proto::Welcome};
    want.insert(want.end(), kOffencesBeforeClose, proto::Error);
    want.push_back(proto::Bye);
    EXPECT_EQ(ops, want);
}

// A member whose socket takes little at a time, and who reads only once the sender has finished: the
// server's writes to it are cut short and then wait for room, with the writes of a flush submitted
// together or one by one. Every call still arrives whole, once, and in the order sent.
class LoopbackShortWrites : public Loopback, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Writes, LoopbackShortWrites, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Together" : "OneByOne"); });

TEST_P(LoopbackShortWrites, WritesCutShortByAFullSocketGoOnWhereTheyStopped) {
    namespace beast = boost::beast;
    using tcp = boost::asio::ip::tcp;
    sendRing = GetParam();
    StartServer(false, PlainPolicy::Loopback, 32 * 1024 * 1024);  // room for all of it in the queue
    Peer *hostPeer = nullptr, *otherPeer = nullptr;
    ASSERT_NO_FATAL_FAILURE(TwoInCamp(hostPeer, otherPeer));
    auto &host = *hostPeer, &other = *otherPeer;
    boost::asio::io_context ioc;
    beast::websocket::stream<tcp::socket> late(ioc);
    late.read_message_max(8 * 1024 * 1024);
    BareMemberOfCamp(late, "late");
    ASSERT_TRUE(WaitFor([&] { return host.rec.Has("entered:3"); }));

    const int fire = host->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
    // More than the kernel holds for a socket that is not read (its buffer grows to 4 MB here).
    constexpr int kCalls = 200;
    auto blob = [](int i) { return std::string(40000 + 97 * i, static_cast<char>('a' + i % 26)); };
    for (int i = 0; i < kCalls; ++i) {
        host->RemoteCall(fire, "RPC_Load", Target::ToOthers, {blob(i), i});
        ASSERT_TRUE(WaitFor([&] {  // paced under the rate limit, on the other member's receipts
            return std::count_if(other.rec.lines.begin(), other.rec.lines.end(), [](const std::string& l) {
                       return l.rfind("rpc:1001:RPC_Load", 0) == 0;
                   }) == i + 1;
        }));
    }
    host->RemoteCall(fire, "RPC_End", Target::ToOthers, {});

    std::vector<int> loads;
    bool ended = false;
    while (!ended) {
        beast::flat_buffer frame;
        beast::error_code ec;
        late.read(frame, ec);
        ASSERT_FALSE(ec) << ec.message();
        const std::string bytes = beast::buffers_to_string(frame.data());
        for (std::size_t at = 0; at < bytes.size();) {
            auto v = codec::DecodeNext(bytes, at);
            ASSERT_TRUE(v && v->As<Array>());
            const Array& m = *v->As<Array>();
            if (*m[0].AsInteger() != proto::RpcEvent) continue;
            ASSERT_GE(m.size(), 5u);
            const auto* name = m[3].As<std::string>();
            const auto* args = m[4].As<Array>();
            ASSERT_TRUE(name && args);
            if (*name == "RPC_End") ended = true;
            if (*name != "RPC_Load") continue;
            ASSERT_EQ(args->size(), 2u);
            const auto* text = (*args)[0].As<std::string>();
            const auto i = (*args)[1].AsInteger();
            ASSERT_TRUE(text && i);
            EXPECT_EQ(*text, blob(static_cast<int>(*i))) << "call " << *i;
            loads.push_back(static_cast<int>(*i));
        }
    }
    std::vector<int> want(kCalls);
    for (int i = 0; i < kCalls; ++i) want[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(loads, want);
}

// A client that stops reading: the server's queue for it fills (its own bound, or its share of the
// bound on all queues together) and it is closed with that cause, while the sender and the other
// members carry on.
struct QueueBounds {
    const char* what;
    // Both are in bytes and become sendQueueBytes and sendQueueTotalBytes of the server.
    std::size_t perClient, total;
};
class LoopbackSlowClient : public Loopback, public ::testing::WithParamInterface<QueueBounds> {};
// Each case makes one bound far smaller than the other, so it is known which is reached first: 256
// KiB per client against 1 GiB in total, then 128 KiB in total against 16 MiB per client.
INSTANTIATE_TEST_SUITE_P(Bounds, LoopbackSlowClient,
                         ::testing::Values(QueueBounds{"own", 256 * 1024, std::size_t{1} << 30},
                                           QueueBounds{"total", 16 * 1024 * 1024, 128 * 1024}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_P(LoopbackSlowClient, AClientThatStopsReadingIsCutOffWithoutHoldingUpTheRoom) {
    namespace beast = boost::beast;
    using tcp = boost::asio::ip::tcp;
    StartServer(false, PlainPolicy::Loopback, GetParam().perClient, "127.0.0.1", GetParam().total);
    Peer *hostPeer = nullptr, *otherPeer = nullptr;
    ASSERT_NO_FATAL_FAILURE(TwoInCamp(hostPeer, otherPeer));
    auto &host = *hostPeer, &other = *otherPeer;

    // The stuck peer: a bare WebSocket that joins and then never reads again.
    boost::asio::io_context ioc;
    beast::websocket::stream<tcp::socket> stuck(ioc);
    BareMemberOfCamp(stuck, "stuck");
    ASSERT_TRUE(WaitFor([&] { return host.rec.Has("entered:3"); }));

    int fire = host->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
    const std::string blob(30000, 'x');
    int got = 0;
    for (int i = 0; i < 400 && !host.rec.Has("playerLeft:3:inactive"); ++i) {
        host->RemoteCall(fire, "RPC_Load", Target::ToOthers, {blob, i});
        // Pace the sender under its rate limit, on the server's answers rather than on a clock.
        ASSERT_TRUE(WaitFor([&] {
            got = static_cast<int>(
                std::count_if(other.rec.lines.begin(), other.rec.lines.end(),
                              [](const std::string& l) { return l.rfind("rpc:1001:RPC_Load", 0) == 0; }));
            return got == i + 1;
        })) << "the other member keeps receiving";
    }
    ASSERT_TRUE(WaitFor([&] { return host.rec.Has("playerLeft:3:inactive"); }, 5)) << "sent " << got;
    EXPECT_TRUE(host->InRoom());
    EXPECT_TRUE(other->InRoom());
    EXPECT_FALSE(host.rec.Has("disconnected:server disconnect"));
    host->RemoteCall(fire, "RPC_After", Target::ToOthers, {});
    ASSERT_TRUE(WaitFor([&] { return other.rec.Has("rpc:1001:RPC_After() from 1 master"); }));
}

}  // namespace
