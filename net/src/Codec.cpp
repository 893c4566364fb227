// MessagePack codec for Values (see Codec.h). The only translation unit that includes msgpack-cxx apart
// from nothing else: keep it that way, the header is heavy.
#ifndef MSGPACK_NO_BOOST  // the build defines it for the whole library
#define MSGPACK_NO_BOOST
#endif
#include "net/Codec.h"

#include <cstring>
#include <msgpack.hpp>

namespace net::codec {
namespace {

// These numbers go out on the wire as MessagePack extension types, and Convert switches on the
// same ones, so renumbering an entry breaks every peer or stored message that uses it.
enum Ext : int8_t { kVector2 = 1, kVector3 = 2, kQuaternion = 3, kLong = 4 };

// The packer keeps a reference to this sink, so the sink must outlive it. Bytes go straight into
// the string with no buffer between, which lets Pack mix packer calls with direct appends and keep
// them in order.
struct StringSink {
    std::string* out;
    void write(const char* p, std::size_t n) { out->append(p, n); }
};

// Writes n floats as one extension with little-endian bytes on any host: 1.0f (0x3f800000) becomes
// 00 00 80 3f. GetFloat reads this order back. The buffer holds 16 bytes, so n must not exceed 4.
void PutFloats(msgpack::packer<StringSink>& pk, int8_t type, const float* f, int n) {
    char buf[16];
    for (int i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &f[i], 4);
        for (int b = 0; b < 4; ++b) buf[i * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    pk.pack_ext(static_cast<std::size_t>(n * 4), type);
    pk.pack_ext_body(buf, static_cast<uint32_t>(n * 4));
}

// Declared ahead because containers and values recurse into each other through Pack.
void PackArray(msgpack::packer<StringSink>& pk, std::string& out, const Array& a);
void PackTable(msgpack::packer<StringSink>& pk, std::string& out, const Table& t);

// Both pk and out must lead to the same string: most cases write through the packer, while floats
// and doubles append to out directly.
void Pack(msgpack::packer<StringSink>& pk, std::string& out, const Value& v) {
    switch (v.type()) {
        case ValueType::Null:
            pk.pack_nil();
            break;
        case ValueType::Bool:
            *v.As<bool>() ? pk.pack_true() : pk.pack_false();
            break;
        case ValueType::Int:
            // The packer picks the shortest form, so 5 is the single byte 05. Convert chooses Int
            // by value rather than by encoded width, so the type still survives the round trip.
            pk.pack_int32(*v.As<int32_t>());
            break;
        // Sent as an extension because a plain integer would lose the type: a Long holding 5 would
        // come back as an Int. The cost is a fixed 10 bytes: two of header and eight of payload.
        case ValueType::Long: {
            uint64_t u = static_cast<uint64_t>(*v.As<int64_t>());
            char buf[8];
            for (int b = 0; b < 8; ++b) buf[b] = static_cast<char>((u >> (8 * b)) & 0xff);
            pk.pack_ext(8, kLong);
            pk.pack_ext_body(buf, 8);
            break;
        }
        // Written by hand: the packer turns integral floats into integers, which would change the type.
        case ValueType::Float: {
            // MessagePack wants its native floats big-endian, the reverse of the extension
            // payloads: 1.0f becomes ca 3f 80 00 00.
            uint32_t bits;
            float f = *v.As<float>();
            std::memcpy(&bits, &f, 4);
            char buf[5] = {static_cast<char>(0xca)};
            for (int b = 0; b < 4; ++b) buf[1 + b] = static_cast<char>((bits >> (24 - 8 * b)) & 0xff);
            out.append(buf, 5);
            break;
        }
        case ValueType::Double: {
            uint64_t bits;
            double d = *v.As<double>();
            std::memcpy(&bits, &d, 8);
            char buf[9] = {static_cast<char>(0xcb)};
            for (int b = 0; b < 8; ++b) buf[1 + b] = static_cast<char>((bits >> (56 - 8 * b)) & 0xff);
            out.append(buf, 9);
            break;
        }
        case ValueType::String: {
            auto& s = *v.As<std::string>();
            pk.pack_str(static_cast<uint32_t>(s.size()));
            pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
            break;
        }
        case ValueType::Vector2: {
            auto p = *v.As<ew::Vector2>();
            float f[2] = {p.x, p.y};
            PutFloats(pk, kVector2, f, 2);
            break;
        }
        case ValueType::Vector3: {
            auto p = *v.As<ew::Vector3>();
            float f[3] = {p.x, p.y, p.z};
            PutFloats(pk, kVector3, f, 3);
            break;
        }
        case ValueType::Quaternion: {
            auto p = *v.As<ew::Quaternion>();
            float f[4] = {p.x, p.y, p.z, p.w};
            PutFloats(pk, kQuaternion, f, 4);
            break;
        }
        case ValueType::Array:
            PackArray(pk, out, *v.As<Array>());
            break;
        case ValueType::Table:
            PackTable(pk, out, *v.As<Table>());
            break;
    }
}

void PackArray(msgpack::packer<StringSink>& pk, std::string& out, const Array& a) {
    pk.pack_array(static_cast<uint32_t>(a.size()));
    for (auto& e : a) Pack(pk, out, e);
}

void PackTable(msgpack::packer<StringSink>& pk, std::string& out, const Table& t) {
    // The header counts pairs, not items, and each pair follows as key then value: {"a": 1}
    // becomes 81 a1 61 01.
    pk.pack_map(static_cast<uint32_t>(t.size()));
    for (auto& [k, e] : t) {
        pk.pack_str(static_cast<uint32_t>(k.size()));
        pk.pack_str_body(k.data(), static_cast<uint32_t>(k.size()));
        Pack(pk, out, e);
    }
}

float GetFloat(const char* p) {
    uint32_t bits = 0;
    // The cast to unsigned char stops sign extension. Where char is signed, a byte such as 0x80
    // would otherwise widen to 0xffffff80 and overwrite the higher bits. The caller must have
    // checked that four bytes are there.
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(static_cast<unsigned char>(p[b])) << (8 * b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Turns one parsed message into a Value. It borrows the limits, so it must not outlive them.
struct Converter {
    const Limits& limits;
    std::string why;

    // Keeps the first reason given, and returns false so that callers can fail in one statement.
    bool Fail(const char* reason) {
        if (why.empty()) why = reason;
        return false;
    }

    // Here depth is the number of containers around o, 0 at the top. Containers are built in
    // locals and assigned at the end, so out is left untouched when this returns false.
    bool Convert(const msgpack::object& o, Value& out, std::size_t depth) {
        switch (o.type) {
            case msgpack::type::NIL:
                out = Value();
                return true;
            case msgpack::type::BOOLEAN:
                out = Value(o.via.boolean);
                return true;
            case msgpack::type::POSITIVE_INTEGER:
                // The value decides the type: 2147483647 gives an Int, 2147483648 a Long, and
                // anything above INT64_MAX is refused because no Value type here holds it.
                if (o.via.u64 <= static_cast<uint64_t>(INT32_MAX))
                    out = Value(static_cast<int32_t>(o.via.u64));
                else if (o.via.u64 <= static_cast<uint64_t>(INT64_MAX))
                    out = Value(static_cast<int64_t>(o.via.u64));
                else
                    return Fail("integer out of range");
                return true;
            case msgpack::type::NEGATIVE_INTEGER:
                if (o.via.i64 >= INT32_MIN)
                    out = Value(static_cast<int32_t>(o.via.i64));
                else
                    out = Value(static_cast<int64_t>(o.via.i64));
                return true;
            case msgpack::type::FLOAT32:
                // The parser stores both float widths in f64. This one began as a 32-bit float, so
                // narrowing it back loses nothing.
                out = Value(static_cast<float>(o.via.f64));
                return true;
            case msgpack::type::FLOAT64:
                out = Value(o.via.f64);
                return true;
            case msgpack::type::STR:
                if (o.via.str.size > limits.maxString) return Fail("string too long");
                out = Value(std::string(o.via.str.ptr, o.via.str.size));
                return true;
            case msgpack::type::BIN:
                return Fail("binary data not accepted");
            case msgpack::type::EXT: {
                const char* p = o.via.ext.data();
                // This size leaves out the type byte, so it can be compared with the payload
                // length directly. Each case checks it before reading from p.
                auto n = o.via.ext.size;
                switch (o.via.ext.type()) {
                    case kVector2:
                        if (n != 8) return Fail("bad Vector2");
                        out = Value(ew::Vector2{GetFloat(p), GetFloat(p + 4)});
                        return true;
                    case kVector3:
                        if (n != 12) return Fail("bad Vector3");
                        out = Value(ew::Vector3{GetFloat(p), GetFloat(p + 4), GetFloat(p + 8)});
                        return true;
                    case kQuaternion:
                        if (n != 16) return Fail("bad Quaternion");
                        out = Value(
                            ew::Quaternion{GetFloat(p), GetFloat(p + 4), GetFloat(p + 8), GetFloat(p + 12)});
                        return true;
                    case kLong: {
                        if (n != 8) return Fail("bad long");
                        uint64_t u = 0;
                        for (int b = 0; b < 8; ++b)
                            u |= static_cast<uint64_t>(static_cast<unsigned char>(p[b])) << (8 * b);
                        out = Value(static_cast<int64_t>(u));
                        return true;
                    }
                    default:
                        return Fail("unknown extension type");
                }
            }
            case msgpack::type::ARRAY: {
                // With maxDepth 2, [[1]] passes because its arrays sit at depths 0 and 1, while a
                // third array inside would be at depth 2 and fail. Scalars are not counted.
                if (depth >= limits.maxDepth) return Fail("nested too deep");
                if (o.via.array.size > limits.maxContainer) return Fail("array too long");
                Array a(o.via.array.size);
                for (uint32_t i = 0; i < o.via.array.size; ++i)
                    if (!Convert(o.via.array.ptr[i], a[i], depth + 1)) return false;
                out = Value(std::move(a));
                return true;
            }
            case msgpack::type::MAP: {
                if (depth >= limits.maxDepth) return Fail("nested too deep");
                if (o.via.map.size > limits.maxContainer) return Fail("table too long");
                Table t;
                for (uint32_t i = 0; i < o.via.map.size; ++i) {
                    auto& kv = o.via.map.ptr[i];
                    if (kv.key.type != msgpack::type::STR) return Fail("table key is not a string");
                    // Keys do not go through Convert, so the string limit has to be applied to
                    // them here.
                    if (kv.key.via.str.size > limits.maxString) return Fail("string too long");
                    Value v;
                    if (!Convert(kv.val, v, depth + 1)) return false;
                    // A repeated key is not an error; the last value wins, so {"a": 1, "a": 2}
                    // decodes to 2.
                    t.insert_or_assign(std::string(kv.key.via.str.ptr, kv.key.via.str.size), std::move(v));
                }
                out = Value(std::move(t));
                return true;
            }
        }
        return Fail("unknown MessagePack type");
    }
};

}  // namespace

// Appends without clearing out, so several values can be laid end to end and read back one at a
// time with DecodeNext.
void EncodeAppend(std::string& out, const Value& v) {
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    Pack(pk, out, v);
}

// Writes only the count; the caller must then append exactly that many values. Size 2 followed by
// EncodeIntAppend(7) and EncodeNilAppend gives 92 07 c0.
void EncodeArrayHeader(std::string& out, std::size_t size) {
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    pk.pack_array(static_cast<uint32_t>(size));
}

// Gives the same bytes as a String Value without having to build one.
void EncodeStringAppend(std::string& out, std::string_view s) {
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    pk.pack_str(static_cast<uint32_t>(s.size()));
    pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

void EncodeAppend(std::string& out, const Array& a) {
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    PackArray(pk, out, a);
}

void EncodeAppend(std::string& out, const Table& t) {
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    PackTable(pk, out, t);
}

void EncodeIntAppend(std::string& out, int32_t v) {
    StringSink sink{&out};
    msgpack::packer<StringSink> pk(sink);
    pk.pack_int32(v);
}

void EncodeBoolAppend(std::string& out, bool v) {
    out += v ? '\xc3' : '\xc2';
}

void EncodeNilAppend(std::string& out) {
    out += '\xc0';
}

std::string Encode(const Value& v) {
    std::string s;
    EncodeAppend(s, v);
    return s;
}

// On success offset moves just past the value, ready for the next call. It also moves past a
// well-formed value that Convert refuses, but stays put when the two checks at the top fail.
std::optional<Value> DecodeNext(std::string_view bytes, std::size_t& offset, const Limits& limits,
                                std::string* whyNot) {
    auto fail = [&](std::string reason) -> std::optional<Value> {
        if (whyNot) *whyNot = std::move(reason);
        return std::nullopt;
    };
    // A caller looping over several values also lands here once offset reaches the end, so it
    // should compare offset with the size before calling again.
    if (offset >= bytes.size()) return fail("empty message");
    // Measures the whole buffer, not just what remains after offset.
    if (bytes.size() > limits.maxBytes) return fail("message too large");
    // The parsed form lives only until it is converted: one zone per thread, emptied after each
    // message, and strings that point into `bytes` instead of copies (Convert copies them once).
    thread_local msgpack::zone zone;
    // A destructor clears the zone on every way out, exceptions included. The returned Value owns
    // its data by then, so nothing in it points into the zone.
    struct Empty {
        msgpack::zone& z;
        ~Empty() { z.clear(); }
    } empty{zone};
    try {
        // The parser enforces these while reading, ahead of Convert. The zero refuses any
        // non-empty binary, 64 leaves room for the largest extension used here (16 bytes), and the
        // depth is one looser than Convert's own check.
        msgpack::unpack_limit lim(limits.maxContainer, limits.maxContainer, limits.maxString, 0, 64,
                                  limits.maxDepth + 1);
        auto inPlace = [](msgpack::type::object_type, std::size_t, void*) { return true; };
        msgpack::object o = msgpack::unpack(zone, bytes.data(), bytes.size(), offset, inPlace, nullptr, lim);
        Converter c{limits, {}};
        Value v;
        if (!c.Convert(o, v, 0)) return fail(c.why);
        return v;
    } catch (const std::exception& e) {
        // After a parse error there is no telling where the next value starts, so the rest is
        // given up and a loop over offset ends.
        offset = bytes.size();
        return fail(std::string("malformed MessagePack: ") + e.what());
    }
}

std::optional<Value> Decode(std::string_view bytes, const Limits& limits, std::string* whyNot) {
    std::size_t off = 0;
    auto v = DecodeNext(bytes, off, limits, whyNot);
    // The buffer must hold exactly one value: 01 02 is refused although 01 alone decodes. Testing
    // v first keeps the reason DecodeNext already gave.
    if (v && off != bytes.size()) {
        if (whyNot) *whyNot = "trailing bytes";
        return std::nullopt;
    }
    return v;
}

}  // namespace net::codec
