// The MessagePack codec: values survive the round trip with their exact types, and hostile input is
// refused with a reason instead of crashing or allocating without bound.
#include <gtest/gtest.h>

#include "Protocol.h"
#include "net/Codec.h"

using namespace net;

TEST(Codec, EveryValueTypeRoundTripsWithItsExactType) {
    // The last two entries put containers inside containers, including an empty Array and an empty
    // Table, so the nested paths and the zero-length cases are covered along with the scalars.
    const std::vector<Value> values = {
        Value(),
        Value(true),
        Value(false),
        Value(0),
        Value(-1),
        Value(INT32_MAX),
        Value(INT32_MIN),
        Value(int64_t{5}),  // a long stays a long even when small
        Value(int64_t{1} << 40),
        Value(1.5f),
        Value(-0.25),
        Value(""),
        Value("RPC_SetFuel"),
        Value(ew::Vector2{1, -2}),
        Value(ew::Vector3{1.5f, 2, -3}),
        Value(ew::Quaternion{0, 0.7071f, 0, 0.7071f}),
        Value(Array{1, "two", 3.0f, Array{}, Table{}}),
        Value(Table{{"hasPwd", true}, {"adViewer", 2}, {"nested", Table{{"a", Array{ew::Vector3{}}}}}}),
    };
    for (const auto& v : values) {
        auto back = codec::Decode(codec::Encode(v));
        // A fatal check, because the lines after it dereference the optional.
        ASSERT_TRUE(back.has_value()) << v.ToString();
        // The type is checked apart from equality, so a long that came back as an int fails here
        // whatever operator== makes of the pair.
        EXPECT_EQ(back->type(), v.type()) << v.ToString();
        EXPECT_EQ(*back, v) << v.ToString();
    }
}

TEST(Codec, IntegersFromOtherEncodersMapToIntOrLongByRange) {
    // uint32 0xffffffff (does not fit int32) and a small uint8
    auto big = codec::Decode(std::string("\xce\xff\xff\xff\xff", 5));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Get<int64_t>(), int64_t{0xffffffff});
    auto small = codec::Decode(std::string("\xcc\x05", 2));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Get<int32_t>(), 5);
    // uint64 beyond int64 is refused
    EXPECT_FALSE(codec::Decode(std::string("\xcf\xff\xff\xff\xff\xff\xff\xff\xff", 9)));
}

TEST(Codec, RefusesHostileInput) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string deep(40, '\x91');  // forty nested one-element arrays
    deep += '\x01';
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated string", std::string("\xa5"
                                         "ab",
                                         3)},
        {"array announcing 4 billion elements", std::string("\xdd\xff\xff\xff\xff", 5)},
        {"map announcing 4 billion entries", std::string("\xdf\xff\xff\xff\xff", 5)},
        {"string announcing 4 GB", std::string("\xdb\xff\xff\xff\xff"
                                               "a",
                                               6)},
        {"nesting too deep", deep},
        {"trailing bytes", std::string("\x01\x02", 2)},
        {"integer table key", std::string("\x81\x01\x02", 3)},
        {"binary blob", std::string("\xc4\x01\x00", 3)},
        {"unknown extension", std::string("\xd4\x63\x00", 3)},
        {"Vector3 of the wrong size", std::string("\xd6\x02\x00\x00\x00\x00", 6)},
        {"reserved byte 0xc1", std::string("\xc1", 1)},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(codec::Decode(c.bytes, {}, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(Codec, RefusesMessagesOverTheSizeLimit) {
    codec::Limits small;
    small.maxBytes = 16;
    // The 64 characters alone exceed the 16 bytes allowed. The same bytes then decode under the
    // default limits, so the refusal comes from maxBytes and not from the content.
    std::string bytes = codec::Encode(Value(std::string(64, 'x')));
    EXPECT_FALSE(codec::Decode(bytes, small));
    EXPECT_TRUE(codec::Decode(bytes));
}

// The relay writes its messages piece by piece; a client must read the same bytes as the whole array.
TEST(Codec, RelayMessagesWrittenInPiecesAreTheBytesOfTheWholeArray) {
    const std::string longName(300, 'n');
    const Array args = {int64_t{1} << 40, 0.5f, 3, "x", ew::Vector3{1, 2, 3}, Table{{"k", Array{1, 2}}}};
    struct Case {
        const char* what;
        proto::Buffer pieces, whole;
    };
    const std::vector<Case> cases = {
        {"call", proto::PackRpcEvent(3, 1001, "RPC_SetFuel", args, -5, true),
         proto::Pack(Array{proto::RpcEvent, 3, 1001, "RPC_SetFuel", args, -5, true})},
        {"call without arguments, long name, large numbers",
         proto::PackRpcEvent(2'000'000, INT32_MAX, longName, {}, INT32_MIN, false),
         proto::Pack(Array{proto::RpcEvent, 2'000'000, INT32_MAX, longName, Array{}, INT32_MIN, false})},
        {"observed state", proto::PackStateEvent(4, 4001, Value(args)),
         proto::Pack(Array{proto::StateEvent, 4, 4001, args})},
        {"observed state of one value", proto::PackStateEvent(1, 2, Value()),
         proto::Pack(Array{proto::StateEvent, 1, 2, Value()})},
    };
    for (const auto& c : cases) EXPECT_EQ(*c.pieces, *c.whole) << c.what;
}

// Messages back to back in one frame, long strings among them, and a bad one between good frames: each
// decodes on its own (nothing of one message's parse is left for the next).
TEST(Codec, MessagesOfOneFrameDecodeOneAfterAnother) {
    const std::vector<Value> messages = {Value(Array{9, std::string(70000 / 2, 'a')}), Value(Table{{"b", 1}}),
                                         Value(Array{std::string(1000, 'c'), Array{Array{1}}})};
    std::string frame;
    for (auto& m : messages) codec::EncodeAppend(frame, m);
    std::size_t offset = 0;
    for (auto& m : messages) {
        auto v = codec::DecodeNext(frame, offset);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, m);
    }
    EXPECT_EQ(offset, frame.size());
    EXPECT_FALSE(
        codec::Decode(std::string("\xa5"
                                  "ab",
                                  3)));  // truncated
    EXPECT_EQ(codec::Decode(codec::Encode(messages[2])), messages[2]);
}

TEST(Value, TypedReadsAreStrict) {
    Table t{{"inAd", true}, {"inAdAt", 1234}, {"rwdAt", 1.0f}, {"pwd", "x"}};
    bool b = false;
    // Starts at a value that is neither the stored 1234 nor the default 0, so both later checks
    // prove that TryGet wrote to it.
    int i = 7;
    EXPECT_TRUE(TryGet(t, "inAd", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(TryGet(t, "inAdAt", i));
    EXPECT_EQ(i, 1234);
    EXPECT_FALSE(TryGet(t, "rwdAt", i)) << "a float is not an int";
    EXPECT_EQ(i, 0) << "the output starts as the default";
    EXPECT_FALSE(TryGet(t, "pwd", b));
    EXPECT_FALSE(TryGet(t, "missing", b));
}
