/*
 * Converts bytes to Base64 text and back, with the standard alphabet and required '=' padding.
 * Both encoding overloads share one routine that packs three bytes into 24 bits and cuts them into
 * four characters. Decoding is strict and runs in two passes: it first checks length, padding and
 * characters, then rebuilds the bytes through a reverse table computed at compile time. A refused
 * text gives nullopt and, if the caller passed an error string, a reason.
 */
#include "engine/Base64.h"

#include <array>
#include <cstdio>

namespace ew {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, -1 for everything else.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

std::string Encode(const unsigned char* p, size_t n) {
    std::string out;
    // Four characters for each started group of three bytes: n = 4 gives 6 / 3 * 4 = 8.
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // The first byte takes the highest bits, so "Man" becomes 0x4d616e and then "TWFu".
        uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over. The missing bits stay zero and '=' fills the group: "M"
    // gives "TQ==" and "Ma" gives "TWE=".
    if (size_t rest = n - i) {
        uint32_t v = uint32_t{p[i]} << 16;
        if (rest == 2) v |= uint32_t{p[i + 1]} << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The error pointer may be null; the result is an empty optional either way, so callers can return
// it directly.
std::optional<std::string> Fail(std::string* error, std::string reason) {
    if (error) *error = "base64: " + std::move(reason);
    return std::nullopt;
}

std::string Hex(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", c);
    return buf;
}
}  // namespace

std::string Base64Encode(std::string_view bytes) {
    return Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    return Encode(bytes.data(), bytes.size());
}

std::optional<std::string> Base64Decode(std::string_view text, std::string* error) {
    const size_t n = text.size();
    if (n % 4 != 0) return Fail(error, "length " + std::to_string(n) + " is not a multiple of 4");
    // Must come before the padding test, which reads text[n - 1] and text[n - 2].
    if (n == 0) return std::string();

    // Padding: at most two '=' and only at the very end.
    size_t pad = 0;
    if (text[n - 1] == '=') pad = text[n - 2] == '=' ? 2 : 1;
    // Only the trailing padding is skipped, so any other '=' is caught here: "A===" counts two as
    // padding and is refused at offset 1.
    for (size_t i = 0; i < n - pad; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (kDecode[c] < 0) {
            if (c == '=') return Fail(error, "padding '=' before the end at offset " + std::to_string(i));
            return Fail(error, "bad character " + Hex(c) + " at offset " + std::to_string(i));
        }
    }

    std::string out;
    out.reserve(n / 4 * 3);
    for (size_t i = 0; i < n; i += 4) {
        bool last = i + 4 == n;
        int a = kDecode[static_cast<unsigned char>(text[i])];
        int b = kDecode[static_cast<unsigned char>(text[i + 1])];
        // Just the last group can be short. The table values used below are 0 to 63, because the
        // loop above has already refused everything else.
        if (!last || pad == 0) {
            int c = kDecode[static_cast<unsigned char>(text[i + 2])];
            int d = kDecode[static_cast<unsigned char>(text[i + 3])];
            uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
            out += static_cast<char>((v >> 16) & 0xff);
            out += static_cast<char>((v >> 8) & 0xff);
            out += static_cast<char>(v & 0xff);
        } else if (pad == 1) {
            int c = kDecode[static_cast<unsigned char>(text[i + 2])];
            // With one '=' the third character carries only four data bits, so its low two must be
            // zero. "TWE=" passes (E is 4), "TWF=" does not (F is 5). This leaves a single
            // accepted spelling for each byte string.
            if (c & 0x3) return Fail(error, "non-zero padding bits in the last group");
            uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
            out += static_cast<char>((v >> 16) & 0xff);
            out += static_cast<char>((v >> 8) & 0xff);
        } else {
            // With two '=' just the top two bits of the second character are data: "TQ==" passes
            // (Q is 16), "TR==" is refused (R is 17).
            if (b & 0xf) return Fail(error, "non-zero padding bits in the last group");
            uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12);
            out += static_cast<char>((v >> 16) & 0xff);
        }
    }
    return out;
}

}  // namespace ew
