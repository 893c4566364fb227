// The room service fed raw messages, as a hostile client would send them: nothing it sends may crash
// the service, reach other members, or change what it may not touch.
#include <gtest/gtest.h>

#include <engine/Clock.h>
#include <engine/Log.h>

#include "Protocol.h"
#include "ServiceTestSupport.h"
#include "net/room/RoomService.h"

using namespace net;

namespace {

// Feeds encoded messages straight into a RoomService, with no sockets or threads, and reads back
// from each Conn what the service sent it or why it was closed. The effects of a message are there
// when Send returns, so the tests check at once. Limits come from Config and time from the virtual
// clock, which makes the expected counts exact.
class ServiceInput : public ::testing::Test {
  protected:
    ServiceInput() : service(Config(), clock) { ew::Logger::SetConsole(false); }
    // The tests count on these figures: ten offences lie between one and two passes over the nine
    // junk messages, and a burst of 100 leaves 98 after a member's auth and join. A change here
    // changes their expectations.
    static room::ServiceConfig Config() {
        room::ServiceConfig c;
        c.offencesBeforeClose = 10;
        c.ratePerSecond = 50;
        c.rateBurst = 100;
        c.logRooms = false;
        return c;
    }
    // Attaches a connection and authenticates it, with user standing in both text fields. This
    // takes one message from the connection's burst and leaves the service's answer in what it has
    // received.
    Conn Open(const std::string& user) {
        Conn c;
        c.s = service.Attach(c.ep);
        Send(c, Array{proto::Auth, proto::kVersion, user, user});
        return c;
    }
    void Send(Conn& c, const Array& msg) { service.OnMessage(c.s, codec::Encode(Value(msg))); }
    // Two members in room "R": actor 1 (master) and actor 2.
    void TwoInRoom() {
        // The order gives the roles: the creator becomes actor 1 and master, the one who joins
        // becomes actor 2. Numbers such as 1001 and 2000 in the tests rest on this.
        a = Open("a");
        b = Open("b");
        Send(a, Array{proto::CreateRoom, "R", Table{}});
        Send(b, Array{proto::JoinRoom, "R", Value(), Value(), 0});
        // Forgets the replies of the set-up, so a test can expect an empty list or exactly its own
        // messages.
        a.ep->got.clear();
        b.ep->got.clear();
    }
    // Declared before service, which is constructed with it: members are built in declaration
    // order and destroyed in reverse, so the clock outlives the service.
    ew::VirtualClock clock;
    room::RoomService service;
    Conn a, b;
};

TEST_F(ServiceInput, MalformedMessagesAreRefusedAndRepeatedOnesCloseOnlyTheSender) {
    TwoInRoom();
    const std::vector<std::string> junk = {
        "",
        "\xc1",
        std::string("\x92\x09", 2),                                   // a call missing its fields
        codec::Encode(Value(Table{{"op", 9}})),                       // not an array
        codec::Encode(Value(Array{"9"})),                             // op as a string
        codec::Encode(Value(Array{999})),                             // unknown op
        codec::Encode(Value(Array{proto::Rpc, "x", 1, 2, 3, 4, 5})),  // wrong field types
        codec::Encode(Value(Array{proto::SetProps, 0, Array{}, Value()})),
        codec::Encode(Value(Array{proto::Instantiate, 1001, "T", 1, 2, Value(), 0, 0})),
    };
    // Nine messages can be at most nine offences, one short of the ten that Config allows, so the
    // connection must still be open afterwards.
    for (auto& j : junk) service.OnMessage(b.s, j);
    EXPECT_TRUE(a.ep->got.empty()) << "the other member notices nothing";
    EXPECT_TRUE(b.ep->closedWith.empty());
    // The limit is crossed during this second pass. The messages left in it reach the service
    // after the close and must do no harm either.
    for (auto& j : junk) service.OnMessage(b.s, j);
    EXPECT_EQ(b.ep->closedWith, "protocol violations");
    EXPECT_TRUE(a.ep->got.empty());
    // The room hears of the departure only when the connection is reported closed, not when the
    // service decides to close it.
    service.OnClosed(b.s);
    EXPECT_EQ(a.ep->Ops(), (std::vector<int>{proto::PlayerLeft}));
}

TEST_F(ServiceInput, NothingButRegionAndAuthBeforeAuthentication) {
    Conn c;
    // Attached by hand, because Open would authenticate at once.
    c.s = service.Attach(c.ep);
    Send(c, Array{proto::CreateRoom, "R", Table{}});
    // Answered although the call before it was refused: a request made too early does not end the
    // connection.
    Send(c, Array{proto::GetRegion, "eu"});
    EXPECT_EQ(c.ep->Ops(), (std::vector<int>{proto::Error, proto::RegionAddress}));
    EXPECT_EQ(c.ep->Refusals(), std::vector<int>{static_cast<int>(ErrorCode::NotAuthenticated)});
    // A wrong version closes the connection at the first try, without ten offences being gathered.
    Send(c, Array{proto::Auth, 99, "u", "u"});
    EXPECT_EQ(c.ep->closedWith, "protocol version");
}

TEST_F(ServiceInput, AFloodIsCutAtTheRateLimit) {
    TwoInRoom();
    // The clock stands still, so nothing is refilled: 100 less two leaves 98 calls to pass on, and
    // the other 102 are dropped. The drops count as offences, which is why the sender ends up
    // closed.
    for (int i = 0; i < 200; ++i) Send(b, Array{proto::Rpc, 5, "Spam", 3, 0, Array{}, false});
    EXPECT_EQ(a.ep->got.size(), 98u)
        << "the burst (less the two for auth and join) passes, the rest is dropped";
    EXPECT_EQ(b.ep->closedWith, "protocol violations");
    // Time refills the bucket of a well-behaved client.
    clock.Advance(1.0);
    a.ep->got.clear();
    // Forty calls are fewer than the 50 that one second refills.
    for (int i = 0; i < 40; ++i) Send(a, Array{proto::Rpc, 5, "Ok", 3, 0, Array{}, false});
    EXPECT_TRUE(a.ep->closedWith.empty());
}

TEST_F(ServiceInput, ObjectsOfOthersAreOffLimits) {
    TwoInRoom();
    // The object under attack in most of the cases below: made by actor 1 under an id of its own,
    // so b has no right to it.
    Send(a,
         Array{proto::Instantiate, 1001, "Wolf", ew::Vector3{}, ew::Quaternion{0, 0, 0, 1}, Array{}, 1, 1});
    b.ep->got.clear();
    struct Case {
        const char* what;
        Array msg;
        ErrorCode code;
    };
    // View ids are the actor number times 1000 plus n, with n = 0 not allowed. For b, actor 2,
    // 1002 therefore lies in actor 1's range, and 2000 is its own range but n = 0.
    const std::vector<Case> cases = {
        {"instantiate under actor 1's ids",
         Array{proto::Instantiate, 1002, "X", ew::Vector3{}, ew::Quaternion{}, Array{}, 1, 1},
         ErrorCode::NotAllowed},
        {"view id n = 0",
         Array{proto::Instantiate, 2000, "X", ew::Vector3{}, ew::Quaternion{}, Array{}, 1, 1},
         ErrorCode::NotAllowed},
        {"destroy the master's object", Array{proto::Destroy, 1001}, ErrorCode::NotAllowed},
        {"take the master's object", Array{proto::Transfer, 1001, 2}, ErrorCode::NotAllowed},
        {"stream the master's object", Array{proto::State, 1001, 1}, ErrorCode::NotAllowed},
        {"call an unknown object", Array{proto::Rpc, 4242, "X", 3, 0, Array{}, false},
         ErrorCode::NoSuchObject},
        {"set the room's scene", Array{proto::SetProps, 0, Table{{"curScn", "X"}}, Value()},
         ErrorCode::NotAllowed},
        {"change the password", Array{proto::SetProps, 0, Table{{"pwd", "X"}}, Value()},
         ErrorCode::NotAllowed},
        {"set the master's properties", Array{proto::SetProps, 1, Table{{"inAd", true}}, Value()},
         ErrorCode::NotAllowed},
        {"seize the master role", Array{proto::SetMaster, 2}, ErrorCode::NotAllowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that exactly one refusal with the expected code, and silence
        // for a, belong to this message alone.
        b.ep->got.clear();
        a.ep->got.clear();
        Send(b, c.msg);
        EXPECT_EQ(b.ep->Refusals(), std::vector<int>{static_cast<int>(c.code)});
        EXPECT_TRUE(a.ep->got.empty());
    }
}

TEST_F(ServiceInput, TheRoomCacheIsBoundedInEntriesAndInBytes) {
    struct Case {
        const char* what;
        std::size_t entries, bytes;
        std::size_t argBytes;
        std::size_t kept;
    };
    // Each row lets one limit bite while the other is far off. With 4000 bytes, three calls of a
    // little over 1000 fit and a fourth would go over; of the 20 calls sent, 17 are refused there
    // and 12 in the first row.
    const std::vector<Case> cases = {
        {"entries", 8, 1 << 20, 10, 8},
        {"bytes", 4096, 4000, 1000, 3},  // each cached call is a little over 1000 bytes
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        room::ServiceConfig cfg = Config();
        cfg.maxCacheEntries = k.entries;
        cfg.maxCacheBytes = k.bytes;
        // Rates far above need, so a refusal can only come from the cache limits.
        cfg.ratePerSecond = 1e6;
        cfg.rateBurst = 1e6;
        room::RoomService small(cfg, clock);
        Conn c;
        c.s = small.Attach(c.ep);
        small.OnMessage(c.s, codec::Encode(Value(Array{proto::Auth, proto::kVersion, "u", "u"})));
        small.OnMessage(c.s, codec::Encode(Value(Array{proto::CreateRoom, "R", Table{}})));
        // Each call has its own name and false in its last field, so none takes another's place
        // and each asks for an entry of its own.
        for (int i = 0; i < 20; ++i)
            small.OnMessage(c.s, codec::Encode(Value(Array{proto::Rpc, 5, "Buf" + std::to_string(i), 4, 0,
                                                           Array{std::string(k.argBytes, 'x')}, false})));
        EXPECT_EQ(small.Stats().cacheEntries, k.kept);
        EXPECT_LE(small.Stats().cacheBytes, k.bytes);
        EXPECT_EQ(c.ep->Refusals(), std::vector<int>(20 - k.kept, static_cast<int>(ErrorCode::LimitReached)));
        EXPECT_TRUE(c.ep->closedWith.empty()) << "a full cache is no offence";
    }
}

// The cache keeps one latest-only call per object and call name and one owner record per object; a
// newer one takes the old one's place. An object destroyed and made again under the same view id starts
// afresh: a joiner replays only what belongs to the new object, in the order it was cached.
TEST_F(ServiceInput, ReplacedCacheEntriesFollowTheirObjectThroughADestroyAndARemake) {
    TwoInRoom();
    auto make = [&] {
        Send(a, Array{proto::Instantiate, 1001, "Wolf", ew::Vector3{}, ew::Quaternion{0, 0, 0, 1}, Array{}, 1,
                      1});
    };
    // The true in the last field makes the call latest-only: a later Sync on the same object
    // replaces the cached one, while Fuel keeps an entry of its own.
    auto sync = [&](int n) { Send(a, Array{proto::Rpc, 1001, "Sync", 4, 0, Array{n}, true}); };
    auto fuel = [&](int n) { Send(a, Array{proto::Rpc, 1001, "Fuel", 4, 0, Array{n}, true}); };
    make();
    for (int n = 0; n < 3; ++n) sync(n);
    fuel(0);
    // Given away by a and handed back by b, as each owns the object at that moment. Two transfers
    // leave one owner record, and a owns the object again for the destroy.
    Send(a, Array{proto::Transfer, 1001, 2});
    Send(b, Array{proto::Transfer, 1001, 1});
    EXPECT_EQ(service.Stats().cacheEntries, 4u);  // instantiation, Sync, Fuel, owner
    Send(a, Array{proto::Destroy, 1001});
    EXPECT_EQ(service.Stats().cacheEntries, 0u);

    make();
    sync(10);
    fuel(10);
    // The replacement goes to the end of the cache instead of into the old entry's slot. That is
    // why the joiner sees Fuel 10 before Sync 11, although Sync was first called before Fuel.
    sync(11);
    Send(a, Array{proto::Transfer, 1001, 2});
    EXPECT_TRUE(a.ep->Refusals().empty());
    EXPECT_EQ(service.Stats().cacheEntries, 4u);

    Conn c = Open("c");
    Send(c, Array{proto::JoinRoom, "R", Value(), Value(), 0});
    // Turns what the joiner received into short words in order of arrival. Messages of other
    // kinds, such as the join reply, are passed over.
    std::vector<std::string> replay;
    for (auto& m : c.ep->got) {
        const auto op = *m[0].AsInteger();
        if (op == proto::Instantiated) replay.push_back("made");
        if (op == proto::OwnerChanged) replay.push_back("owner " + std::to_string(*m[3].AsInteger()));
        if (op == proto::RpcEvent)
            replay.push_back(std::string(*m[3].As<std::string>()) + " " +
                             std::to_string(*(*m[4].As<Array>())[0].AsInteger()));
    }
    EXPECT_EQ(replay, (std::vector<std::string>{"made", "Fuel 10", "Sync 11", "owner 2"}));
}

TEST_F(ServiceInput, APasswordIsNeverSentToAnyone) {
    const std::string pw = "pl41n-s3cret";
    a = Open("a");
    b = Open("b");
    // In the lobby before the room exists, so it is also sent the news of the room's creation and
    // changes.
    Conn lobby = Open("c");
    Send(lobby, Array{proto::JoinLobby});
    // Both ways a client may give it: the option, and (older menus) a "pwd" property listed in the lobby.
    Send(a, Array{proto::CreateRoom, "R",
                  Table{{"password", pw},
                        {"props", Table{{"pwd", pw}, {"hasPwd", true}}},
                        {"lobbyKeys", Array{"pwd", "hasPwd"}}}});
    Send(b, Array{proto::JoinRoom, "R", "wrong", Value(), 0});
    Send(b, Array{proto::JoinRoom, "R", pw, Value(), 0});
    // The new password contains the old one, so one search for pw finds either of them.
    Send(a, Array{proto::SetProps, 0, Table{{"pwd", pw + "2"}, {"hasPwd", true}}, Value()});
    ASSERT_EQ(b.ep->Ops().back(), proto::PropsChanged);
    for (Conn* c : {&a, &b, &lobby}) {
        EXPECT_EQ(c->ep->raw.find(pw), std::string::npos);
        // The search is case-sensitive, so "hasPwd" does not match. Its presence, checked next,
        // shows that properties did reach each of the three and only the password entry was held
        // back.
        EXPECT_EQ(c->ep->raw.find("pwd"), std::string::npos);
        EXPECT_NE(c->ep->raw.find("hasPwd"), std::string::npos);
    }
    EXPECT_EQ(b.ep->Ops(),
              (std::vector<int>{proto::Welcome, proto::JoinFailed, proto::JoinOk, proto::PropsChanged}));
}

TEST_F(ServiceInput, AConnectionReplacedByARejoinSpeaksForNobody) {
    TwoInRoom();
    Send(b, Array{proto::LeaveRoom, true});
    Send(b, Array{proto::JoinRoom, "R", Value(), Value(), 0});  // back as a new member, actor 3
    // The last message is the reply to the second join; its field 10 holds the token that a rejoin
    // must present.
    std::string token = *b.ep->got.back()[10].As<std::string>();
    // A second connection of the same player takes actor 3 over while the first is not yet seen gone.
    Conn again = Open("b");
    // Same user, with the token and the actor number 3, so the service hands over the existing
    // member instead of adding one.
    Send(again, Array{proto::JoinRoom, "R", Value(), token, 3});
    ASSERT_EQ(again.ep->Ops().back(), proto::JoinOk);
    EXPECT_EQ(b.ep->closedWith, "replaced by a rejoin");
    a.ep->got.clear();
    Send(b, Array{proto::Rpc, 5, "Stale", 3, 0, Array{}, false});
    Send(b, Array{proto::SetProps, 3, Table{{"inAd", true}}, Value()});
    EXPECT_TRUE(a.ep->got.empty()) << "nothing the old connection sends reaches the room";
    // Both messages are answered with a refusal rather than dropped in silence.
    EXPECT_EQ(b.ep->Refusals(), std::vector<int>(2, static_cast<int>(ErrorCode::NotAllowed)));
    service.OnClosed(b.s);
    EXPECT_TRUE(a.ep->got.empty()) << "and its close does not drop the new connection's member";
    // The member itself lives on: what the new connection sends still reaches the room.
    Send(again, Array{proto::Rpc, 5, "Fresh", 3, 0, Array{}, false});
    EXPECT_EQ(a.ep->Ops(), std::vector<int>{proto::RpcEvent});
}

TEST_F(ServiceInput, ALongRoomListArrivesWholeInMessagesOfBoundedSize) {
    std::vector<Conn> hosts;
    for (int i = 0; i < 450; ++i) {
        hosts.push_back(Open("h" + std::to_string(i)));
        Send(hosts.back(), Array{proto::CreateRoom, "Room_" + std::to_string(1000 + i), Table{}});
    }
    Conn watcher = Open("w");
    Send(watcher, Array{proto::JoinLobby});
    // Both sums are needed: 450 entries show that no part of the list was lost, three messages
    // that it was split.
    std::size_t entries = 0, messages = 0;
    for (auto& m : watcher.ep->got)
        if (*m[0].AsInteger() == proto::RoomList) {
            ++messages;
            entries += m[1].As<Array>()->size();
        }
    EXPECT_EQ(entries, 450u);
    EXPECT_EQ(messages, 3u);
}

TEST_F(ServiceInput, NamesFromClientsCannotBreakLogLines) {
    room::ServiceConfig cfg = Config();
    cfg.logRooms = true;
    // A service of its own, since the fixture's is built with room logging off.
    room::RoomService logged(cfg, clock);
    ew::LogCapture log(ew::Logger::Process());
    Conn c;
    c.s = logged.Attach(c.ep);
    logged.OnMessage(c.s, codec::Encode(Value(Array{proto::Auth, proto::kVersion, "u\nforged", "u"})));
    // The name closes the quotation, starts a new line and imitates a log entry of the service.
    logged.OnMessage(
        c.s, codec::Encode(Value(Array{proto::CreateRoom, "Camp\"\ninfo: [net] room closed \"X", Table{}})));
    ASSERT_EQ(log.texts().size(), 1u);
    // Quotes and newlines inside the names come out as \x22 and \x0a, so only the log's own quotes
    // remain and the entry stays on one line.
    EXPECT_EQ(log.texts()[0],
              "[net] room created \"Camp\\x22\\x0ainfo: [net] room closed \\x22X\" by u\\x0aforged (max 16)");
}

TEST_F(ServiceInput, PasswordsAreKeptOnlyAsSaltedHashes) {
    auto h1 = room::PasswordHash::Make("s3cret");
    auto h2 = room::PasswordHash::Make("s3cret");
    // Each Make draws a new salt, so equal passwords cannot be recognised by equal hashes.
    EXPECT_NE(h1.salt, h2.salt);
    EXPECT_NE(h1.hash, h2.hash);
    EXPECT_EQ(h1.hash.find("s3cret"), std::string::npos);
    EXPECT_TRUE(h1.Matches("s3cret"));
    EXPECT_FALSE(h1.Matches("s3cre"));
    EXPECT_FALSE(h1.Matches(""));
}

}  // namespace
