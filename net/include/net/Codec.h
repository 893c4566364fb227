#pragma once
// MessagePack encoding of Values. Vectors and quaternions travel as MessagePack extension types
// (1 = Vector2, 2 = Vector3, 3 = Quaternion; little-endian 32-bit floats). Tables have string keys.
//
// Decode never trusts its input: it enforces the limits below, rejects trailing bytes, non-string
// table keys, binary blobs and unknown extension types, and reports why.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/Value.h"

namespace net::codec {

struct Limits {
    std::size_t maxBytes = 512 * 1024;  // whole message
    std::size_t maxDepth = 12;          // nesting of arrays and tables
    std::size_t maxContainer = 16384;   // elements of one array or table
    std::size_t maxString = 64 * 1024;  // bytes of one string
};

std::string Encode(const Value& v);
void EncodeAppend(std::string& out, const Value& v);
// Pieces of a message written one by one, the same bytes as the whole written at once: an array header
// (its elements follow), a string, an array, a table.
void EncodeArrayHeader(std::string& out, std::size_t size);
void EncodeStringAppend(std::string& out, std::string_view s);
void EncodeAppend(std::string& out, const Array& a);
void EncodeAppend(std::string& out, const Table& t);
// An int, a bool and nil as Value(v) and Value() write them, without making the Value.
void EncodeIntAppend(std::string& out, int32_t v);
void EncodeBoolAppend(std::string& out, bool v);
void EncodeNilAppend(std::string& out);

std::optional<Value> Decode(std::string_view bytes, const Limits& limits = {}, std::string* whyNot = nullptr);

// Transports may carry several messages back to back in one frame: decodes the one at `offset` and
// moves `offset` past it.
std::optional<Value> DecodeNext(std::string_view bytes, std::size_t& offset, const Limits& limits = {},
                                std::string* whyNot = nullptr);

}  // namespace net::codec
