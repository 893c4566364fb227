// Three emberwood-server processes sharing one redis-server of the test's own: a room created through
// one node and joined through another, every node's lobby listing every node's rooms, a room name
// taken across nodes, a node killed mid-game, and a forged redirect token. Waits are on events with
// generous deadlines.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "NetTestSupport.h"
#include "Protocol.h"
#include "RedisTestSupport.h"
#include "cluster/Directory.h"

using namespace nettest;

namespace {

#ifdef EMBERWOOD_SERVER_PATH
constexpr const char* kServer = EMBERWOOD_SERVER_PATH;
#else
// A null path makes SetUp skip each test of the fixture, so a build without the server program
// still compiles and runs this file.
constexpr const char* kServer = nullptr;
#endif

// Tries one TCP connect to loopback and closes it at once. Success shows only that something
// listens on the port, not that the node has registered with the cluster, which SetUp waits for
// separately.
bool PortOpen(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A plain handle: copies share the process and no destructor ends it, so whoever holds the last
// one has to call Kill.
struct Node {
    pid_t pid = -1;
    uint16_t port = 0;
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    // SIGKILL leaves the server no chance to sign off, and waitpid reaps it so that no zombie
    // stays. Resetting pid makes a second call harmless, which matters because a test may kill a
    // node that TearDown kills again. The check on pid also covers a failed fork, whose -1 would
    // make kill signal every process it may reach.
    void Kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class Cluster : public WithRedis {
  protected:
    void SetUp() override {
        if (!kServer) GTEST_SKIP() << "built without the server program";
        WithRedis::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before any server is started.
        if (IsSkipped() || HasFatalFailure()) return;
        ew::Logger::SetConsole(false);
        // The process id keeps test programs running side by side apart. The directory holds the
        // node logs and is also the data directory of all three nodes.
        dir =
            std::filesystem::path(::testing::TempDir()) / ("emberwood-cluster-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 3; ++i) nodes.push_back(StartNode(i));
        net::cluster::Directory d(Endpoint());
        // An open port comes before registration is certain, so tests start only once the
        // directory itself lists all three nodes.
        ASSERT_TRUE(Eventually([&] { return d.Nodes().size() == 3; })) << "the nodes did not register";
    }
    // Runs after a skipped or failed SetUp too, when the lists may be empty. Clients go before
    // their servers, and the error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        peers.clear();
        for (auto& n : nodes) n.Kill();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Forks and executes one server, then waits for its port. The nodes get the same arguments
    // except for the port and the advertised address built from it.
    Node StartNode(int i) {
        Node n;
        n.port = FreeLoopbackPort();
        const std::string port = std::to_string(n.port);
        std::vector<std::string> args{kServer,
                                      "--port",
                                      port,
                                      "--no-tls",
                                      "--allow-ws",
                                      "loopback",
                                      "--threads",
                                      "2",
                                      "--cluster",
                                      redis.Url(),
                                      "--advertise",
                                      "ws://127.0.0.1:" + port,
                                      "--cluster-ttl",
                                      "1",
                                      "--data-dir",
                                      dir.string(),
                                      "--stats-interval",
                                      "0"};
        const std::string log = (dir / ("node" + std::to_string(i) + ".log")).string();
        n.pid = ::fork();
        if (n.pid == 0) {
            // The child's stdout and stderr go to a log truncated at each start, so NodeLog sees
            // this run only. If the open fails, the output stays with the test program's.
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            // execv needs a null-terminated array of mutable pointers. They point into the strings
            // of args, which must therefore stay unchanged until the call.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. A failed fork ends up here as well and shows as a timeout.
        EXPECT_TRUE(Eventually([&] { return PortOpen(n.port); })) << "node " << i << " did not start";
        return n;
    }
    // Polls the condition on the calling thread and services every client before each check, so
    // waiting for one peer keeps the others going too. Returns false once the deadline passes; the
    // caller has to assert on the result.
    template <class Pred>
    bool Eventually(Pred done, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            for (auto& c : peers) c->client->Service();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    // Connects a new client to the node with this index and waits until it is ready. The returned
    // reference stays valid until TearDown, as later calls move only the owning pointers, not the
    // peers.
    Peer& Through(int node, const std::string& user) {
        auto p = std::make_unique<Peer>();
        p->client = std::make_unique<Client>();
        // Registered before connecting, so the recorder misses no early event.
        p->client->AddListener(&p->rec);
        p->client->SetSceneListener(&p->rec);
        ConnectSettings s;
        s.server = nodes[static_cast<std::size_t>(node)].Address();
        s.protocol = Protocol::WebSocket;
        s.protocolFallback = false;
        s.userId = s.nickname = user;
        p->client->ConnectUsingSettings(s);
        peers.push_back(std::move(p));
        auto& peer = *peers.back();
        EXPECT_TRUE(Eventually([&] { return peer->IsConnectedAndReady(); })) << user;
        return peer;
    }
    // Joins a room with a password through whatever node `c` reached: a wrong one first, refused by
    // the holder, then the right one; the game sees one join.
    void JoinWithPassword(Peer& c, const std::string& room, const std::string& password) {
        c->JoinRoom(room, "nope");
        // A fatal failure leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Eventually([&] { return c.rec.Has("joinFailed:4:wrong password"); }))
            << Join(c.rec.lines);
        ASSERT_TRUE(Eventually([&] { return c->IsConnectedAndReady() && !c->InRoom(); }));
        c->JoinRoom(room, password);
        ASSERT_TRUE(Eventually([&] { return c->InRoom(); })) << Join(c.rec.lines);
        // Counts over everything recorded since the client was made, so the helper needs a peer
        // that has not joined a room before.
        EXPECT_EQ(Count(c.rec.lines, "joined"), 1);
    }
    // A log that can't be opened reads as an empty string, so a search in it finds nothing.
    std::string NodeLog(int i) {
        std::ifstream in(dir / ("node" + std::to_string(i) + ".log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
    std::vector<Node> nodes;
    std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(Cluster, RoomsOfEveryNodeInEveryLobbyJoinsAcrossNodesAndAKilledNodeLosesOnlyItsRooms) {
    auto& a = Through(0, "alice");
    auto& b = Through(1, "bob");
    auto& c = Through(2, "carol");
    auto& d = Through(2, "dave");
    b->JoinLobby();
    ASSERT_TRUE(Eventually([&] { return b->InLobby(); }));

    RoomOptions camp;
    camp.maxPlayers = 5;
    // The password travels as the "pwd" property and is deliberately named among the lobby
    // properties too, so the later check shows that it is filtered out and not just left
    // unrequested.
    camp.customProperties = {{"map", "forest"}, {"pwd", "pw"}};
    camp.lobbyProperties = {"map", "pwd"};
    // Camp is created through node 0 and Lake through node 2, while bob watches from node 1, so
    // neither entry comes from his own node.
    a->CreateRoom("Camp", camp);
    d->CreateRoom("Lake");
    ASSERT_TRUE(Eventually([&] { return a->InRoom() && d->InRoom(); }));
    // B's lobby lists the rooms of A and C, with their visible properties (never the password).
    ASSERT_TRUE(Eventually([&] { return b->RoomList().count("Camp") && b->RoomList().count("Lake"); }));
    EXPECT_EQ(b->RoomList().at("Camp").props.count("map"), 1u);
    EXPECT_EQ(b->RoomList().at("Camp").props.count("pwd"), 0u);
    EXPECT_EQ(b->RoomList().at("Camp").maxPlayers, 5);

    // Created on A, joined through C: sent to A with a token, with its password checked there. The game
    // sees one join and no disconnect.
    ASSERT_NO_FATAL_FAILURE(JoinWithPassword(c, "Camp", "pw"));
    ASSERT_TRUE(Eventually([&] { return a->PlayerList().size() == 2; }));
    EXPECT_EQ(Count(c.rec.lines, "connected"), 1);
    // rfind with position 0 matches only at the start of the line, making this a prefix test.
    for (auto& l : c.rec.lines) EXPECT_EQ(l.rfind("disconnected", 0), std::string::npos) << l;
    // The count check comes first because at() throws while the room is not listed.
    ASSERT_TRUE(Eventually([&] {
        return b->RoomList().count("Camp") && b->RoomList().at("Camp").playerCount == 2;
    })) << "the count changes in every lobby";

    // A name is one room across the cluster.
    auto& e = Through(1, "erin");
    e->CreateRoom("Camp");
    ASSERT_TRUE(Eventually([&] { return e.rec.Has("createFailed:5:room exists"); })) << Join(e.rec.lines);
    // Rooms without a name get one that no other node makes up as well.
    auto& g = Through(2, "gina");
    e->CreateRoom("");
    g->CreateRoom("");
    ASSERT_TRUE(Eventually([&] { return e->InRoom() && g->InRoom(); }))
        << Join(e.rec.lines) << Join(g.rec.lines);
    EXPECT_NE(e->CurrentRoom()->name, g->CurrentRoom()->name);

    // Through B into C's room, then A dies mid-game.
    auto& f = Through(1, "frank");
    f->JoinRoom("Lake");
    ASSERT_TRUE(Eventually([&] { return f->InRoom() && d->PlayerList().size() == 2; })) << Join(f.rec.lines);
    nodes[0].Kill();
    ASSERT_TRUE(Eventually([&] { return !b->RoomList().count("Camp"); })) << "A's rooms leave the lobby";
    // Lake is held by node 2, so its staying listed shows that only the dead node's rooms were
    // dropped.
    EXPECT_TRUE(b->RoomList().count("Lake"));
    EXPECT_TRUE(Eventually([&] { return a.rec.Has("disconnected:connection lost") || !a->IsConnected(); }));
    // Carol first connected to node 2, which still runs, but she loses her room because node 0
    // held it.
    EXPECT_TRUE(Eventually([&] { return !c->InRoom(); })) << "A's players get the disconnect";
    int fire = d->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
    d->RemoteCall(fire, "RPC_SetFuel", Target::ToOthers, {Value(7.5f)});
    // Frank must see the call as coming from player 1, the master: dave, who created Lake.
    EXPECT_TRUE(Eventually([&] { return f.rec.Has("rpc:1001:RPC_SetFuel(7.5f) from 1 master"); }))
        << "the others play on";
    EXPECT_NE(NodeLog(1).find("left ("), std::string::npos) << "B logs A leaving:\n" << NodeLog(1);
}

TEST_F(Cluster, AHiddenRoomIsJoinedByNameThroughAnotherNodeAndListedNowhere) {
    auto& a = Through(0, "alice");
    auto& b = Through(1, "bob");
    auto& c = Through(2, "carol");
    b->JoinLobby();
    ASSERT_TRUE(Eventually([&] { return b->InLobby(); }));
    RoomOptions den;
    den.isVisible = false;
    den.password = "pw";
    den.customProperties = {{"map", "cave"}};
    den.lobbyProperties = {"map"};
    a->CreateRoom("Den", den);
    ASSERT_TRUE(Eventually([&] { return a->InRoom(); }));
    // The directory knows where it is, with nothing of it to show and no password.
    net::cluster::Directory d(Endpoint());
    ASSERT_TRUE(Eventually([&] {
        for (auto& r : d.Rooms())
            if (r.name == "Den") return true;
        return false;
    })) << "the hidden room is not in the directory";
    // The wait above has already seen Den, so this loop does reach its checks.
    for (auto& r : d.Rooms()) {
        if (r.name != "Den") continue;
        EXPECT_TRUE(r.hidden);
        auto* entry = r.entry.As<Array>();
        // Guards the indexes below: six elements make 5 the last valid one, and As gives null for
        // another type.
        ASSERT_TRUE(entry && entry->size() == 6u);
        EXPECT_EQ((*entry)[3], Value(true)) << "listed as removed";
        EXPECT_EQ((*entry)[5], Value(Table{})) << "no properties";
    }
    // By its name through C: sent to A, where its password is checked.
    ASSERT_NO_FATAL_FAILURE(JoinWithPassword(c, "Den", "pw"));
    ASSERT_TRUE(Eventually([&] { return a->PlayerList().size() == 2; }));
    // A visible room created after it shows up in B's lobby; the hidden one never did.
    a->LeaveRoom();
    ASSERT_TRUE(Eventually([&] { return a->IsConnectedAndReady() && !a->InRoom(); }));
    a->CreateRoom("Camp");
    // Camp's arrival proves that bob's list is still being updated, so Den's absence is not mere
    // delay.
    ASSERT_TRUE(Eventually([&] { return b->RoomList().count("Camp") == 1; }));
    EXPECT_EQ(b->RoomList().count("Den"), 0u);
    // The recorder keeps past events, so even a brief listing of Den would show here.
    for (auto& l : b.rec.lines) EXPECT_EQ(l.find("Den"), std::string::npos) << l;
}

TEST_F(Cluster, AForgedRedirectTokenIsRefused) {
    auto& a = Through(0, "alice");
    a->CreateRoom("Camp");
    ASSERT_TRUE(Eventually([&] { return a->InRoom(); }));
    // A hand-made client: auth, then a join that claims to have been sent here.
    namespace beast = boost::beast;
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::resolver resolver(ioc);
    beast::websocket::stream<beast::tcp_stream> ws(ioc);
    beast::get_lowest_layer(ws).connect(resolver.resolve("127.0.0.1", std::to_string(nodes[0].port)));
    ws.handshake("127.0.0.1", "/");
    ws.binary(true);
    auto send = [&](const Array& m) { ws.write(boost::asio::buffer(codec::Encode(Value(m)))); };
    // Reads frames until a message with the wanted opcode comes and drops the others. A frame may
    // hold several messages, so off walks through it. Undecodable data gives an empty array, which
    // the size check after the call catches.
    auto next = [&](int op) -> Array {
        for (;;) {
            beast::flat_buffer buf;
            ws.read(buf);
            std::string bytes = beast::buffers_to_string(buf.data());
            std::size_t off = 0;
            while (off < bytes.size()) {
                auto v = codec::DecodeNext(bytes, off);
                if (!v || !v->As<Array>()) return {};
                auto& arr = *v->As<Array>();
                if (!arr.empty() && arr[0] == Value(op)) return arr;
            }
        }
    };
    send({proto::Auth, proto::kVersion, "mallory", "mallory"});
    next(proto::Welcome);
    for (const char* token : {"forged", "0123456789abcdef0123456789abcdef0123456789abcdef"}) {
        send({proto::JoinRoom, "Camp", Value(), Value(), 0, token});
        auto failed = next(proto::JoinFailed);
        ASSERT_GE(failed.size(), 3u);
        EXPECT_EQ(failed[1], Value(static_cast<int>(ErrorCode::NotAllowed))) << token;
        EXPECT_EQ(failed[2], Value("redirect token refused"));
    }
    // A real token for someone else, taken from the directory, does not let mallory in either.
    net::cluster::Directory dirc(Endpoint());
    auto nodesNow = dirc.Nodes();
    std::string nodeA;
    // The test doesn't know node ids, so it finds node 0 by the address StartNode told it to
    // advertise.
    for (auto& n : nodesNow)
        if (n.address == "ws://127.0.0.1:" + std::to_string(nodes[0].port)) nodeA = n.id;
    // Room and node are right and only the user differs from mallory, so the refusal must come
    // from the user check.
    auto token = dirc.IssueToken({"alice2", "Camp", nodeA}, 30);
    ASSERT_TRUE(token);
    send({proto::JoinRoom, "Camp", Value(), Value(), 0, *token});
    auto failed = next(proto::JoinFailed);
    EXPECT_EQ(failed[2], Value("redirect token refused"));
    // Alice is still alone, so none of the three attempts got in.
    EXPECT_EQ(a->PlayerList().size(), 1u);
}

}  // namespace
