// The message structs of the protocol: each one written and read back gives the same message, and the
// readers take what they can do without and refuse what they cannot.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "Protocol.h"

using namespace net;
namespace msg = net::proto::msg;

namespace {

// The messages below hold pointers to these constants and not copies, so the constants must live
// as long as kMessages does. The int64_t value 1 << 40 needs more than 32 bits, so a seed cut to
// an int on the way would come back different.
const Table kProps = {{"hasPwd", true}, {"day", 3}, {"seed", int64_t{1} << 40}, {"fog", 0.5f}};
// Differs from kProps so that a reader mixing up the two tables of a SetProps, the change and its
// condition, gives other bytes when written again. It must stay above kEntries, whose initializer
// reads it; constants in one file are initialized from top to bottom.
const Table kSmall = {{"inAd", false}};
// One argument of each of many kinds, among them a float beside a double, a nil, and containers
// nested in the array, so that a call's arguments exercise the codec too.
const Array kArgs = {1,
                     -2,
                     3.5f,
                     0.25,
                     "axe",
                     true,
                     Value(),
                     ew::Vector2{1, 2},
                     ew::Vector3{1, 2, 3},
                     ew::Quaternion{0, 0.7071f, 0, 0.7071f},
                     Array{1, "x"},
                     Table{{"k", int64_t{-7}}}};
const Value kState = Value(Array{ew::Vector3{1, 2, 3}, 0.5f});
const Value kLongTime = Value(int64_t{1234567});
const Value kToken = Value("t0k3n");
// Room entries travel as ready-made values inside a RoomList, hence RecordValue here. One entry
// has properties and the other a null pointer for them, so both forms are written.
const Array kEntries = {
    proto::RecordValue(msg::RoomListEntry{"Room_1", 2, 5, false, true, &kSmall}),
    proto::RecordValue(msg::RoomListEntry{"gone", 0, 0, true, false, nullptr}),
};

// One message of every kind, every field set to something other than its default.
const auto kMessages = std::make_tuple(
    msg::GetRegion{"eu"}, msg::Auth{proto::kVersion, "user-1", "Nick"}, msg::JoinLobby{}, msg::LeaveLobby{},
    msg::CreateRoom{"Room_7", &kProps}, msg::JoinRoom{"Room_7", "secret", std::nullopt, 0, nullptr},
    msg::JoinRoom{"Room_7", std::nullopt, "0123abcd", 3, &kToken}, msg::LeaveRoom{true},
    msg::SetProps{2, &kProps, &kSmall}, msg::SetProps{0, &kSmall, nullptr},
    msg::Rpc{1001, "RPC_SetFuel", static_cast<int>(Target::ToAllBuffered), 4, &kArgs, true},
    msg::Instantiate{2001, "Player", {1, 2.5f, -3}, {0, 0.7071f, 0, 0.7071f}, &kArgs, 1, 1},
    msg::Instantiate{2002, "Log", {}, {0, 0, 0, 1}, nullptr, 0, 0}, msg::Destroy{1001}, msg::Transfer{7, 2},
    msg::SetMaster{3}, msg::Ping{&kLongTime}, msg::State{4001, &kState},
    msg::RegionAddress{"eu", "wss://host:9090"}, msg::Welcome{-5, "user-1"}, msg::LobbyJoined{},
    msg::LobbyLeft{}, msg::RoomList{&kEntries},
    msg::JoinOk{true,
                "Room_7",
                2,
                1,
                &kProps,
                5,
                true,
                true,
                {{1, "a", "ua", false, &kSmall}, {2, "b", "ub", true, &kProps}},
                "0123abcd",
                int64_t{3},
                int64_t{1} << 33},
    msg::JoinFailed{static_cast<int>(ErrorCode::RoomFull), "room full"}, msg::Left{},
    msg::PlayerJoined{{4, "d", "ud", false, &kSmall}, true}, msg::PlayerLeft{4, true},
    msg::MasterChanged{2, 1}, msg::PropsChanged{2, &kProps, 1},
    msg::RpcEvent{3, 1001, "RPC_SetFuel", &kArgs, INT32_MIN, true},
    msg::Instantiated{3, 3001, "Log", {1, 2, 3}, {0, 0, 0, 1}, &kArgs, 1, 1, 3, INT32_MAX},
    msg::Destroyed{3001, 3}, msg::OwnerChanged{7, 1, 2}, msg::StateEvent{2, 2001, &kState},
    msg::Pong{&kLongTime, 99},
    msg::Error{proto::Rpc, static_cast<int>(ErrorCode::NoSuchObject), "no such object"},
    msg::Bye{"protocol violations"}, msg::Redirect{"ws://other:9090", "t0k3n"});

// An ASSERT that fails returns from this function only, so the messages after the failing one are
// still checked. The op is streamed into most failures because the template's code is the same for
// every type.
template <class M>
void ExpectRoundTrip(const M& m) {
    const std::string bytes = proto::Encode(m);
    auto v = codec::Decode(bytes);
    ASSERT_TRUE(v && v->As<Array>()) << M::kOp;
    EXPECT_EQ(proto::OpOf(*v), static_cast<int>(M::kOp));
    // Starts from defaults, so a field the reader skips keeps its default and shows in the bytes
    // wherever the sample's value differs. Its pointer fields refer into the decoded value, so v
    // has to outlive it.
    M back;
    ASSERT_TRUE(proto::Read(*v->As<Array>(), back)) << M::kOp;
    // Written again from what was read: the same bytes, so every field came back as it was.
    EXPECT_EQ(proto::Encode(back), bytes) << M::kOp;
    // Pack is a second way to the wire form and must agree with Encode byte for byte.
    EXPECT_EQ(*proto::Pack(m), bytes) << M::kOp;
}

TEST(Messages, EveryMessageReadsBackAsItWasWritten) {
    // The fold runs over the tuple from left to right and instantiates the check for each
    // element's own type; a new message is covered once it is added to kMessages.
    std::apply([](const auto&... m) { (ExpectRoundTrip(m), ...); }, kMessages);
}

// Equal bytes would also result if writer and reader swapped the same two fields. Comparing by
// field name pins down which value belongs where.
TEST(Messages, TheJoinAnswerReadsBackFieldByField) {
    // Lookup by type compiles only while the tuple holds exactly one JoinOk.
    const auto& sent = std::get<msg::JoinOk>(kMessages);
    auto v = codec::Decode(proto::Encode(sent));
    ASSERT_TRUE(v);
    msg::JoinOk got;
    ASSERT_TRUE(proto::Read(*v->As<Array>(), got));
    EXPECT_TRUE(got.created);
    EXPECT_EQ(got.name, "Room_7");
    EXPECT_EQ(got.actor, 2);
    EXPECT_EQ(got.master, 1);
    ASSERT_TRUE(got.props);
    EXPECT_EQ(*got.props, kProps);
    EXPECT_EQ(got.maxPlayers, 5);
    EXPECT_TRUE(got.open);
    EXPECT_TRUE(got.visible);
    // Has to be an ASSERT, since the lines below index the second player.
    ASSERT_EQ(got.players.size(), 2u);
    EXPECT_EQ(got.players[1].actor, 2);
    EXPECT_EQ(got.players[1].nickname, "b");
    EXPECT_EQ(got.players[1].userId, "ub");
    EXPECT_TRUE(got.players[1].inactive);
    EXPECT_EQ(*got.players[1].props, kProps);
    EXPECT_EQ(got.token, "0123abcd");
    EXPECT_EQ(got.replayCount, 3);
    // 1 << 33 is 8589934592, too large for 32 bits, so this fails if the size is narrowed
    // anywhere.
    EXPECT_EQ(got.replayBytes, int64_t{1} << 33);
}

// Records kept as values (the lobby's entries) are the same bytes as records written in a message.
TEST(Messages, ARecordAsAValueIsTheRecordWritten) {
    const msg::RoomListEntry e{"Room_1", 2, 5, false, true, &kSmall};
    std::string written;
    // EncodeAppend adds to the string it is given; starting from an empty one leaves just the
    // record to compare.
    proto::EncodeAppend(written, e);
    const Value value = proto::RecordValue(e);
    EXPECT_EQ(codec::Encode(value), written);
    msg::RoomListEntry back;  // refers to `value`
    ASSERT_TRUE(proto::ReadRecord(value, back));
    EXPECT_EQ(back.name, "Room_1");
    EXPECT_EQ(back.playerCount, 2);
    EXPECT_EQ(back.maxPlayers, 5);
    EXPECT_TRUE(back.open);
    EXPECT_EQ(*back.props, kSmall);
}

// What each reader does with fields missing or of another type.
TEST(Messages, ReadersTakeWhatTheyCanDoWithoutAndRefuseTheRest) {
    // The reader is a plain function pointer, so the lambdas below must stay without captures to
    // convert to it. A readable case must also pass the extra checks its lambda makes on the
    // fields.
    struct Case {
        const char* what;
        Array message;
        bool (*read)(const Array&);
        bool readable;
    };
    auto rpc = [](const Array& a) {
        msg::Rpc m;
        return proto::Read(a, m);
    };
    // Password, token and redirect are optional: a value of another type counts as absent. In the
    // case with 5 and true, those two are dropped, the 0 after them is still read as the actor,
    // and the redirect is simply not there.
    auto join = [](const Array& a) {
        msg::JoinRoom m;
        return proto::Read(a, m) && !m.password && !m.token && !m.redirect;
    };
    // Stricter than the join: a missing or nil condition means none, but one of another type
    // refuses the message. Read as none, it would turn a conditional change into an unconditional
    // one.
    auto props = [](const Array& a) {
        msg::SetProps m;
        return proto::Read(a, m) && m.expected == nullptr;
    };
    auto inst = [](const Array& a) {
        msg::Instantiate m;
        return proto::Read(a, m);
    };
    // The last two fields fall back to 0 and false, whether they are missing or, as with "now" and
    // the integer 1, of another type.
    auto event = [](const Array& a) {
        msg::RpcEvent m;
        return proto::Read(a, m) && m.serverTime == 0 && !m.senderWasMaster;
    };
    auto joined = [](const Array& a) {
        msg::PlayerJoined m;
        return proto::Read(a, m);
    };
    // The name 7 is no text and reads as empty, and the "junk" player is skipped while the valid
    // one, actor 2, is kept. The message also ends after its players, so the token and the replay
    // fields may be missing.
    auto answer = [](const Array& a) {
        msg::JoinOk m;
        return proto::Read(a, m) && m.name.empty() && m.players.size() == 1 && m.players[0].actor == 2;
    };
    // View ids are accepted by value and not by width: the int64_t 1001 fits and is read, while 1
    // << 40 is refused. Cut to its low 32 bits it would have become 0, a different id.
    const std::vector<Case> cases = {
        {"a call", Array{proto::Rpc, 1001, "F", 0, 0, Array{}, false}, rpc, true},
        {"a call without its last field", Array{proto::Rpc, 1001, "F", 0, 0, Array{}}, rpc, false},
        {"a call with arguments that are no array", Array{proto::Rpc, 1001, "F", 0, 0, 5, false}, rpc, false},
        {"a call with a view id beyond 32 bits",
         Array{proto::Rpc, int64_t{1} << 40, "F", 0, 0, Array{}, false}, rpc, false},
        {"a call with a long view id that fits", Array{proto::Rpc, int64_t{1001}, "F", 0, 0, Array{}, false},
         rpc, true},
        {"a join whose password and token are of another type", Array{proto::JoinRoom, "R", 5, true, 0}, join,
         true},
        {"a join without its actor", Array{proto::JoinRoom, "R", Value(), Value()}, join, false},
        {"a property change without condition", Array{proto::SetProps, 0, Table{{"a", 1}}}, props, true},
        {"a property change with a nil condition", Array{proto::SetProps, 0, Table{{"a", 1}}, Value()}, props,
         true},
        {"a property change whose condition is no table", Array{proto::SetProps, 0, Table{{"a", 1}}, 5},
         props, false},
        {"an instantiation with nil data",
         Array{proto::Instantiate, 1001, "T", ew::Vector3{}, ew::Quaternion{}, Value(), 0, 0}, inst, true},
        {"an instantiation with a position that is no vector",
         Array{proto::Instantiate, 1001, "T", 1, ew::Quaternion{}, Value(), 0, 0}, inst, false},
        {"a call event without server time and master flag", Array{proto::RpcEvent, 1, 1001, "F", Array{}},
         event, true},
        {"a call event with a server time of another type",
         Array{proto::RpcEvent, 1, 1001, "F", Array{}, "now", 1}, event, true},
        {"a player who joined, not an array", Array{proto::PlayerJoined, 5, false}, joined, false},
        {"a join answer with a junk player among them",
         Array{proto::JoinOk, true, 7, 2, 1, Table{}, 5, true, true,
               Array{"junk", Array{2, "b", "ub", false, Table{}}}},
         answer, true},
    };
    // EXPECT lets the remaining cases run after a failure, and the streamed text tells which one
    // it was.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.message), c.readable) << c.what;
}

}  // namespace
