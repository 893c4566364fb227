/*
 * Pins down how the engine's JSON layer writes values, parses text and reads typed fields. The
 * tests push values or text through JsonDump and JsonParse and compare exact strings, so key
 * order, number spelling and escaping all count as behaviour. A parse result is tested like a
 * pointer: it is false on failure, is dereferenced for the value, and an optional string receives
 * the reason. JsonLimits caps size and nesting, and typed reads fall back to the caller's default
 * when a field does not fit the requested type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Json.h"

using ew::Json;
using ew::JsonDump;
using ew::JsonParse;

namespace {

TEST(Json, DumpHasNoWhitespaceAndKeepsInsertionOrder) {
    Json j = Json::object();
    j["version"] = "1";
    j["zeta"] = 1;
    j["alpha"] = Json::array({1, 2, 3});
    j["mid"] = Json::object();
    j["mid"]["b"] = true;
    j["mid"]["a"] = nullptr;
    j["text"] = "a b\tc";
    // In the raw string \t is a backslash followed by a t, so the real tab in the value must come
    // out escaped while the space inside the text stays.
    EXPECT_EQ(JsonDump(j),
              R"({"version":"1","zeta":1,"alpha":[1,2,3],"mid":{"b":true,"a":null},"text":"a b\tc"})");
}

TEST(Json, ParseKeepsDocumentOrderAndDumpRoundTrips) {
    const std::string text = R"({"z":1,"a":{"y":[true,false,null],"b":"x"},"m":-2.5})";
    auto j = JsonParse("  \n" + text + "\t ");
    ASSERT_TRUE(j);
    EXPECT_EQ(JsonDump(*j), text);
    std::string keys;
    // Sorted keys would give "amz"; "zam" shows that the order of the text is kept.
    for (auto& [k, v] : j->items()) keys += k;
    EXPECT_EQ(keys, "zam");
}

TEST(Json, OverwritingAFieldKeepsItsPlace) {
    Json j = Json::object();
    j["a"] = 1;
    j["b"] = 2;
    j["a"] = 3;
    EXPECT_EQ(JsonDump(j), R"({"a":3,"b":2})");
    // With a duplicate key the last value wins but the first position stays: a is 1, b is added
    // after it, then a becomes 3 in place.
    auto dup = JsonParse(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(dup);
    EXPECT_EQ(JsonDump(*dup), R"({"a":3,"b":2})");
}

TEST(Json, NumbersAndStrings) {
    Json j = Json::object();
    j["i"] = -7;
    // This is 2^64 - 1, which no signed 64-bit integer holds, so it prints correctly only if it is
    // kept as unsigned.
    j["u"] = 18446744073709551615ull;
    j["d"] = 0.1;
    // Widened to double, 0.1f is 0.10000000149011612 and the dump spells that out; JsonFloat on
    // the next field yields the short 0.1.
    j["f_raw"] = 0.1f;
    j["f"] = ew::JsonFloat(0.1f);
    j["big"] = ew::JsonFloat(3.4028235e38f);
    // JSON has no spelling for NaN, so the dump writes null.
    j["nan"] = std::nan("");
    j["utf8"] = "h\xc3\xa9llo \xe2\x9c\x93";
    j["ctl"] = std::string("q\"\\\n\x01", 5);
    EXPECT_EQ(JsonDump(j),
              "{\"i\":-7,\"u\":18446744073709551615,\"d\":0.1,\"f_raw\":0.10000000149011612,\"f\":0.1,"
              "\"big\":3.4028235e+38,\"nan\":null,\"utf8\":\"h\xc3\xa9llo "
              "\xe2\x9c\x93\",\"ctl\":\"q\\\"\\\\\\n\\u0001\"}");
    // The shortest form reads back as the same float.
    auto back = JsonParse(JsonDump(j));
    ASSERT_TRUE(back);
    EXPECT_EQ(ew::JsonGet<float>(*back, "f", 0), 0.1f);
    EXPECT_EQ(ew::JsonGet<float>(*back, "big", 0), 3.4028235e38f);
}

TEST(Json, DumpReplacesInvalidUtf8InsteadOfThrowing) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape. The lone 0xFF byte is dumped as U+FFFD, whose UTF-8 form is EF BF BD.
    Json j =
        Json::array({std::string("a\xff"
                                 "b")});
    EXPECT_EQ(JsonDump(j),
              "[\"a\xef\xbf\xbd"
              "b\"]");
}

TEST(Json, ParseRejectsBadInput) {
    // The cases cover empty and truncated input, trailing commas, syntax borrowed from JavaScript
    // such as bare keys, single quotes and comments, number forms the JSON grammar forbids, 1e400
    // which overflows a double, text after the first value, and strings with bad escapes, broken
    // UTF-8, a lone surrogate or a raw tab.
    const char* bad[] = {
        "",
        "   ",
        "{",
        "[1,2",
        "{\"a\":1,}",
        "[1,]",
        "{a:1}",
        "'x'",
        "01",
        "1.",
        ".5",
        "NaN",
        "Infinity",
        "1e400",
        "tru",
        "nul",
        "{} {}",
        "[] x",
        "// c\n{}",
        "/* c */ 1",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"\xff\"",
        "\"\xc3\"",
        "\"\\ud800\"",
        "\"tab\tinside\"",
        "{\"a\" 1}",
        "[1 2]",
    };
    for (const char* b : bad) {
        std::string error;
        EXPECT_FALSE(JsonParse(b, {}, &error)) << b;
        // rfind with position 0 can match only at the start, so this checks the prefix of the
        // message.
        EXPECT_EQ(error.rfind("json: ", 0), 0u) << b << " -> " << error;
    }
    // The explicit length of 7 keeps the embedded NUL and what follows it; built from the bare
    // literal, the string would end after "[1,".
    std::string withNul("[1,\0 2]", 7);
    EXPECT_FALSE(JsonParse(withNul));
}

TEST(Json, ParseAcceptsScalarsAndBom) {
    EXPECT_EQ(*JsonParse("true"), Json(true));
    EXPECT_EQ(*JsonParse("-0"), Json(0));
    EXPECT_EQ(*JsonParse("\"x\""), Json("x"));
    EXPECT_EQ(*JsonParse("null"), Json(nullptr));
    EXPECT_EQ(*JsonParse("\xef\xbb\xbf[1]"), Json::array({1}));
    // The pair d83d de00 must be joined into one code point, U+1F600, and written as four UTF-8
    // bytes rather than as two separate surrogates.
    EXPECT_EQ(JsonDump(*JsonParse("\"\\u00e9\\ud83d\\ude00\"")), "\"\xc3\xa9\xf0\x9f\x98\x80\"");
}

TEST(Json, DepthLimit) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JsonParse(nested(64)));
    std::string error;
    EXPECT_FALSE(JsonParse(nested(65), {}, &error));
    EXPECT_EQ(error, "json: nesting deeper than 64");
    ew::JsonLimits tight;
    // The object and the array inside it make two levels, which is still allowed; one more array
    // makes three and fails.
    tight.maxDepth = 2;
    EXPECT_TRUE(JsonParse(R"({"a":[1]})", tight));
    EXPECT_FALSE(JsonParse(R"({"a":[[1]]})", tight));
    // A depth of 0 still admits a bare scalar, but even an empty array counts as one level.
    EXPECT_TRUE(JsonParse("5", ew::JsonLimits{100, 0}));
    EXPECT_FALSE(JsonParse("[]", ew::JsonLimits{100, 0}));
    // Very deep input is refused without exhausting the stack.
    EXPECT_FALSE(JsonParse(std::string(1000000, '[')));
    EXPECT_FALSE(JsonParse(nested(100000)));
}

TEST(Json, SizeLimit) {
    ew::JsonLimits small;
    small.maxBytes = 10;
    EXPECT_TRUE(JsonParse("[1,2,3,4]", small));  // 9 bytes
    std::string error;
    EXPECT_FALSE(JsonParse("[1,2,3,4,5]", small, &error));  // 11 bytes
    EXPECT_EQ(error, "json: input of 11 bytes is over the limit of 10");
}

TEST(Json, TypedFieldReads) {
    auto j = *JsonParse(
        R"({"i":5,"neg":-3,"big":4294967296,"f":2.5,"s":"text","b":true,"n":null,"arr":[1],"obj":{"x":1}})");
    EXPECT_EQ(ew::JsonGet(j, "i", 0), 5);
    EXPECT_EQ(ew::JsonGet(j, "neg", 0), -3);
    EXPECT_EQ(ew::JsonGet(j, "missing", 42), 42);
    EXPECT_EQ(ew::JsonGet(j, "f", 7), 7);    // a float is not an int
    EXPECT_EQ(ew::JsonGet(j, "s", 7), 7);    // nor a string
    EXPECT_EQ(ew::JsonGet(j, "b", 7), 7);    // nor a bool
    EXPECT_EQ(ew::JsonGet(j, "n", 7), 7);    // nor null
    // The value is 2^32, so a narrowing cast would give 0; the default must come back instead.
    EXPECT_EQ(ew::JsonGet(j, "big", 7), 7);  // out of int range
    EXPECT_EQ(ew::JsonGet<int64_t>(j, "big", 7), 4294967296);
    EXPECT_EQ(ew::JsonGet<unsigned>(j, "neg", 9u), 9u);  // negative for unsigned
    EXPECT_EQ(ew::JsonGet(j, "f", 0.0f), 2.5f);
    EXPECT_EQ(ew::JsonGet(j, "i", 0.0), 5.0);  // integers read as floats
    EXPECT_EQ(ew::JsonGet(j, "s", 0.0f), 0.0f);
    EXPECT_EQ(ew::JsonGet(j, "s", "none"), "text");
    EXPECT_EQ(ew::JsonGet(j, "i", "none"), "none");
    EXPECT_EQ(ew::JsonGet(j, "b", false), true);
    EXPECT_EQ(ew::JsonGet(j, "i", false), false);  // 5 is not a bool
    EXPECT_EQ(ew::JsonGet<Json>(j, "obj", Json()), Json::parse(R"({"x":1})"));
    EXPECT_EQ(ew::JsonGet(Json::array({1}), "i", 3), 3);  // not an object
    EXPECT_EQ(ew::JsonFind(j, "arr")->size(), 1u);
    EXPECT_EQ(ew::JsonFind(j, "nope"), nullptr);

    // The -1 shows that a failed JsonRead leaves the output variable untouched.
    int out = -1;
    EXPECT_FALSE(ew::JsonRead(j, "s", out));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(ew::JsonRead(j, "i", out));
    EXPECT_EQ(out, 5);
    std::string s;
    EXPECT_TRUE(ew::JsonRead(j, "s", s));
    EXPECT_EQ(s, "text");
}

TEST(Json, PlainRecordRoundTrip) {
    struct Record {
        std::string name;
        int count = 0;
        float weight = 0;
        bool wet = false;
    };
    Record r{"Axe", 2, 1.3f, true};
    Json j = Json::object();
    j["name"] = r.name;
    j["count"] = r.count;
    j["weight"] = ew::JsonFloat(r.weight);
    j["wet"] = r.wet;
    std::string text = JsonDump(j);
    EXPECT_EQ(text, R"({"name":"Axe","count":2,"weight":1.3,"wet":true})");
    auto back = JsonParse(text);
    ASSERT_TRUE(back);
    // It starts from the defaults, so equal fields at the end can only come from the reads.
    Record r2;
    EXPECT_TRUE(ew::JsonRead(*back, "name", r2.name));
    EXPECT_TRUE(ew::JsonRead(*back, "count", r2.count));
    EXPECT_TRUE(ew::JsonRead(*back, "weight", r2.weight));
    EXPECT_TRUE(ew::JsonRead(*back, "wet", r2.wet));
    EXPECT_EQ(r2.name, r.name);
    EXPECT_EQ(r2.count, r.count);
    EXPECT_EQ(r2.weight, r.weight);
    EXPECT_EQ(r2.wet, r.wet);
}

}  // namespace
