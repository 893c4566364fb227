#pragma once
// Wire protocol of the room service (internal). Every message is one MessagePack array whose first
// element is the operation code; the rest are the fields of the message's struct below, in the order
// its `Fields` lists them. That one list is what the writers, the readers and the fuzzer use.
//
// Message structs are views: strings, tables, arrays and values refer to a decoded message or to the
// writer's own data (nothing is copied to write or to read one), so a struct lives no longer than what
// it was read from or filled with. A null table, array or value pointer is written as nil.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "net/Codec.h"
#include "net/Types.h"
#include "net/Value.h"

namespace net::proto {

constexpr int kVersion = 1;

enum Op : int {
    // client -> server
    GetRegion = 1,
    Auth = 2,
    JoinLobby = 3,
    LeaveLobby = 4,
    CreateRoom = 5,
    JoinRoom = 6,
    LeaveRoom = 7,
    SetProps = 8,
    Rpc = 9,
    Instantiate = 10,
    Destroy = 11,
    Transfer = 12,
    SetMaster = 13,
    Ping = 14,
    State = 15,

    // server -> client
    RegionAddress = 101,
    Welcome = 102,
    LobbyJoined = 103,
    LobbyLeft = 104,
    RoomList = 105,
    JoinOk = 106,
    JoinFailed = 107,
    Left = 108,
    PlayerJoined = 109,
    PlayerLeft = 110,
    MasterChanged = 111,
    PropsChanged = 112,
    RpcEvent = 113,
    Instantiated = 114,
    Destroyed = 115,
    OwnerChanged = 116,
    StateEvent = 117,
    Pong = 118,
    Error = 119,
    Bye = 120,
    Redirect = 121,
};

// How a field is read (every field is written the same way):
//   Req       the message is refused (Read returns false) when it is missing or of another type;
//   Opt       a missing field or one of another type leaves the struct's default;
//   Nullable  (pointers) nil or missing reads as nullptr, another type refuses the message;
//   Trailing  (the last field, a value pointer) written only when set; missing reads as nullptr.
namespace msg {

// ---- client -> server -------------------------------------------------------------------------------

struct GetRegion {
    static constexpr Op kOp = Op::GetRegion;
    std::string_view region;
    static void Fields(auto& m, auto& f) { f.Req(m.region); }
};

struct Auth {
    static constexpr Op kOp = Op::Auth;
    int version = 0;
    std::string_view userId;  // empty: the server makes one up
    std::string_view nickname;
    static void Fields(auto& m, auto& f) { f.Req(m.version).Req(m.userId).Req(m.nickname); }
};

struct JoinLobby {
    static constexpr Op kOp = Op::JoinLobby;
    static void Fields(auto&, auto&) {}
};

struct LeaveLobby {
    static constexpr Op kOp = Op::LeaveLobby;
    static void Fields(auto&, auto&) {}
};

// The options table's keys: "max", "visible", "open", "props", "password", "lobbyKeys", "playerTtl",
// "emptyTtl" (ms), and "redirect" (the token of a node that sent the request on).
struct CreateRoom {
    static constexpr Op kOp = Op::CreateRoom;
    std::string_view name;  // empty: the server makes one up
    const Table* options = nullptr;
    static void Fields(auto& m, auto& f) { f.Req(m.name).Req(m.options); }
};

// A join (actor 0) or a rejoin with the actor number and token of the last join answer.
struct JoinRoom {
    static constexpr Op kOp = Op::JoinRoom;
    std::string_view name;
    std::optional<std::string_view> password;
    std::optional<std::string_view> token;
    int actor = 0;
    const Value* redirect = nullptr;  // the token of a node that sent the request on
    static void Fields(auto& m, auto& f) {
        f.Req(m.name).Opt(m.password).Opt(m.token).Req(m.actor).Trailing(m.redirect);
    }
};

struct LeaveRoom {
    static constexpr Op kOp = Op::LeaveRoom;
    bool becomeInactive = false;
    static void Fields(auto& m, auto& f) { f.Opt(m.becomeInactive); }
};

struct SetProps {
    static constexpr Op kOp = Op::SetProps;
    int targetActor = 0;  // 0: the room
    const Table* changes = nullptr;
    const Table* expected = nullptr;  // nullptr: unconditional
    static void Fields(auto& m, auto& f) { f.Req(m.targetActor).Req(m.changes).Nullable(m.expected); }
};

struct Rpc {
    static constexpr Op kOp = Op::Rpc;
    int viewId = 0;
    std::string_view name;
    int target = 0;  // Target
    int targetActor = 0;
    const Array* args = nullptr;
    bool latestOnly = false;
    static void Fields(auto& m, auto& f) {
        f.Req(m.viewId).Req(m.name).Req(m.target).Req(m.targetActor).Req(m.args).Req(m.latestOnly);
    }
};

struct Instantiate {
    static constexpr Op kOp = Op::Instantiate;
    int viewId = 0;
    std::string_view templateName;
    ew::Vector3 position;
    ew::Quaternion rotation;
    const Array* data = nullptr;
    int scope = 0;      // Scope
    int ownership = 0;  // Ownership
    static void Fields(auto& m, auto& f) {
        f.Req(m.viewId)
            .Req(m.templateName)
            .Req(m.position)
            .Req(m.rotation)
            .Nullable(m.data)
            .Req(m.scope)
            .Req(m.ownership);
    }
};

struct Destroy {
    static constexpr Op kOp = Op::Destroy;
    int viewId = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.viewId); }
};

struct Transfer {
    static constexpr Op kOp = Op::Transfer;
    int viewId = 0;
    int newOwner = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.viewId).Req(m.newOwner); }
};

struct SetMaster {
    static constexpr Op kOp = Op::SetMaster;
    int actor = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.actor); }
};

// The client's time in ms, an integer of either width; the answer carries it back as it came.
struct Ping {
    static constexpr Op kOp = Op::Ping;
    const Value* clientTime = nullptr;
    static void Fields(auto& m, auto& f) { f.Req(m.clientTime); }
};

struct State {
    static constexpr Op kOp = Op::State;
    int viewId = 0;
    const Value* data = nullptr;
    static void Fields(auto& m, auto& f) { f.Req(m.viewId).Req(m.data); }
};

// ---- server -> client -------------------------------------------------------------------------------

struct RegionAddress {
    static constexpr Op kOp = Op::RegionAddress;
    std::string_view region;
    std::string_view address;  // "": this same connection
    static void Fields(auto& m, auto& f) { f.Opt(m.region).Opt(m.address); }
};

struct Welcome {
    static constexpr Op kOp = Op::Welcome;
    int32_t serverTime = 0;
    std::optional<std::string_view> userId;  // the one the server made up when the client gave none
    static void Fields(auto& m, auto& f) { f.Opt(m.serverTime).Opt(m.userId); }
};

struct LobbyJoined {
    static constexpr Op kOp = Op::LobbyJoined;
    static void Fields(auto&, auto&) {}
};

struct LobbyLeft {
    static constexpr Op kOp = Op::LobbyLeft;
    static void Fields(auto&, auto&) {}
};

// One room of the lobby's list (an element of RoomList's array, not a message of its own). The
// service keeps these as values: they also travel through the cluster's directory.
struct RoomListEntry {
    std::string_view name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool removed = false;
    bool open = false;
    const Table* props = nullptr;  // the properties the room shows in the lobby
    static void Fields(auto& m, auto& f) {
        f.Opt(m.name).Opt(m.playerCount).Opt(m.maxPlayers).Opt(m.removed).Opt(m.open).Opt(m.props);
    }
};

// Changed (or, the first after joining the lobby, all) entries, each a RoomListEntry.
struct RoomList {
    static constexpr Op kOp = Op::RoomList;
    const Array* entries = nullptr;
    static void Fields(auto& m, auto& f) { f.Req(m.entries); }
};

// A member of a room, in the join answer and when a player joins.
struct PlayerInfo {
    int actor = 0;
    std::string_view nickname;
    std::string_view userId;
    bool inactive = false;
    const Table* props = nullptr;
    static void Fields(auto& m, auto& f) {
        f.Opt(m.actor).Opt(m.nickname).Opt(m.userId).Opt(m.inactive).Opt(m.props);
    }
};

// The join answer; the room's buffered messages follow it (replayCount of them, replayBytes in all).
struct JoinOk {
    static constexpr Op kOp = Op::JoinOk;
    bool created = false;
    std::string_view name;
    int actor = 0;  // the joiner's
    int master = 0;
    const Table* props = nullptr;
    int maxPlayers = 0;
    bool open = false;
    bool visible = false;
    std::vector<PlayerInfo> players;
    std::optional<std::string_view> token;  // for a rejoin
    int64_t replayCount = 0;
    int64_t replayBytes = 0;
    static void Fields(auto& m, auto& f) {
        f.Opt(m.created).Opt(m.name).Opt(m.actor).Opt(m.master).Opt(m.props).Opt(m.maxPlayers).Opt(m.open);
        f.Opt(m.visible).Opt(m.players).Opt(m.token).Opt(m.replayCount).Opt(m.replayBytes);
    }
};

struct JoinFailed {
    static constexpr Op kOp = Op::JoinFailed;
    int code = 0;  // ErrorCode
    std::string_view message;
    static void Fields(auto& m, auto& f) { f.Opt(m.code).Opt(m.message); }
};

struct Left {
    static constexpr Op kOp = Op::Left;
    static void Fields(auto&, auto&) {}
};

struct PlayerJoined {
    static constexpr Op kOp = Op::PlayerJoined;
    PlayerInfo player;
    bool rejoined = false;
    static void Fields(auto& m, auto& f) { f.Req(m.player).Opt(m.rejoined); }
};

struct PlayerLeft {
    static constexpr Op kOp = Op::PlayerLeft;
    int actor = 0;
    bool inactive = false;  // may rejoin
    static void Fields(auto& m, auto& f) { f.Req(m.actor).Opt(m.inactive); }
};

struct MasterChanged {
    static constexpr Op kOp = Op::MasterChanged;
    int newMaster = 0;
    int oldMaster = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.newMaster).Opt(m.oldMaster); }
};

struct PropsChanged {
    static constexpr Op kOp = Op::PropsChanged;
    int targetActor = 0;  // 0: the room
    const Table* changes = nullptr;
    int byActor = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.targetActor).Req(m.changes).Opt(m.byActor); }
};

struct RpcEvent {
    static constexpr Op kOp = Op::RpcEvent;
    int sender = 0;
    int viewId = 0;
    std::string_view name;
    const Array* args = nullptr;
    int32_t serverTime = 0;
    bool senderWasMaster = false;
    static void Fields(auto& m, auto& f) {
        f.Req(m.sender).Req(m.viewId).Req(m.name).Req(m.args).Opt(m.serverTime).Opt(m.senderWasMaster);
    }
};

struct Instantiated {
    static constexpr Op kOp = Op::Instantiated;
    int creator = 0;
    int viewId = 0;
    std::string_view templateName;
    ew::Vector3 position;
    ew::Quaternion rotation;
    const Array* data = nullptr;
    int scope = 0;      // Scope
    int ownership = 0;  // Ownership
    int owner = 0;
    int32_t serverTime = 0;
    static void Fields(auto& m, auto& f) {
        f.Req(m.creator).Req(m.viewId).Req(m.templateName).Opt(m.position).Opt(m.rotation).Opt(m.data);
        f.Opt(m.scope).Opt(m.ownership).Opt(m.owner).Opt(m.serverTime);
    }
};

struct Destroyed {
    static constexpr Op kOp = Op::Destroyed;
    int viewId = 0;
    int byActor = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.viewId).Opt(m.byActor); }
};

struct OwnerChanged {
    static constexpr Op kOp = Op::OwnerChanged;
    int viewId = 0;
    int oldOwner = 0;
    int newOwner = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.viewId).Req(m.oldOwner).Req(m.newOwner); }
};

struct StateEvent {
    static constexpr Op kOp = Op::StateEvent;
    int sender = 0;
    int viewId = 0;
    const Value* data = nullptr;
    static void Fields(auto& m, auto& f) { f.Req(m.sender).Req(m.viewId).Req(m.data); }
};

struct Pong {
    static constexpr Op kOp = Op::Pong;
    const Value* clientTime = nullptr;  // the ping's, as it came
    int32_t serverTime = 0;
    static void Fields(auto& m, auto& f) { f.Req(m.clientTime).Req(m.serverTime); }
};

struct Error {
    static constexpr Op kOp = Op::Error;
    int requestOp = 0;
    int code = 0;  // ErrorCode
    std::string_view message;
    static void Fields(auto& m, auto& f) { f.Opt(m.requestOp).Opt(m.code).Opt(m.message); }
};

// The server is about to close the connection.
struct Bye {
    static constexpr Op kOp = Op::Bye;
    std::string_view cause;
    static void Fields(auto& m, auto& f) { f.Opt(m.cause); }
};

// The request belongs to another node: connect there and send it again with the token (CreateRoom:
// options key "redirect"; JoinRoom: its `redirect`).
struct Redirect {
    static constexpr Op kOp = Op::Redirect;
    std::string_view address;
    std::string_view token;
    static void Fields(auto& m, auto& f) { f.Req(m.address).Req(m.token); }
};

}  // namespace msg

// ---- writing and reading ------------------------------------------------------------------------------

template <class M>
concept Message = requires {
    M::kOp;
};

namespace detail {

inline void Put(std::string& out, int v) {
    codec::EncodeIntAppend(out, v);
}
inline void Put(std::string& out, bool v) {
    codec::EncodeBoolAppend(out, v);
}
inline void Put(std::string& out, int64_t v) {
    codec::EncodeAppend(out, Value(v));
}
inline void Put(std::string& out, std::string_view v) {
    codec::EncodeStringAppend(out, v);
}
inline void Put(std::string& out, const std::optional<std::string_view>& v) {
    if (v)
        codec::EncodeStringAppend(out, *v);
    else
        codec::EncodeNilAppend(out);
}
inline void Put(std::string& out, ew::Vector3 v) {
    codec::EncodeAppend(out, Value(v));
}
inline void Put(std::string& out, ew::Quaternion v) {
    codec::EncodeAppend(out, Value(v));
}
inline void Put(std::string& out, const Value* v) {
    if (v)
        codec::EncodeAppend(out, *v);
    else
        codec::EncodeNilAppend(out);
}
inline void Put(std::string& out, const Array* v) {
    if (v)
        codec::EncodeAppend(out, *v);
    else
        codec::EncodeNilAppend(out);
}
inline void Put(std::string& out, const Table* v) {
    if (v)
        codec::EncodeAppend(out, *v);
    else
        codec::EncodeNilAppend(out);
}
template <class R>
void Put(std::string& out, const R& record);
template <class R>
void Put(std::string& out, const std::vector<R>& records) {
    codec::EncodeArrayHeader(out, records.size());
    for (auto& r : records) Put(out, r);
}

// Counts the fields a struct writes (a trailing one only when set).
struct Counter {
    std::size_t n = 0;
    template <class T>
    Counter& Req(const T&) {
        return ++n, *this;
    }
    template <class T>
    Counter& Opt(const T&) {
        return ++n, *this;
    }
    template <class T>
    Counter& Nullable(const T&) {
        return ++n, *this;
    }
    Counter& Trailing(const Value* v) { return n += v ? 1 : 0, *this; }
};

struct Writer {
    std::string& out;
    template <class T>
    Writer& Req(const T& v) {
        return Put(out, v), *this;
    }
    template <class T>
    Writer& Opt(const T& v) {
        return Put(out, v), *this;
    }
    template <class T>
    Writer& Nullable(const T& v) {
        return Put(out, v), *this;
    }
    Writer& Trailing(const Value* v) {
        if (v) Put(out, v);
        return *this;
    }
};

// A guess of the encoded size, so that a message is written into one allocation.
struct Estimate {
    std::size_t n = 0;
    template <class T>
    Estimate& Req(const T& v) {
        return n += Of(v), *this;
    }
    template <class T>
    Estimate& Opt(const T& v) {
        return n += Of(v), *this;
    }
    template <class T>
    Estimate& Nullable(const T& v) {
        return n += Of(v), *this;
    }
    Estimate& Trailing(const Value* v) { return n += v ? 16 : 0, *this; }
    static std::size_t Of(std::string_view s) { return 5 + s.size(); }
    static std::size_t Of(const std::optional<std::string_view>& s) { return 5 + (s ? s->size() : 0); }
    static std::size_t Of(const Array* a) { return 5 + (a ? 16 * a->size() : 0); }
    static std::size_t Of(const Table* t) { return 5 + (t ? 32 * t->size() : 0); }
    template <class T>
    static std::size_t Of(const std::vector<T>& v) {
        return 5 + 64 * v.size();
    }
    template <class T>
    static std::size_t Of(const T&) {
        return 16;
    }
};

inline bool Get(const Value& v, int& out) {
    auto n = v.AsInteger();
    if (!n || *n < INT32_MIN || *n > INT32_MAX) return false;
    out = static_cast<int>(*n);
    return true;
}
inline bool Get(const Value& v, int64_t& out) {
    auto n = v.AsInteger();
    if (!n) return false;
    out = *n;
    return true;
}
inline bool Get(const Value& v, bool& out) {
    auto* b = v.As<bool>();
    if (!b) return false;
    out = *b;
    return true;
}
inline bool Get(const Value& v, std::string_view& out) {
    auto* s = v.As<std::string>();
    if (!s) return false;
    out = *s;
    return true;
}
inline bool Get(const Value& v, std::optional<std::string_view>& out) {
    auto* s = v.As<std::string>();
    if (!s) return false;
    out = *s;
    return true;
}
inline bool Get(const Value& v, ew::Vector3& out) {
    auto* p = v.As<ew::Vector3>();
    if (!p) return false;
    out = *p;
    return true;
}
inline bool Get(const Value& v, ew::Quaternion& out) {
    auto* p = v.As<ew::Quaternion>();
    if (!p) return false;
    out = *p;
    return true;
}
inline bool Get(const Value& v, const Value*& out) {
    out = &v;
    return true;
}
inline bool Get(const Value& v, const Array*& out) {
    out = v.As<Array>();
    return out != nullptr;
}
inline bool Get(const Value& v, const Table*& out) {
    out = v.As<Table>();
    return out != nullptr;
}
template <class R>
bool Get(const Value& v, R& record);
// The elements that read as records; the others are left out.
template <class R>
bool Get(const Value& v, std::vector<R>& out) {
    auto* a = v.As<Array>();
    if (!a) return false;
    out.clear();
    out.reserve(a->size());
    for (auto& e : *a) {
        R r;
        if (Get(e, r)) out.push_back(r);
    }
    return true;
}

struct Reader {
    const Array& a;
    std::size_t i;
    bool ok = true;
    const Value* Next() { return i < a.size() ? &a[i++] : (++i, nullptr); }
    template <class T>
    Reader& Req(T& out) {
        auto* v = Next();
        if (!v || !Get(*v, out)) ok = false;
        return *this;
    }
    template <class T>
    Reader& Opt(T& out) {
        if (auto* v = Next()) {
            T got{};
            if (Get(*v, got)) out = std::move(got);
        }
        return *this;
    }
    template <class T>
    Reader& Nullable(const T*& out) {
        auto* v = Next();
        out = nullptr;
        if (v && !v->IsNull() && !Get(*v, out)) ok = false;
        return *this;
    }
    Reader& Trailing(const Value*& out) {
        out = Next();
        return *this;
    }
};

// Builds a record's value instead of its bytes (the same content).
struct ValueWriter {
    Array out;
    template <class T>
    ValueWriter& Req(const T& v) {
        return out.push_back(Of(v)), *this;
    }
    template <class T>
    ValueWriter& Opt(const T& v) {
        return out.push_back(Of(v)), *this;
    }
    template <class T>
    ValueWriter& Nullable(const T& v) {
        return out.push_back(Of(v)), *this;
    }
    ValueWriter& Trailing(const Value* v) {
        if (v) out.push_back(*v);
        return *this;
    }
    static Value Of(int v) { return Value(static_cast<int32_t>(v)); }
    static Value Of(bool v) { return Value(v); }
    static Value Of(int64_t v) { return Value(v); }
    static Value Of(std::string_view v) { return Value(v); }
    static Value Of(const std::optional<std::string_view>& v) { return v ? Value(*v) : Value(); }
    static Value Of(ew::Vector3 v) { return Value(v); }
    static Value Of(ew::Quaternion v) { return Value(v); }
    static Value Of(const Value* v) { return v ? *v : Value(); }
    static Value Of(const Array* v) { return v ? Value(*v) : Value(); }
    static Value Of(const Table* v) { return v ? Value(*v) : Value(); }
};

template <class R>
void Put(std::string& out, const R& record) {
    Counter c;
    R::Fields(record, c);
    codec::EncodeArrayHeader(out, c.n);
    Writer w{out};
    R::Fields(record, w);
}
template <class R>
bool Get(const Value& v, R& record) {
    auto* a = v.As<Array>();
    if (!a) return false;
    Reader r{*a, 0};
    R::Fields(record, r);
    return r.ok;
}

}  // namespace detail

// Appends the message (or record) to `out`.
template <class M>
void EncodeAppend(std::string& out, const M& m) {
    detail::Counter c;
    M::Fields(m, c);
    if constexpr (Message<M>) {
        codec::EncodeArrayHeader(out, c.n + 1);
        detail::Put(out, static_cast<int>(M::kOp));
    } else {
        codec::EncodeArrayHeader(out, c.n);
    }
    detail::Writer w{out};
    M::Fields(m, w);
}

template <class M>
std::string Encode(const M& m) {
    detail::Estimate e;
    M::Fields(m, e);
    std::string out;
    out.reserve(8 + e.n);
    EncodeAppend(out, m);
    return out;
}

using Buffer = std::shared_ptr<const std::string>;

// The message, encoded once to be shared by its recipients.
template <Message M>
Buffer Pack(const M& m) {
    return std::make_shared<const std::string>(Encode(m));
}

// The fields of `msg` (a whole decoded message, its operation code first) into `m`; false when a field
// the message cannot do without is missing or of another type.
template <Message M>
bool Read(const Array& msg, M& m) {
    detail::Reader r{msg, 1};
    M::Fields(m, r);
    return r.ok;
}
// A record (PlayerInfo, RoomListEntry) from its value.
template <class R>
bool ReadRecord(const Value& v, R& r) {
    return detail::Get(v, r);
}
// A record as a value, for those kept as values (the lobby's entries).
template <class R>
Value RecordValue(const R& r) {
    detail::ValueWriter w;
    R::Fields(r, w);
    return Value(std::move(w.out));
}

// The operation code of a decoded message, if it has one.
inline std::optional<int> OpOf(const Value& v) {
    auto* a = v.As<Array>();
    int op = 0;
    if (!a || a->empty() || !detail::Get((*a)[0], op)) return std::nullopt;
    return op;
}

// The messages each side sends, for code that takes any of them (the fuzzer, tests).
using ClientMessages = std::tuple<msg::GetRegion, msg::Auth, msg::JoinLobby, msg::LeaveLobby, msg::CreateRoom,
                                  msg::JoinRoom, msg::LeaveRoom, msg::SetProps, msg::Rpc, msg::Instantiate,
                                  msg::Destroy, msg::Transfer, msg::SetMaster, msg::Ping, msg::State>;
using ServerMessages =
    std::tuple<msg::RegionAddress, msg::Welcome, msg::LobbyJoined, msg::LobbyLeft, msg::RoomList, msg::JoinOk,
               msg::JoinFailed, msg::Left, msg::PlayerJoined, msg::PlayerLeft, msg::MasterChanged,
               msg::PropsChanged, msg::RpcEvent, msg::Instantiated, msg::Destroyed, msg::OwnerChanged,
               msg::StateEvent, msg::Pong, msg::Error, msg::Bye, msg::Redirect>;

// True when `v` reads as the message of its operation code among `Messages`.
template <class Messages>
bool ReadsAsOneOf(const Value& v) {
    const auto op = OpOf(v);
    if (!op) return false;
    auto readsAs = [&]<class M>(M m) { return M::kOp == *op && Read(*v.As<Array>(), m); };
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (readsAs(std::tuple_element_t<I, Messages>{}) || ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Messages>>{});
}

// The relay's two messages.
inline Buffer PackRpcEvent(int sender, int viewId, std::string_view name, const Array& args,
                           int32_t serverTime, bool senderWasMaster) {
    return Pack(msg::RpcEvent{sender, viewId, name, &args, serverTime, senderWasMaster});
}
inline Buffer PackStateEvent(int sender, int viewId, const Value& data) {
    return Pack(msg::StateEvent{sender, viewId, &data});
}

// A message written from a whole array of its fields, its code first (tests compare the structs' bytes
// with it and make up malformed messages with it).
inline Buffer Pack(const Array& msg) {
    return std::make_shared<const std::string>(codec::Encode(Value(msg)));
}

}  // namespace net::proto
