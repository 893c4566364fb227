// The MessagePack codec: values survive the round trip with their exact types, and hostile input is
// refused with a reason instead of crashing or allocating without bound.
#include <gtest/gtest.h>

#include "net/Codec.h"

using namespace net;

TEST(Codec, EveryValueTypeRoundTripsWithItsExactType) {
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
        ASSERT_TRUE(back.has_value()) << v.ToString();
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
    std::string bytes = codec::Encode(Value(std::string(64, 'x')));
    EXPECT_FALSE(codec::Decode(bytes, small));
    EXPECT_TRUE(codec::Decode(bytes));
}

TEST(Value, TypedReadsAreStrict) {
    Table t{{"inAd", true}, {"inAdAt", 1234}, {"rwdAt", 1.0f}, {"pwd", "x"}};
    bool b = false;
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
