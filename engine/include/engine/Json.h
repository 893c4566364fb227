#pragma once
// JSON for plain records (save entries, reports, analytics payloads): nlohmann `ordered_json`.
//
// This header is the one place that includes nlohmann/json; include it only from .cpp files (it is heavy
// and the rest of the engine's headers do not need it).
//
// Conventions:
//   * Records are written with an explicit list of fields, in declaration order:
//         ew::Json j = ew::Json::object();
//         j["version"] = file.version;  j["loot"] = loot;  ...
//     `ordered_json` keeps members in insertion order, so the text lists fields in that order.
//   * JsonDump writes no whitespace at all ({"a":1,"b":[1,2]}), UTF-8 as is (no \u escapes beyond
//     what JSON requires). Invalid UTF-8 in strings is replaced by U+FFFD instead of throwing. NaN and
//     infinities (which JSON cannot express) are written as null.
//   * Floats: `j["x"] = 0.1f` stores the double nearest the float, which prints as 0.10000000149011612;
//     store JsonFloat(0.1f) to print the float's shortest form (0.1), which reads back as the same float.
//   * JsonParse never throws; it returns nullopt for anything that is not exactly one JSON value
//     (surrounding whitespace allowed; a UTF-8 byte-order mark is skipped; trailing content, comments,
//     invalid UTF-8 and bad numbers are rejected), for input over JsonLimits::maxBytes and for nesting
//     deeper than JsonLimits::maxDepth. Duplicate object keys: the last value wins (at the first key's
//     place). Numbers too large for a double read as errors.
//   * Reading fields: JsonGet(obj, "key", fallback) / JsonRead(obj, "key", out) take a value only when it
//     exists and has the right JSON type: integers need an integer number in range of the C++ type,
//     float/double accept any number, bool needs true/false, std::string needs a string. Anything else
//     (missing key, null, wrong type, `obj` not an object) gives the fallback / leaves `out` unchanged.
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace ew {

using Json = nlohmann::ordered_json;

struct JsonLimits {
    size_t maxBytes = 16u * 1024u * 1024u;  // input size
    int maxDepth = 64;                      // nesting of arrays and objects (a scalar is depth 0)
};

// Compact text: no whitespace, members in insertion order. Never throws.
std::string JsonDump(const Json& value);

// The value, or nullopt (with a reason in *error when given) for bad or oversized input. Never throws.
std::optional<Json> JsonParse(std::string_view text, const JsonLimits& limits = {},
                              std::string* error = nullptr);

// The double that prints as the float's shortest decimal form (see the conventions above).
inline double JsonFloat(float f) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    if (ec != std::errc()) return f;
    double d = 0;
    auto [p, ec2] = std::from_chars(buf, end, d);
    return ec2 == std::errc() ? d : static_cast<double>(f);
}

// The member `key` of an object, or null when `object` is not an object or has no such member.
inline const Json* JsonFind(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A JSON value as T when its type fits (see the conventions above).
template <class T>
std::optional<T> JsonAs(const Json& v) {
    if constexpr (std::is_same_v<T, Json>) {
        return v;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.is_boolean()) return v.get<bool>();
        return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            auto s = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (s < 0 ||
                    static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    return std::nullopt;
            } else {
                if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    return std::nullopt;
            }
            return static_cast<T>(s);
        }
        return std::nullopt;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (v.is_number()) return static_cast<T>(v.get<double>());
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (v.is_string()) return v.get_ref<const std::string&>();
        return std::nullopt;
    } else {
        static_assert(sizeof(T) == 0, "JsonAs supports bool, integers, float, double, std::string and Json");
    }
}

template <class T>
T JsonGet(const Json& object, std::string_view key, T fallback) {
    if (const Json* v = JsonFind(object, key))
        if (auto r = JsonAs<T>(*v)) return *std::move(r);
    return fallback;
}
inline std::string JsonGet(const Json& object, std::string_view key, const char* fallback) {
    return JsonGet<std::string>(object, key, std::string(fallback));
}

template <class T>
bool JsonRead(const Json& object, std::string_view key, T& out) {
    if (const Json* v = JsonFind(object, key))
        if (auto r = JsonAs<T>(*v)) {
            out = *std::move(r);
            return true;
        }
    return false;
}

}  // namespace ew
