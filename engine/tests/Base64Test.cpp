/*
 * Checks Base64Encode and Base64Decode against fixed vectors, then against each other by round
 * trips over binary data, and last against malformed text. Decoding yields a result that may be
 * empty, and a failed decode can also write its reason through a second pointer argument. The two
 * tables drive loops, and a failure in them prints the row's text. No test changes state that
 * another one reads, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/Base64.h"

using ew::Base64Decode;
using ew::Base64Encode;

namespace {

struct Vector {
    const char* plain;
    const char* encoded;
};

// RFC 4648, section 10.
const Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, Rfc4648VectorsEncode) {
    for (const auto& v : kRfc4648) EXPECT_EQ(Base64Encode(std::string(v.plain)), v.encoded) << v.plain;
}

TEST(Base64, Rfc4648VectorsDecode) {
    for (const auto& v : kRfc4648) {
        std::string error;
        auto d = Base64Decode(v.encoded, &error);
        // ASSERT rather than EXPECT, because the next line dereferences the result and must not
        // run when it is empty.
        ASSERT_TRUE(d.has_value()) << v.encoded << ": " << error;
        EXPECT_EQ(*d, v.plain);
    }
}

TEST(Base64, WholeAlphabetAndHighBytes) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    std::string enc = Base64Encode(bytes);
    EXPECT_EQ(enc.substr(0, 8), "AAECAwQF");
    // The 24 bits split into the sextets 63, 63, 63, 62, so this covers the last two symbols of
    // the alphabet.
    EXPECT_EQ(Base64Encode(std::string("\xff\xff\xfe")), "///+");
    EXPECT_EQ(Base64Encode(std::string("\xfb\xff")), "+/8=");
    auto dec = Base64Decode(enc);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, bytes);
}

TEST(Base64, SpanOverloadMatchesString) {
    std::vector<std::uint8_t> v = {0, 1, 2, 250, 255};
    EXPECT_EQ(Base64Encode(std::span<const std::uint8_t>(v)),
              Base64Encode(std::string_view(reinterpret_cast<const char*>(v.data()), v.size())));
    EXPECT_EQ(Base64Encode(std::span<const std::uint8_t>(v)), "AAEC+v8=");
}

TEST(Base64, RoundTripsRandomBinaryOfEveryLength) {
    std::mt19937 rng(7);
    for (size_t len = 0; len < 300; ++len) {
        std::string bytes(len, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng() & 0xff);
        std::string enc = Base64Encode(bytes);
        // Integer division rounds up to whole groups of three: length 0 gives 0, 1 gives 4 and 4
        // gives 8 characters.
        EXPECT_EQ(enc.size(), (len + 2) / 3 * 4);
        auto dec = Base64Decode(enc);
        ASSERT_TRUE(dec) << len;
        EXPECT_EQ(*dec, bytes) << len;
    }
}

TEST(Base64, RoundTripsEmbeddedNulsAndLargeInput) {
    // The explicit length keeps all six bytes; built from the literal alone, the string would stop
    // at the first NUL.
    std::string bytes("a\0b\0\0c", 6);
    EXPECT_EQ(*Base64Decode(Base64Encode(bytes)), bytes);
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    EXPECT_EQ(*Base64Decode(Base64Encode(big)), big);
}

struct Bad {
    // A std::string, since one row holds a NUL that a plain C string would end at.
    std::string text;
    const char* error;
};

TEST(Base64, RejectsBadInputWithReason) {
    // The length is checked first: the nine-character row with a newline reports its length, and
    // the eight-character one reports the newline.
    const Bad kBad[] = {
        {"Z", "base64: length 1 is not a multiple of 4"},
        {"Zg", "base64: length 2 is not a multiple of 4"},
        {"Zg=", "base64: length 3 is not a multiple of 4"},
        {"Zm9vY", "base64: length 5 is not a multiple of 4"},
        {"Zg==Zg==", "base64: padding '=' before the end at offset 2"},
        {"Z===", "base64: padding '=' before the end at offset 1"},
        {"====", "base64: padding '=' before the end at offset 0"},
        {"Zm=v", "base64: padding '=' before the end at offset 2"},
        {"Zm9*", "base64: bad character 0x2a at offset 3"},
        {"Zm9v\nYmFy", "base64: length 9 is not a multiple of 4"},
        {"Zm9v\nYmF", "base64: bad character 0x0a at offset 4"},
        {"Zm 9", "base64: bad character 0x20 at offset 2"},
        {"Zm-_", "base64: bad character 0x2d at offset 2"},  // URL-safe alphabet is not accepted
        {std::string("Zm\0v", 4), "base64: bad character 0x00 at offset 2"},
        {"Zm9\xc3", "base64: bad character 0xc3 at offset 3"},
        {"Zh==", "base64: non-zero padding bits in the last group"},  // canonical is Zg==
        {"Zm9=", "base64: non-zero padding bits in the last group"},  // canonical is Zm8=
    };
    for (const auto& b : kBad) {
        std::string error;
        auto d = Base64Decode(b.text, &error);
        EXPECT_FALSE(d.has_value()) << b.text;
        EXPECT_EQ(error, b.error) << b.text;
    }
}

TEST(Base64, ErrorPointerIsOptional) {
    EXPECT_FALSE(Base64Decode("!!!!"));
}

TEST(Base64, EveryShortStringIsHandledWithoutCrashing) {
    // All strings of length 4 over a mix of good and bad characters: accepted ones re-encode to themselves.
    const std::string chars = "AZaz09+/=-_ \n\x80";
    for (char a : chars)
        for (char b : chars)
            for (char c : chars)
                for (char d : chars) {
                    std::string s{a, b, c, d};
                    auto dec = Base64Decode(s);
                    // Rejection is fine here. An accepted string must re-encode exactly, which
                    // holds only because non-zero padding bits are refused: a decoded "Zh==" would
                    // come back as "Zg==".
                    if (dec) {
                        EXPECT_EQ(Base64Encode(*dec), s);
                    }
                }
}

}  // namespace
