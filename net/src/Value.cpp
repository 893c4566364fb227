/*
 * Reads, compares and prints dynamically typed values. The number readers try the stored types one
 * after another and give nullopt when none fits, while ToString walks nested arrays and tables
 * recursively through Append, which adds to a single string. The text is meant for people: numbers
 * are shortened and strings are not escaped.
 */
#include "net/Value.h"

#include <cstdio>

namespace net {

const char* ValueTypeName(ValueType t) {
    switch (t) {
        case ValueType::Null:
            return "null";
        case ValueType::Bool:
            return "bool";
        case ValueType::Int:
            return "int";
        case ValueType::Long:
            return "long";
        case ValueType::Float:
            return "float";
        case ValueType::Double:
            return "double";
        case ValueType::String:
            return "string";
        case ValueType::Vector2:
            return "Vector2";
        case ValueType::Vector3:
            return "Vector3";
        case ValueType::Quaternion:
            return "Quaternion";
        case ValueType::Array:
            return "array";
        case ValueType::Table:
            return "table";
    }
    return "?";
}

// Widens an Int to 64 bits. Nothing else converts: a Double 3.0 or a Bool gives nullopt.
std::optional<int64_t> Value::AsInteger() const {
    if (auto* p = As<int32_t>()) return *p;
    if (auto* p = As<int64_t>()) return *p;
    return std::nullopt;
}

// Integers are tried first and converted to double, which is exact up to 2^53; a Long of
// 9007199254740993 comes back as 9007199254740992.
std::optional<double> Value::AsNumber() const {
    if (auto i = AsInteger()) return static_cast<double>(*i);
    if (auto* p = As<float>()) return *p;
    if (auto* p = As<double>()) return *p;
    return std::nullopt;
}

// Compares the stored values directly, without the conversions of AsNumber.
bool Value::operator==(const Value& o) const {
    return v_ == o.v_;
}

namespace {
// Each case dereferences As without a check, which holds because type() has just named the stored
// type.
void Append(std::string& out, const Value& v) {
    // Large enough for the longest case: four %g numbers of at most 13 characters, with brackets
    // and separators, take 60.
    char buf[128];
    switch (v.type()) {
        case ValueType::Null:
            out += "null";
            break;
        case ValueType::Bool:
            out += *v.As<bool>() ? "true" : "false";
            break;
        case ValueType::Int:
            out += std::to_string(*v.As<int32_t>());
            break;
        case ValueType::Long:
            // The suffix tells the types apart: an Int 5 prints as 5, a Long 5 as 5L.
            out += std::to_string(*v.As<int64_t>()) + "L";
            break;
        case ValueType::Float:
            // %g keeps six significant digits and drops trailing zeros, so 2.0 prints as 2f and
            // 1234567 as 1.23457e+06f.
            std::snprintf(buf, sizeof buf, "%gf", *v.As<float>());
            out += buf;
            break;
        case ValueType::Double:
            // Has no suffix, so a Double 2.0 reads the same as an Int 2.
            std::snprintf(buf, sizeof buf, "%g", *v.As<double>());
            out += buf;
            break;
        case ValueType::String:
            out += '"' + *v.As<std::string>() + '"';
            break;
        case ValueType::Vector2: {
            auto p = *v.As<ew::Vector2>();
            std::snprintf(buf, sizeof buf, "(%g, %g)", p.x, p.y);
            out += buf;
            break;
        }
        case ValueType::Vector3: {
            auto p = *v.As<ew::Vector3>();
            std::snprintf(buf, sizeof buf, "(%g, %g, %g)", p.x, p.y, p.z);
            out += buf;
            break;
        }
        case ValueType::Quaternion: {
            auto p = *v.As<ew::Quaternion>();
            std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", p.x, p.y, p.z, p.w);
            out += buf;
            break;
        }
        case ValueType::Array: {
            out += '[';
            // Puts the separator before each element but the first, so an empty array prints as
            // [].
            bool first = true;
            for (auto& e : *v.As<Array>()) {
                if (!first) out += ", ";
                first = false;
                Append(out, e);
            }
            out += ']';
            break;
        }
        case ValueType::Table: {
            out += '{';
            bool first = true;
            // Entries come in the table's own iteration order; one key a holding an Int 1 prints
            // as {"a": 1}.
            for (auto& [k, e] : *v.As<Table>()) {
                if (!first) out += ", ";
                first = false;
                out += '"' + k + "\": ";
                // The recursion goes as deep as the value is nested.
                Append(out, e);
            }
            out += '}';
            break;
        }
    }
}
}  // namespace

std::string Value::ToString() const {
    std::string s;
    Append(s, *this);
    return s;
}

}  // namespace net
