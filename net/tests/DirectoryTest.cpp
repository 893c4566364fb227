// The cluster directory against a real redis-server of the test's own: node heartbeats and their
// expiry, lobby entries, the atomic claim of a room name, one-use redirect tokens, and the
// directory's address and password.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "RedisTestSupport.h"
#include "Tls.h"
#include "cluster/Directory.h"

using namespace net;
using namespace net::cluster;
using nettest::WithRedis;

namespace {

// Polls the condition back to back, yielding between tries, until it holds or ten seconds have
// passed. The condition may have effects of its own: it runs an unknown number of times, and never
// again after its first true.
template <class Pred>
bool Eventually(Pred done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(RedisUrl, AddressesAndTheirFaults) {
    // A valid row fills every field, a faulty one only url and ok. The valid rows fix the
    // defaults, port 6379 and database 0, and show that the brackets of an IPv6 host are dropped.
    // The faulty ones are another scheme, an empty host, a port above 65535, a database that is no
    // number, and a user part without a colon.
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port, db;
        bool tls;
        const char* password;
    } cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0, false, ""},
        {"redis://dir.example:7000/3", true, "dir.example", 7000, 3, false, ""},
        {"rediss://:s3cret@dir.example:6379/1", true, "dir.example", 6379, 1, true, "s3cret"},
        {"redis://[::1]:6390", true, "::1", 6390, 0, false, ""},
        {"redis://localhost", true, "localhost", 6379, 0, false, ""},
        {"http://127.0.0.1:6379", false, "", 0, 0, false, ""},
        {"redis://:6379", false, "", 0, 0, false, ""},
        {"redis://h:99999", false, "", 0, 0, false, ""},
        {"redis://h:1/x", false, "", 0, 0, false, ""},
        {"redis://nopass@h:1", false, "", 0, 0, false, ""},
    };
    for (auto& c : cases) {
        RedisEndpoint ep;
        std::string why;
        ASSERT_EQ(ParseRedisUrl(c.url, ep, &why), c.ok) << c.url << ": " << why;
        // A refused address must come with a reason. Its other columns are fillers and are not
        // compared.
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(ep.host, c.host) << c.url;
        EXPECT_EQ(ep.port, c.port) << c.url;
        EXPECT_EQ(ep.db, c.db) << c.url;
        EXPECT_EQ(ep.tls.enabled, c.tls) << c.url;
        EXPECT_EQ(ep.password, c.password) << c.url;
    }
}

class DirectoryTest : public WithRedis {};

TEST_F(DirectoryTest, NodesHeartbeatAndExpireWithoutIt) {
    Directory a(Endpoint()), b(Endpoint());
    ASSERT_TRUE(a.Connect(nullptr)) << a.lastError();
    // The counts stand in the order rooms, players, connections: 2 is the rooms and 7 the players,
    // as the checks below read them back.
    NodeInfo na{"node-a", "ws://127.0.0.1:1", 2, 7, 9, 120.5};
    NodeInfo nb{"node-b", "ws://127.0.0.1:2", 0, 0, 1, 0};
    // The two lifetimes carry the test: 30 outlasts every wait here, while 0.2 must last until the
    // first Nodes() call has seen both nodes and then run out.
    ASSERT_TRUE(a.Heartbeat(na, 30));
    ASSERT_TRUE(b.Heartbeat(nb, 0.2));  // connects on first use
    auto nodes = a.Nodes();
    ASSERT_EQ(nodes.size(), 2u);
    // The order of Nodes() is not relied on, so node-a is looked up by its id.
    for (auto& n : nodes)
        if (n.id == "node-a") {
            EXPECT_EQ(n.address, na.address);
            EXPECT_EQ(n.players, 7);
            EXPECT_EQ(n.rooms, 2);
            EXPECT_EQ(n.connections, 9);
            EXPECT_DOUBLE_EQ(n.messagesPerSecond, 120.5);
        }
    // b stops beating: it leaves the directory by itself.
    EXPECT_TRUE(Eventually([&] { return a.Nodes().size() == 1; }));
    EXPECT_EQ(a.Nodes().at(0).id, "node-a");
    EXPECT_TRUE(a.RemoveNode("node-a"));
    EXPECT_TRUE(a.Nodes().empty());
}

TEST_F(DirectoryTest, RoomEntriesBelongToTheirNode) {
    // One object writes and the other reads, so what b sees has gone through the server and not
    // through memory the two share.
    Directory a(Endpoint()), b(Endpoint());
    // The nested table matters: the entry is compared as a whole further down, so every level has
    // to survive storing and reading back.
    Value entry(Array{"Camp", 2, 5, false, true, Table{{"map", "forest"}}});
    ASSERT_TRUE(a.PublishRoom({"Camp", "node-a", entry}, 30));
    ASSERT_TRUE(a.PublishRoom({"Short", "node-a", Value(Array{"Short", 1, 5, false, true, Table{}})}, 0.2));
    auto rooms = b.Rooms();
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_TRUE(Eventually([&] { return b.Rooms().size() == 1; }))
        << "a room its node stops renewing expires";
    rooms = b.Rooms();
    EXPECT_EQ(rooms[0].name, "Camp");
    EXPECT_EQ(rooms[0].node, "node-a");
    EXPECT_EQ(rooms[0].entry, entry);
    // True here does not mean that something was removed. The call from the wrong node succeeds
    // and leaves the entry in place, as the next check shows.
    EXPECT_TRUE(b.RemoveRoom("Camp", "node-b"));
    EXPECT_EQ(b.Rooms().size(), 1u) << "only the holder removes its room";
    EXPECT_TRUE(a.RemoveRoom("Camp", "node-a"));
    EXPECT_TRUE(b.Rooms().empty());
}

TEST_F(DirectoryTest, ManyRoomsGoInAndComeBackInBatchesWithTheirHiddenMark) {
    // More than one pipelined batch each way, every third room hidden, beside other keys.
    Directory a(Endpoint()), b(Endpoint());
    // The index decides everything about a room. Room 3 is odd and a multiple of three, so it lies
    // on node-a and is hidden; room 4 lies on node-b and is visible.
    std::vector<RoomEntry> rooms;
    for (int i = 0; i < 2345; ++i) {
        const std::string name = "room-" + std::to_string(i);
        rooms.push_back({name, i % 2 ? "node-a" : "node-b",
                         Value(Array{name, i % 5, 5, i % 3 == 0, true, Table{}}), i % 3 == 0});
    }
    // This puts a claim on room-0 beside its entry. The size check on Rooms() would fail if the
    // claim were listed as a room too.
    ASSERT_TRUE(a.ClaimName("room-0", "node-b", 30));
    ASSERT_TRUE(a.PublishRooms(rooms, 30));
    auto back = b.Rooms();
    ASSERT_EQ(back.size(), rooms.size());
    // Rooms come back in no promised order. Sorting by the number after the five characters of
    // "room-" restores the order of creation; sorted as text, room-10 would come before room-2.
    std::sort(back.begin(), back.end(),
              [](auto& x, auto& y) { return std::stoi(x.name.substr(5)) < std::stoi(y.name.substr(5)); });
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        EXPECT_EQ(back[i].name, rooms[i].name);
        EXPECT_EQ(back[i].node, rooms[i].node) << rooms[i].name;
        EXPECT_EQ(back[i].entry, rooms[i].entry) << rooms[i].name;
        EXPECT_EQ(back[i].hidden, rooms[i].hidden) << rooms[i].name;
    }
    EXPECT_EQ(b.RoomNode("room-3"), std::optional<std::string>("node-a")) << "hidden rooms are found by name";
    EXPECT_EQ(b.RoomNode("room-4"), std::optional<std::string>("node-b"));
    EXPECT_FALSE(b.RoomNode("nowhere"));
}

TEST_F(DirectoryTest, ANameClaimedTwiceAtOnceHasOneHolder) {
    // A single round could pass by lucky timing, so the race is run twenty times, each time on a
    // fresh name that no earlier claim has touched.
    for (int round = 0; round < 20; ++round) {
        const std::string name = "Camp" + std::to_string(round);
        std::atomic<int> ready{0};
        bool won[2] = {false, false};
        std::thread t[2];
        for (int i = 0; i < 2; ++i)
            t[i] = std::thread([&, i] {
                // Each thread has a Directory of its own, so the two claims meet at the server and
                // not in a shared client object.
                Directory d(Endpoint());
                // Connecting comes before the count, so that setting up the connection does not
                // spread the two claims apart. Both threads then spin until the other is ready as
                // well.
                d.Connect(nullptr);
                ++ready;
                while (ready.load() < 2) {
                }
                won[i] = d.ClaimName(name, "node-" + std::to_string(i), 30);
            });
        // The joins come before the results are read: they make the writes to won visible here,
        // and they end the threads' use of this round's local variables.
        for (auto& th : t) th.join();
        // Unequal means exactly one winner; two winners or none would both fail.
        ASSERT_NE(won[0], won[1]) << name;
        Directory d(Endpoint());
        EXPECT_EQ(d.ClaimHolder(name), won[0] ? "node-0" : "node-1");
        const std::string loser = won[0] ? "node-1" : "node-0";
        // The loser can neither prolong nor release the claim. ReleaseClaim is not asked for a
        // result, so the holder is read again afterwards.
        EXPECT_FALSE(d.RefreshClaim(name, loser, 30));
        d.ReleaseClaim(name, loser);
        EXPECT_EQ(d.ClaimHolder(name), won[0] ? "node-0" : "node-1") << "only the holder lets go";
    }
    Directory d(Endpoint());
    EXPECT_TRUE(d.ClaimName("Fire", "node-0", 30));
    EXPECT_TRUE(d.ClaimName("Fire", "node-0", 30)) << "a retry by the holder keeps it";
    EXPECT_FALSE(d.ClaimName("Fire", "node-1", 30));
    d.ReleaseClaim("Fire", "node-0");
    EXPECT_TRUE(d.ClaimName("Fire", "node-1", 30)) << "free again once released";
    EXPECT_TRUE(d.ClaimName("Brief", "node-0", 0.2));
    // The condition is itself the claim. It is refused while node-0 still holds the name, and the
    // first success ends the polling with node-1 as holder.
    EXPECT_TRUE(Eventually([&] { return d.ClaimName("Brief", "node-1", 30); }))
        << "a claim its holder stops refreshing lapses";
}

TEST_F(DirectoryTest, RedirectTokensAreOneUseAndBoundToClientRoomAndNode) {
    Directory d(Endpoint());
    const RedirectGrant grant{"alice", "Camp", "node-c"};
    auto token = d.IssueToken(grant, 30);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 48u);
    EXPECT_NE(d.IssueToken(grant, 30), token) << "every token is fresh";

    // Each forgery has its own reason to fail: the first has the right length and digits but was
    // never issued, the second has one wrong character, "*" would match any key if it were used as
    // a pattern, and the last is a real token with one character too many.
    struct Case {
        const char* what;
        std::string token;
        RedirectGrant claimed;
    } forged[] = {
        {"made up", std::string(48, 'a'), grant},
        {"not hex", std::string(47, 'a') + "*", grant},
        {"a key pattern", "*", grant},
        {"too long", *token + "0", grant},
    };
    for (auto& c : forged) EXPECT_FALSE(d.RedeemToken(c.token, c.claimed)) << c.what;
    // The real token is redeemed only after the forgeries, which shows that none of them used it
    // up.
    EXPECT_TRUE(d.RedeemToken(*token, grant));
    EXPECT_FALSE(d.RedeemToken(*token, grant)) << "used once";

    // Presented by another client, for another room or at another node: refused, and spent.
    for (auto wrong : {RedirectGrant{"mallory", "Camp", "node-c"}, RedirectGrant{"alice", "Other", "node-c"},
                       RedirectGrant{"alice", "Camp", "node-a"}}) {
        // Every wrong grant needs a fresh token, because the failed attempt spends it: even the
        // right grant is refused afterwards.
        auto t = d.IssueToken(grant, 30);
        ASSERT_TRUE(t);
        EXPECT_FALSE(d.RedeemToken(*t, wrong)) << wrong.userId << " " << wrong.room << " " << wrong.node;
        EXPECT_FALSE(d.RedeemToken(*t, grant));
    }
    auto brief = d.IssueToken(grant, 0.05);
    ASSERT_TRUE(brief);
    // The key is watched directly, since redeeming spends a token: a poll through RedeemToken
    // would consume it on the first try and prove nothing about expiry. A failed connection counts
    // as not yet and is tried again.
    EXPECT_TRUE(Eventually([&] {
        auto r = RedisConnection(Endpoint());
        return r.Connect(nullptr) && r.Command({"EXISTS", "emberwood:token:" + *brief})->integer == 0;
    }));
    EXPECT_FALSE(d.RedeemToken(*brief, grant)) << "expired";
}

class PasswordDirectoryTest : public WithRedis {
    // With this option the server refuses commands from a connection that has not given the
    // password.
    std::vector<std::string> ExtraArgs() override { return {"--requirepass", "fire-in-the-woods"}; }
};

TEST_F(PasswordDirectoryTest, TheDirectoryPasswordIsSentAndAWrongOneFails) {
    Directory none(Endpoint());
    // No password is configured here, so the text looked for is the server's own NOAUTH error,
    // passed on through lastError.
    EXPECT_FALSE(none.Heartbeat({"n", "ws://h:1"}, 5));
    EXPECT_NE(none.lastError().find("NOAUTH"), std::string::npos) << none.lastError();

    auto wrong = Endpoint();
    wrong.password = "guess";
    Directory bad(wrong);
    // A wrong password already fails in Connect, before any directory command is sent.
    EXPECT_FALSE(bad.Connect(nullptr));
    EXPECT_NE(bad.lastError().find("refused the password"), std::string::npos) << bad.lastError();

    auto right = Endpoint();
    ASSERT_TRUE(ParseRedisUrl("redis://:fire-in-the-woods@127.0.0.1:" + std::to_string(redis.port) + "/2",
                              right, nullptr));
    Directory good(right);
    ASSERT_TRUE(good.Connect(nullptr)) << good.lastError();
    EXPECT_TRUE(good.Heartbeat({"n", "ws://h:1"}, 5));
    EXPECT_EQ(good.Nodes().size(), 1u);
}

}  // namespace

namespace {

// The directory over TLS: a redis-server with a self-signed certificate for 127.0.0.1, trusted by its
// CA file; without it, or with another server name, the handshake fails.
class TlsDirectoryTest : public nettest::WithRedis {
  protected:
    // The certificate and key must exist before the base SetUp, whose server gets their paths
    // through ExtraArgs. The process id in the directory name keeps test processes that run at the
    // same time apart.
    void SetUp() override {
        certDir = std::filesystem::path(::testing::TempDir()) /
                  ("emberwood-redis-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(certDir);
        cert = (certDir / "cert.pem").string();
        key = (certDir / "key.pem").string();
        std::string why;
        ASSERT_TRUE(net::EnsureSelfSignedCertificate(cert, key, &why)) << why;
        WithRedis::SetUp();
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so cleaning up
        // cannot fail the test.
        std::error_code ec;
        std::filesystem::remove_all(certDir, ec);
    }
    // The port is chosen here and kept in tlsPort, from which the test builds its address. Redis
    // asks clients for a certificate by default once TLS is on; the last option turns that off, as
    // the directory client is given none here.
    std::vector<std::string> ExtraArgs() override {
        tlsPort = nettest::FreeLoopbackPort();
        return {"--tls-port",         std::to_string(tlsPort),
                "--tls-cert-file",    cert,
                "--tls-key-file",     key,
                "--tls-auth-clients", "no"};
    }
    std::filesystem::path certDir;
    std::string cert, key;
    uint16_t tlsPort = 0;
};

TEST_F(TlsDirectoryTest, TheDirectoryOverTlsIsVerified) {
    RedisEndpoint ep;
    ASSERT_TRUE(ParseRedisUrl("rediss://127.0.0.1:" + std::to_string(tlsPort), ep, nullptr));
    // A self-signed certificate is its own issuer, so the same file serves as the CA file.
    ep.tls.caFile = cert;
    Directory good(ep);
    ASSERT_TRUE(good.Connect(nullptr)) << good.lastError();
    EXPECT_TRUE(good.Heartbeat({"n", "ws://h:1"}, 5));
    EXPECT_EQ(good.Nodes().size(), 1u);

    auto untrusted = ep;
    untrusted.tls.caFile.clear();  // the system store does not know this certificate
    Directory noCa(untrusted);
    EXPECT_FALSE(noCa.Connect(nullptr));
    EXPECT_NE(noCa.lastError().find("TLS handshake"), std::string::npos) << noCa.lastError();

    auto otherName = ep;
    otherName.tls.serverName = "directory.example";
    Directory wrongName(otherName);
    EXPECT_FALSE(wrongName.Connect(nullptr)) << "the certificate is for localhost and 127.0.0.1 only";
}

}  // namespace
