// Clients that stay inside every rate and size limit of one message and still try to lock others out:
// a lobby flooded through room properties, a room made impossible to join, key derivations burnt by the
// thousand, a refused change that loses keys, lobby flags set by a guest, rooms created without end.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>

#include <engine/Clock.h>
#include <engine/Log.h>

#include "Protocol.h"
#include "ServerGuards.h"
#include "ServiceTestSupport.h"
#include "Tls.h"
#include "net/room/RoomService.h"

using namespace net;

namespace {

// An int, because the tests compare it with the plain numbers that Refusals() and
// LastJoinFailure() give.
constexpr int kLimit = static_cast<int>(ErrorCode::LimitReached);

// Runs the room service in-process, without sockets: messages are encoded and handed straight to
// OnMessage, and the answers are read from the connection's recording endpoint. Time stands still
// unless a test advances the clock.
class Hostile : public ::testing::Test {
  protected:
    Hostile() { ew::Logger::SetConsole(false); }
    // The message rate is set so high that it does not come into play; a refusal in these tests
    // then comes from the limit under test.
    static room::ServiceConfig Config() {
        room::ServiceConfig c;
        c.logRooms = false;
        c.ratePerSecond = 1e6;
        c.rateBurst = 1e6;
        return c;
    }
    // Replaces any earlier service, so a test that needs its own limits calls this before its
    // first Open. Sessions belong to the service they were attached to.
    room::RoomService& Service(room::ServiceConfig c = Config()) {
        service = std::make_unique<room::RoomService>(std::move(c), clock);
        return *service;
    }
    // Attaches and authenticates, with the same text as user id and name, and starts a service
    // with the default test limits if there is none. The recorded answers are cleared, so a test
    // finds only what follows the login.
    Conn Open(const std::string& user) {
        if (!service) Service();
        Conn c;
        c.s = service->Attach(c.ep);
        Send(c, Array{proto::Auth, proto::kVersion, user, user});
        c.ep->got.clear();
        return c;
    }
    // Goes through the real encoding, so the service decodes the message as it would one from the
    // network.
    void Send(Conn& c, const Array& msg) { service->OnMessage(c.s, codec::Encode(Value(msg))); }
    // Searches from the newest message back and gives the code of the last failed join or
    // creation. Zero means there was none, which is why the tables below use 0 for success.
    static int LastJoinFailure(const Conn& c) {
        for (auto it = c.ep->got.rbegin(); it != c.ep->got.rend(); ++it)
            if (*(*it)[0].AsInteger() == proto::JoinFailed) return static_cast<int>(*(*it)[1].AsInteger());
        return 0;
    }
    // The result points into the recorded messages, so use it before they are cleared or more
    // arrive. Null means no message of that kind is recorded.
    static const Array* Last(const Conn& c, int op) {
        for (auto it = c.ep->got.rbegin(); it != c.ep->got.rend(); ++it)
            if (*(*it)[0].AsInteger() == op) return &*it;
        return nullptr;
    }

    // Declared before the service, which is built on it: members are destroyed in reverse order,
    // so the clock outlives the service.
    ew::VirtualClock clock;
    std::unique_ptr<room::RoomService> service;
};

// ---- what a room publishes to the lobby ------------------------------------------------------------

TEST_F(Hostile, WhatARoomPublishesToTheLobbyIsBoundedAndEveryListFitsAClient) {
    Conn watcher = Open("watcher");
    Send(watcher, Array{proto::JoinLobby});
    // A case first creates a room and then, if change is not empty, changes its properties.
    // createFails is the expected failure code of the creation, 0 for none.
    struct Case {
        const char* what;
        Table props;
        Array lobbyKeys;
        Table change;  // then set by the room's master
        int createFails;
        bool changeRefused;
    };
    Array seventeen;
    Table many;
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back("k" + std::to_string(i));
        many["k" + std::to_string(i)] = 1;
    }
    const std::string big(60 * 1024, 'x');
    // The cases keep the limits apart. Seventeen keys are too many, but nine are accepted at
    // creation, so the case with nine fails only later on its 9 x 250 = 2250 bytes of values. The
    // last case shows that the lobby's limits leave a key alone that is not among lobbyKeys.
    const std::vector<Case> cases = {
        {"the menu's flag", Table{{"hasPwd", true}}, Array{"hasPwd"}, Table{{"hasPwd", false}}, 0, false},
        {"more lobby keys than a room may show", many, seventeen, Table{}, kLimit, false},
        {"a 300-byte lobby value", Table{{"tag", std::string(300, 'x')}}, Array{"tag"}, Table{}, kLimit,
         false},
        {"a 60 kB lobby value set later", Table{{"tag", "x"}}, Array{"tag"}, Table{{"tag", big}}, 0, true},
        {"lobby values over the room's total", Table{{"a", "x"}, {"b", "x"}},
         Array{"a", "b", "c", "d", "e", "f", "g", "h", "i"},
         Table{{"a", std::string(250, 'a')},
               {"b", std::string(250, 'b')},
               {"c", std::string(250, 'c')},
               {"d", std::string(250, 'd')},
               {"e", std::string(250, 'e')},
               {"f", std::string(250, 'f')},
               {"g", std::string(250, 'g')},
               {"h", std::string(250, 'h')},
               {"i", std::string(250, 'i')}},
         0, true},
        {"a big value on a key the lobby does not show", Table{}, Array{"hasPwd"}, Table{{"notes", big}}, 0,
         false},
    };
    // Rooms of earlier cases stay open, so each case takes a new host and a new room name.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Conn host = Open("h" + std::to_string(round));
        const std::string name = "R" + std::to_string(round++);
        // Cleared before the creation and again before the change, so that a room list found
        // afterwards can be put down to that one step.
        watcher.ep->got.clear();
        Send(host, Array{proto::CreateRoom, name, Table{{"props", c.props}, {"lobbyKeys", c.lobbyKeys}}});
        EXPECT_EQ(LastJoinFailure(host), c.createFails);
        // A refused creation leaves no room whose properties could be changed.
        if (c.createFails) continue;
        ASSERT_NE(Last(watcher, proto::RoomList), nullptr);
        watcher.ep->got.clear();
        if (!c.change.empty()) Send(host, Array{proto::SetProps, 0, c.change, Value()});
        // The whole list is compared: exactly one refusal, or none at all.
        EXPECT_EQ(host.ep->Refusals(), c.changeRefused ? std::vector<int>{kLimit} : std::vector<int>{});
        if (c.changeRefused) {
            EXPECT_EQ(Last(watcher, proto::RoomList), nullptr) << "nothing refused is listed";
        }
        EXPECT_TRUE(watcher.ep->closedWith.empty());
    }

    // The issue's attack: 42 changes of a lobby-visible key of 60 kB each. None is published, and the
    // lobby member's traffic stays small.
    Conn attacker = Open("attacker");
    // The key x is named as visible to the lobby but has no value yet, so the creation itself
    // stays within the limits.
    Send(attacker, Array{proto::CreateRoom, "Flood", Table{{"lobbyKeys", Array{"hasPwd", "x"}}}});
    // Only bytes sent from here on count. The bound of 1024 below is far less than a single value
    // of 60 kB, so one published change would break it.
    watcher.ep->raw.clear();
    for (int i = 0; i < 42; ++i)
        Send(attacker,
             Array{proto::SetProps, 0, Table{{"x", std::string(60 * 1024, 'a' + i % 26)}}, Value()});
    EXPECT_EQ(attacker.ep->Refusals(), std::vector<int>(42, kLimit));
    EXPECT_LT(watcher.ep->raw.size(), 1024u);
    EXPECT_TRUE(attacker.ep->closedWith.empty()) << "a refused change is no offence";
}

TEST_F(Hostile, TheListOnEnteringTheLobbyComesInMessagesAClientDecodesAndNoMoreThanItsQueueTakes) {
    room::ServiceConfig cfg = Config();
    // Room for a little over half of the 480 kB: each room shows 8 x 240 = 1920 bytes of values,
    // so at most some 136 of the 240 rooms fit. The bounds of 100 and 240 further down rest on
    // this.
    cfg.maxLobbyListBytes = 256 * 1024;
    Service(cfg);
    // 240 rooms showing the most a room may show (about 2 kB each): 480 kB in all.
    std::vector<Conn> hosts;
    Table props;
    Array keys;
    for (int i = 0; i < 8; ++i) {
        props["k" + std::to_string(i)] = std::string(240, 'v');
        keys.push_back("k" + std::to_string(i));
    }
    for (int i = 0; i < 240; ++i) {
        // Every room has its own host, so the cap on rooms per connection does not interfere.
        hosts.push_back(Open("h" + std::to_string(i)));
        Send(hosts.back(), Array{proto::CreateRoom, "Room_" + std::to_string(1000 + i),
                                 Table{{"props", props}, {"lobbyKeys", keys}}});
        ASSERT_EQ(LastJoinFailure(hosts.back()), 0);
    }
    // Must be in place before the watcher enters the lobby, since the line about the cut list is
    // written then.
    ew::LogCapture log(ew::Logger::Process());
    Conn watcher = Open("w");
    Send(watcher, Array{proto::JoinLobby});
    std::size_t entries = 0, bytes = 0;
    for (std::size_t i = 0; i < watcher.ep->got.size(); ++i) {
        // The list may be spread over several messages, so entries and bytes are summed over all
        // of them, while the size limit is checked for each message alone.
        if (*watcher.ep->got[i][0].AsInteger() != proto::RoomList) continue;
        entries += watcher.ep->got[i][1].As<Array>()->size();
        bytes += watcher.ep->sizes[i];
        EXPECT_LE(watcher.ep->sizes[i], cfg.maxListMessageBytes);
    }
    EXPECT_LE(bytes, cfg.maxLobbyListBytes + 1024);
    EXPECT_GT(entries, 100u);
    EXPECT_LT(entries, 240u);
    ASSERT_EQ(log.texts().size(), 1u);
    // The logged number has to equal the number of entries the watcher really received, so the log
    // and the delivery are checked against each other.
    EXPECT_NE(log.texts()[0].find("room list cut to " + std::to_string(entries) + " of 240 rooms"),
              std::string::npos)
        << log.texts()[0];
}

// ---- what a room holds ---------------------------------------------------------------------------

TEST_F(Hostile, WhatARoomHoldsIsAlwaysDeliverableToAJoiner) {
    // acceptedAtMost is an upper bound, not an exact count: of twelve changes with at most two
    // accepted, at least ten must be refused. A tighter limit would still pass.
    struct Case {
        const char* what;
        int target;  // 0: the room, 1: the member's own properties
        std::size_t valueBytes;
        int changes;
        int acceptedAtMost;
    };
    const std::vector<Case> cases = {
        {"room properties of 60 kB each", 0, 60 * 1024, 12, 2},
        {"player properties of 10 kB each", 1, 10 * 1024, 12, 1},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string room = "R" + std::to_string(round++);
        Conn host = Open("h" + room);
        Send(host, Array{proto::CreateRoom, room, Table{}});
        // Every change uses a new key, so the sizes add up. Writing the same key again would only
        // replace its value, and the total would never grow.
        for (int i = 0; i < c.changes; ++i)
            Send(host, Array{proto::SetProps, c.target,
                             Table{{"k" + std::to_string(i), std::string(c.valueBytes, 'x')}}, Value()});
        const auto refusals = host.ep->Refusals();
        EXPECT_GE(static_cast<int>(refusals.size()), c.changes - c.acceptedAtMost);
        EXPECT_EQ(refusals, std::vector<int>(refusals.size(), kLimit));
        Conn joiner = Open("j" + room);
        Send(joiner, Array{proto::JoinRoom, room, Value(), Value(), 0});
        // What was accepted must still fit: the joiner gets the room's properties and its members'
        // in a single answer.
        ASSERT_NE(Last(joiner, proto::JoinOk), nullptr) << "the join answer decodes";
    }

    // Nested deeper than a join answer may carry it.
    Conn host = Open("deep");
    Send(host, Array{proto::CreateRoom, "Deep", Table{}});
    Value v = 1;
    // Wraps the number in eight arrays, inside the table of the change. The value is only a few
    // bytes, so the refusal is for depth and not for size.
    for (int i = 0; i < 8; ++i) v = Value(Array{v});
    Send(host, Array{proto::SetProps, 1, Table{{"d", v}}, Value()});
    EXPECT_EQ(host.ep->Refusals(), std::vector<int>{kLimit});

    // Buffered calls up to the cache limit: the answer and the replay fit what a connection is sent.
    room::ServiceConfig cfg = Config();
    // Consistent adjusts cfg itself to a send queue of 2 MiB, so it has to run before the checks
    // below and before the service gets its copy.
    auto changes = cfg.Consistent(2 * 1024 * 1024);
    EXPECT_LE(cfg.maxCacheBytes + cfg.JoinAnswerBound(), cfg.maxJoinBytes);
    EXPECT_LE(cfg.maxJoinBytes, 2u * 1024 * 1024);
    EXPECT_LT(cfg.JoinAnswerBound(), codec::Limits{}.maxBytes);
    Service(cfg);
    Conn a = Open("a");
    Send(a, Array{proto::CreateRoom, "Cache", Table{}});
    // 60 calls of 60 KiB are about 3.5 MiB, more than the whole 2 MiB a connection is sent, so
    // some of them must be refused.
    for (int i = 0; i < 60; ++i)
        Send(a, Array{proto::Rpc, 5, "Buf", 1, 0, Array{std::string(60 * 1024, 'c')}, false});
    EXPECT_FALSE(a.ep->Refusals().empty());
    Conn b = Open("b");
    Send(b, Array{proto::JoinRoom, "Cache", Value(), Value(), 0});
    ASSERT_NE(Last(b, proto::JoinOk), nullptr);
    // The raw bytes hold the join answer and the replayed calls together, so this bounds the sum
    // and not just the answer.
    EXPECT_LE(b.ep->raw.size(), cfg.maxJoinBytes);
}

TEST_F(Hostile, AJoinerThatCannotBeServedIsToldWhyAndIsNoMember) {
    room::ServiceConfig cfg = Config();
    cfg.maxJoinBytes = 48 * 1024;  // not brought in line (Consistent): the room may grow past it
    Service(cfg);
    Conn host = Open("host");
    Send(host, Array{proto::CreateRoom, "Big", Table{}});
    Send(host, Array{proto::SetProps, 0, Table{{"blob", std::string(60 * 1024, 'x')}}, Value()});
    // The room's own limits allow the 60 KiB value. Only the delivery to a joiner, at 48 KiB, is
    // too small for it.
    ASSERT_TRUE(host.ep->Refusals().empty());
    Conn joiner = Open("joiner");
    Send(joiner, Array{proto::JoinRoom, "Big", Value(), Value(), 0});
    const Array* failed = Last(joiner, proto::JoinFailed);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(*(*failed)[1].AsInteger(), static_cast<int>(ErrorCode::RoomTooLarge));
    EXPECT_EQ(*(*failed)[2].As<std::string>(), "room too large to deliver");
    // The failed join leaves no trace: only the host is counted as a member, and it was not told
    // of anyone joining.
    EXPECT_EQ(service->Stats().members, 1u);
    EXPECT_EQ(Last(host, proto::PlayerJoined), nullptr);
}

TEST_F(Hostile, ConsistentBringsLooseLimitsInLineAndSaysWhat) {
    room::ServiceConfig cfg;
    cfg.maxCacheBytes = 8 * 1024 * 1024;  // the old default, above the send queue
    cfg.maxRoomPropsBytes = 1024 * 1024;  // more than a join answer may carry
    // One line is returned for each limit that had to be brought in line, two here. The relations
    // checked below are those that keep a full room deliverable: cache and join answer together
    // fit maxJoinBytes, and that fits the send queue.
    const auto lines = cfg.Consistent(2 * 1024 * 1024);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_LT(cfg.JoinAnswerBound(), codec::Limits{}.maxBytes);
    EXPECT_LE(cfg.maxCacheBytes + cfg.JoinAnswerBound(), cfg.maxJoinBytes);
    EXPECT_LE(cfg.maxJoinBytes, 2u * 1024 * 1024);
    room::ServiceConfig defaults;
    EXPECT_TRUE(defaults.Consistent(2 * 1024 * 1024).empty()) << "the defaults are consistent";
}

// ---- property changes ----------------------------------------------------------------------------

TEST_F(Hostile, ARefusedPropertyChangeLeavesEveryKeyAsItWas) {
    struct Case {
        const char* what;
        Table change;
    };
    // Every case joins an acceptable change of "keep" to something that breaks a limit. If the
    // keys were applied one by one, "keep" would already be changed or gone when the refusal came.
    Table tooMany{{"keep", 2}};
    for (int i = 0; i < 260; ++i) tooMany["n" + std::to_string(i)] = i;
    // An empty Value as a property erases the key. Three values of 60 KiB are needed to go over
    // the limit with certainty, as a room may take up to two.
    const std::vector<Case> cases = {
        {"one existing key and 260 new ones", tooMany},
        {"one existing key and one too large", Table{{"keep", 2},
                                                     {"huge", std::string(60 * 1024, 'x')},
                                                     {"huge2", std::string(60 * 1024, 'y')},
                                                     {"huge3", std::string(60 * 1024, 'z')}}},
        {"the existing key erased beside one too large", Table{{"keep", Value()},
                                                               {"huge", std::string(60 * 1024, 'x')},
                                                               {"huge2", std::string(60 * 1024, 'y')},
                                                               {"huge3", std::string(60 * 1024, 'z')}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string room = "R" + std::to_string(round++);
        Conn host = Open("h" + room);
        Conn member = Open("m" + room);
        Send(host, Array{proto::CreateRoom, room, Table{{"props", Table{{"keep", 1}}}}});
        Send(member, Array{proto::JoinRoom, room, Value(), Value(), 0});
        member.ep->got.clear();
        Send(host, Array{proto::SetProps, 0, c.change, Value()});
        EXPECT_EQ(host.ep->Refusals(), std::vector<int>{kLimit});
        EXPECT_EQ(Last(member, proto::PropsChanged), nullptr) << "members hear of nothing";
        // A compare-and-set on the earlier value still holds.
        Send(host, Array{proto::SetProps, 0, Table{{"keep", 3}}, Table{{"keep", 1}}});
        // Refusals are gathered over the connection's whole life, so still having one means the
        // second change was accepted. It asks for "keep" to be 1, which would fail had the refused
        // change set it to 2 or erased it.
        EXPECT_EQ(host.ep->Refusals(), std::vector<int>{kLimit});
        ASSERT_NE(Last(member, proto::PropsChanged), nullptr);
        Conn joiner = Open("j" + room);
        Send(joiner, Array{proto::JoinRoom, room, Value(), Value(), 0});
        ASSERT_NE(Last(joiner, proto::JoinOk), nullptr);
        // Element 5 of the join answer holds the room's properties. Comparing the whole table also
        // shows that none of the refused new keys stayed behind.
        EXPECT_EQ(*(*Last(joiner, proto::JoinOk))[5].As<Table>(), (Table{{"keep", 3}}));
    }
}

TEST_F(Hostile, OnlyTheMasterChangesWhatTheLobbyShows) {
    Conn host = Open("host");
    Conn guest = Open("guest");
    Conn watcher = Open("watcher");
    Send(watcher, Array{proto::JoinLobby});
    Send(host, Array{proto::CreateRoom, "Camp",
                     Table{{"password", "s3cret"},
                           {"props", Table{{"hasPwd", true}, {"mode", "x"}}},
                           {"lobbyKeys", Array{"hasPwd"}}}});
    Send(guest, Array{proto::JoinRoom, "Camp", "s3cret", Value(), 0});
    ASSERT_NE(Last(guest, proto::JoinOk), nullptr);
    // Drops the list sent for the creation, so that the check for silence below sees only what the
    // guest's changes cause.
    watcher.ep->got.clear();
    Send(guest, Array{proto::SetProps, 0, Table{{"hasPwd", false}}, Value()});
    EXPECT_EQ(guest.ep->Refusals(), std::vector<int>{static_cast<int>(ErrorCode::NotAllowed)});
    Send(guest, Array{proto::SetProps, 0, Table{{"mode", "y"}}, Value()});  // not shown in the lobby
    // Still only the first refusal, so the change of "mode" was accepted: a guest may set a
    // property that is not among lobbyKeys, but not one that is.
    EXPECT_EQ(guest.ep->Refusals(), std::vector<int>{static_cast<int>(ErrorCode::NotAllowed)});
    EXPECT_EQ(Last(watcher, proto::RoomList), nullptr);
    Send(host, Array{proto::SetProps, 0, Table{{"hasPwd", false}}, Value()});
    ASSERT_NE(Last(watcher, proto::RoomList), nullptr);
    // Element 1 of the list message is the array of entries, and element 5 of an entry holds the
    // properties shown. "mode" is missing there because only the keys in lobbyKeys are published.
    const Array& entry = *(*(*Last(watcher, proto::RoomList))[1].As<Array>())[0].As<Array>();
    EXPECT_EQ(*entry[5].As<Table>(), (Table{{"hasPwd", false}}));
}

TEST_F(Hostile, OneConnectionCreatesOnlyAFewRoomsAtATime) {
    room::ServiceConfig cfg = Config();
    cfg.maxRoomsPerConnection = 3;
    cfg.emptyRoomTtl = 1;
    Service(cfg);
    Conn c = Open("c");
    // Each room is left right after its creation but stays open, empty, because the clock does not
    // move. R0 to R2 use up the three places, and R3 and R4 are refused.
    for (int i = 0; i < 5; ++i) {
        Send(c, Array{proto::CreateRoom, "R" + std::to_string(i), Table{}});
        Send(c, Array{proto::LeaveRoom, false});
    }
    EXPECT_EQ(service->Stats().rooms, 3u);
    EXPECT_EQ(LastJoinFailure(c), kLimit);
    // Advancing the clock closes nothing by itself. The rooms go at the next Tick, once their time
    // of 1 has passed, and give their places back to the connection.
    clock.Advance(2);
    service->Tick();  // the empty rooms close
    EXPECT_EQ(service->Stats().rooms, 0u);
    Send(c, Array{proto::CreateRoom, "Again", Table{}});
    EXPECT_EQ(service->Stats().rooms, 1u);
}

// ---- key derivations -----------------------------------------------------------------------------

// Derivations wait in `jobs` until the test runs them, as on the server's own threads.
class HostileHashing : public Hostile {
  protected:
    room::ServiceConfig HashConfig() {
        room::ServiceConfig c = Config();
        // Only stores the job, so a test can look at the service between the request for a
        // derivation and its result.
        c.runHash = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        return c;
    }
    void RunJobs() {
        while (!jobs.empty()) {
            // The job is taken out of the list before it runs, because running it can let waiting
            // messages through that add new jobs to the same list. The loop goes on until those
            // are done too.
            auto job = std::move(jobs.front());
            jobs.erase(jobs.begin());
            job();
        }
    }
    std::vector<std::function<void()>> jobs;
};

TEST_F(HostileHashing, KeyDerivationsRunOffTheCallersThreadWithinPerConnectionAndGlobalBudgets) {
    room::ServiceConfig cfg = HashConfig();
    // This is the budget of the whole service. As the clock stands still until the end of the
    // test, nothing is refilled in between and the counts below are exact.
    cfg.hashBurst = 12;
    cfg.hashesPerSecond = 1;
    Service(cfg);
    const int tooMany = static_cast<int>(ErrorCode::TooManyAttempts);
    const int busy = static_cast<int>(ErrorCode::ServerBusy);

    // A master setting its password over and over: the burst is derived, the rest refused at once.
    Conn host = Open("host");
    Send(host, Array{proto::CreateRoom, "Camp", Table{}});
    for (int i = 0; i < 20; ++i) {
        Send(host, Array{proto::SetProps, 0, Table{{"pwd", "p" + std::to_string(i)}}, Value()});
        // Runs each derivation at once. Otherwise the following messages would wait behind the
        // first one instead of being counted against the budget.
        RunJobs();
    }
    // 20 attempts less 15 refusals leave 5 derivations, the share of one connection.
    EXPECT_EQ(host.ep->Refusals(), std::vector<int>(15, tooMany));

    // A name that exists is refused before any derivation.
    Conn copycat = Open("copycat");
    Send(copycat, Array{proto::CreateRoom, "Camp", Table{{"password", "x"}}});
    // No job was queued, so guessing at existing names costs the service no derivation.
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(LastJoinFailure(copycat), static_cast<int>(ErrorCode::RoomExists));

    // Many connections, each inside its own budget: the service's budget refuses the rest as busy.
    std::vector<Conn> crowd;
    // The jobs are left waiting here on purpose, so that their number can be compared with what is
    // left of the service's budget.
    for (int i = 0; i < 10; ++i) {
        crowd.push_back(Open("c" + std::to_string(i)));
        Send(crowd.back(), Array{proto::CreateRoom, "Locked" + std::to_string(i), Table{{"password", "pw"}}});
    }
    EXPECT_EQ(jobs.size(), 7u) << "12 for the service, 5 taken by the host";
    int refusedBusy = 0;
    for (auto& c : crowd) refusedBusy += LastJoinFailure(c) == busy;
    // Ten creations less the seven that still fitted.
    EXPECT_EQ(refusedBusy, 3);
    RunJobs();
    for (auto& c : crowd)
        if (LastJoinFailure(c) != busy) {
            EXPECT_NE(Last(c, proto::JoinOk), nullptr);
        }

    // Time refills both budgets.
    clock.Advance(10);
    // The service's budget was used up. Ten seconds at one per second refill more than the single
    // derivation needed here.
    Conn late = Open("late");
    Send(late, Array{proto::CreateRoom, "Late", Table{{"password", "pw"}}});
    RunJobs();
    EXPECT_NE(Last(late, proto::JoinOk), nullptr);
}

TEST_F(HostileHashing, WhatASessionSendsDuringItsDerivationWaitsAndFollowsInOrder) {
    Service(HashConfig());
    Conn host = Open("host");
    // One frame: a creation with a password, then a property change; then another frame.
    std::string frame =
        codec::Encode(Value(Array{proto::CreateRoom, "Camp", Table{{"password", "s3cret"}}})) +
        codec::Encode(Value(Array{proto::SetProps, 0, Table{{"a", 1}}, Value()}));
    // Two messages in one frame: the second must wait as well, though it has already arrived
    // together with the first.
    service->OnMessage(host.s, frame);
    Send(host, Array{proto::SetProps, 0, Table{{"b", 2}}, Value()});
    // Only the creation needs a derivation. The two property changes are held back by it and add
    // no jobs of their own.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(host.ep->got.empty()) << "nothing is handled while the derivation runs";
    RunJobs();
    // The order matters: handled before the creation was done, the property changes would have
    // found no room to apply to.
    EXPECT_EQ(host.ep->Ops(), (std::vector<int>{proto::JoinOk, proto::PropsChanged, proto::PropsChanged}));

    Conn guest = Open("guest");
    Send(guest, Array{proto::JoinRoom, "Camp", "wrong", Value(), 0});
    // Even a wrong password is known to be wrong only after its derivation, so the answer comes
    // once the job has run.
    RunJobs();
    EXPECT_EQ(LastJoinFailure(guest), static_cast<int>(ErrorCode::WrongPassword));
    Send(guest, Array{proto::JoinRoom, "Camp", "s3cret", Value(), 0});
    RunJobs();
    EXPECT_NE(Last(guest, proto::JoinOk), nullptr);

    // A session that goes while its derivation runs is simply forgotten.
    Conn gone = Open("gone");
    Send(gone, Array{proto::JoinRoom, "Camp", "s3cret", Value(), 0});
    service->OnClosed(gone.s);
    // The job still runs, but for a session that has closed. The two members counted below are
    // host and guest; the one that left must not appear in the room.
    RunJobs();
    EXPECT_EQ(service->Stats().members, 2u);
}

// ---- the server's accept loop and TLS --------------------------------------------------------------

TEST(ServerGuards, TheConnectionCapFitsTheOpenFileLimit) {
    // fileLimit is the number of files the process may open, with 0 for unknown. warned says
    // whether the request had to be lowered.
    struct Case {
        int requested;
        uint64_t fileLimit;
        int expect;
        bool warned;
    };
    // Some files are kept back for other uses than connections: 689 of 20000 and 96 of 1024. With
    // a limit of only 40, half of it is served. A request that fits, such as 100, passes unchanged
    // and without a warning.
    const std::vector<Case> cases = {
        {50000, 20000, 20000 - 689, true},  // the issue's machine
        {50000, 0, 50000, false},           // no limit known
        {100, 20000, 100, false},          {50000, 1024, 1024 - 96, true}, {500, 40, 20, true},
    };
    for (const auto& c : cases) {
        // A new string for each case, so a warning from an earlier one cannot be taken for this
        // one's.
        std::string warning;
        EXPECT_EQ(ClampConnections(c.requested, c.fileLimit, &warning), c.expect) << c.fileLimit;
        EXPECT_EQ(!warning.empty(), c.warned);
    }
    std::string warning;
    ClampConnections(50000, 20000, &warning);
    EXPECT_EQ(
        warning,
        "--max-connections 50000 is above what the open-file limit (20000) allows; serving at most 19311 "
        "connections (raise the limit with ulimit -n to serve more)");
}

TEST(ServerGuards, FailedAcceptsBackOffAndAreLoggedOnceInTenSeconds) {
    AcceptBackoff b;
    bool log = false;
    uint64_t leftOut = 0;
    std::vector<double> delays;
    int lines = 0;
    double now = 0;
    // A million failures in a row, as an exhausted file table gives them.
    for (int i = 0; i < 1'000'000 && now < 45; ++i) {
        // Time moves on by exactly the delay returned, as if the server waited that long before
        // its next try. The first seven delays add up to 1.27 s and the rest are 1 s each, so 45 s
        // are reached after about 51 failures, long before the loop's own bound.
        double d = b.Failed(now, log, leftOut);
        if (delays.size() < 8) delays.push_back(d);
        lines += log;
        now += d;
    }
    // The delay doubles from 0.01 up to a ceiling: after 0.64 would come 1.28, which is cut to
    // 1.0.
    EXPECT_EQ(delays, (std::vector<double>{0.01, 0.02, 0.04, 0.08, 0.16, 0.32, 0.64, 1.0}));
    // The first failure is logged at once, the next lines at about 10, 20, 30 and 40 seconds.
    EXPECT_EQ(lines, 5) << "45 s of failures: a line every ten seconds";
    // Ten more seconds make a line due again, and leftOut then tells how many failures went
    // unlogged since the line before.
    b.Failed(now + 10, log, leftOut);
    EXPECT_TRUE(log);
    EXPECT_GT(leftOut, 0u);
    b.Succeeded();
    // One success resets the delay: without it, this failure would have waited the full second.
    EXPECT_EQ(b.Failed(now + 11, log, leftOut), 0.01);
}

TEST(ServerTls, TlsTwelveOffersOnlyAeadSuitesAndTheOperatorMaySetTheList) {
    // Gives the suites below TLS 1.3 that a server context offers after taking the list, in order
    // of preference. The result is empty when the list is refused, with the reason in error.
    auto suites = [](const std::string& list, std::string* error) {
        boost::asio::ssl::context ctx(boost::asio::ssl::context::tls_server);
        std::vector<std::string> names;
        if (!ConfigureServerTls(ctx, list, error)) return names;
        // The suites are read from a connection object made from the context, so the list is the
        // one a handshake would use.
        SSL* ssl = SSL_new(ctx.native_handle());
        STACK_OF(SSL_CIPHER)* ciphers = SSL_get_ciphers(ssl);
        for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
            const SSL_CIPHER* c = sk_SSL_CIPHER_value(ciphers, i);
            // OpenSSL sets the TLS 1.3 suites apart from this list, so they would show up whatever
            // the list says.
            if (std::string(SSL_CIPHER_get_version(c)) == "TLSv1.3") continue;
            names.push_back(SSL_CIPHER_get_name(c));
            EXPECT_TRUE(SSL_CIPHER_is_aead(c)) << SSL_CIPHER_get_name(c);
        }
        // The cipher list belongs to the connection object and goes with it, so it is not freed
        // separately. The names were copied into strings before.
        SSL_free(ssl);
        return names;
    };
    std::string error;
    auto defaults = suites("", &error);
    EXPECT_FALSE(defaults.empty());
    // These suites use CBC with a separate MAC and are not AEAD, so none of them may be offered.
    for (const char* cbc : {"ECDHE-ECDSA-AES128-SHA", "ECDHE-ECDSA-AES256-SHA", "ECDHE-ECDSA-AES128-SHA256",
                            "ECDHE-ECDSA-AES256-SHA384"})
        EXPECT_EQ(std::find(defaults.begin(), defaults.end(), cbc), defaults.end()) << cbc;
    EXPECT_NE(std::find(defaults.begin(), defaults.end(), "ECDHE-ECDSA-CHACHA20-POLY1305"), defaults.end());
    // The first suite is the most preferred one, so this fixes the order and not just the
    // contents.
    EXPECT_EQ(defaults.front(), "ECDHE-ECDSA-AES128-GCM-SHA256");

    EXPECT_EQ(suites("ECDHE-ECDSA-AES256-GCM-SHA384", &error),
              std::vector<std::string>{"ECDHE-ECDSA-AES256-GCM-SHA384"});
    EXPECT_TRUE(suites("NO-SUCH-SUITE", &error).empty());
    EXPECT_EQ(error, "no usable TLS 1.2 cipher suite in \"NO-SUCH-SUITE\"");
}

}  // namespace
