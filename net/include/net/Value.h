#pragma once
// The values that travel through the room service: property values, remote-call arguments, instantiation
// data. A Value is one of null, bool, int (32 bit), long (64 bit), float, double, string, Vector2, Vector3,
// Quaternion, an array of values or a string-keyed table of values.
//
// Reading is strict about the stored type: `Get<int>()` on a float is empty. That is what the game's typed
// property getters rely on ("a value of another type reads as absent").
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <engine/Math.h>

namespace net {

class Value;
using Array = std::vector<Value>;
using Table = std::map<std::string, Value, std::less<>>;
// Room and player properties.
using Properties = Table;

enum class ValueType {
    Null,
    Bool,
    Int,
    Long,
    Float,
    Double,
    String,
    Vector2,
    Vector3,
    Quaternion,
    Array,
    Table
};

const char* ValueTypeName(ValueType t);

class Value {
  public:
    using Storage = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                                 ew::Vector2, ew::Vector3, ew::Quaternion, Array, Table>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int32_t v) : v_(v) {}
    Value(int64_t v) : v_(v) {}
    Value(float v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(ew::Vector2 v) : v_(v) {}
    Value(ew::Vector3 v) : v_(v) {}
    Value(ew::Quaternion v) : v_(v) {}
    Value(Array v) : v_(std::move(v)) {}
    Value(Table v) : v_(std::move(v)) {}

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool IsNull() const { return v_.index() == 0; }

    // The stored value if it has exactly the type T, else nullptr.
    template <class T>
    const T* As() const {
        return std::get_if<T>(&v_);
    }
    template <class T>
    T* As() {
        return std::get_if<T>(&v_);
    }
    template <class T>
    std::optional<T> Get() const {
        if (auto* p = std::get_if<T>(&v_)) return *p;
        return std::nullopt;
    }
    // Integer of either width, if it fits 64 bits (convenience for protocol fields).
    std::optional<int64_t> AsInteger() const;
    // Any numeric type as double.
    std::optional<double> AsNumber() const;

    const Storage& storage() const { return v_; }
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    // Debug text (JSON-like), for logs and test messages.
    std::string ToString() const;

  private:
    Storage v_;
};

// Typed read of a property: false when the table lacks the key or the value has another type.
template <class T>
bool TryGet(const Table& table, std::string_view key, T& out) {
    out = T{};
    auto it = table.find(key);
    if (it == table.end()) return false;
    if (auto* p = it->second.As<T>()) {
        out = *p;
        return true;
    }
    return false;
}

}  // namespace net
