#pragma once
// Wire protocol of the room service (internal). Every message is one MessagePack array whose first
// element is the operation code; the layout of the rest is written beside each code.
#include <memory>
#include <string>

#include "net/Codec.h"
#include "net/Types.h"
#include "net/Value.h"

namespace net::proto {

constexpr int kVersion = 1;

enum Op : int {
    // client -> server
    GetRegion = 1,     // [op, region]
    Auth = 2,          // [op, version, userId, nickname]
    JoinLobby = 3,     // [op]
    LeaveLobby = 4,    // [op]
    CreateRoom = 5,    // [op, name, options table]   (see RoomService for the keys)
    JoinRoom = 6,      // [op, name, password|null, rejoinToken|null, actor]
    LeaveRoom = 7,     // [op, becomeInactive]
    SetProps = 8,      // [op, targetActor (0: room), changes table, expected table|null]
    Rpc = 9,           // [op, viewId, name, target, targetActor, args array, latestOnly]
    Instantiate = 10,  // [op, viewId, template, position, rotation, data array|null, scope, ownership]
    Destroy = 11,      // [op, viewId]
    Transfer = 12,     // [op, viewId, newOwner]
    SetMaster = 13,    // [op, actor]
    Ping = 14,         // [op, clientTimeMs]
    State = 15,        // [op, viewId, data]

    // server -> client
    RegionAddress = 101,  // [op, region, address]  ("" : this same connection)
    Welcome = 102,        // [op, serverTime, userId]
    LobbyJoined = 103,    // [op]
    LobbyLeft = 104,      // [op]
    RoomList = 105,       // [op, [[name, count, max, removed, open, props] ...]]
    JoinOk = 106,         // [op, created, name, myActor, master, props, max, open, visible, players, token,
                   //  replayCount, replayBytes]   players: [[actor, nick, userId, inactive, props] ...]
    JoinFailed = 107,     // [op, code, message]
    Left = 108,           // [op]
    PlayerJoined = 109,   // [op, player, rejoined]
    PlayerLeft = 110,     // [op, actor, inactive]
    MasterChanged = 111,  // [op, newMaster, oldMaster]
    PropsChanged = 112,   // [op, targetActor, changes, byActor]
    RpcEvent = 113,       // [op, sender, viewId, name, args, serverTime, senderWasMaster]
    Instantiated =
        114,          // [op, creator, viewId, template, pos, rot, data, scope, ownership, owner, serverTime]
    Destroyed = 115,  // [op, viewId, byActor]
    OwnerChanged = 116,  // [op, viewId, oldOwner, newOwner]
    StateEvent = 117,    // [op, sender, viewId, data]
    Pong = 118,          // [op, clientTimeMs, serverTime]
    Error = 119,         // [op, requestOp, code, message]
    Bye = 120,           // [op, cause]   the server is about to close the connection
    // [op, address, token]   the request belongs to another node: connect there and send it again with
    // the token (CreateRoom: options key "redirect"; JoinRoom: element 5)
    Redirect = 121,
};

using Buffer = std::shared_ptr<const std::string>;

inline Buffer Pack(const Array& msg) {
    return std::make_shared<const std::string>(codec::Encode(Value(msg)));
}

// The relay's two messages, written straight from their parts without copying the arguments into a
// new array first (the same bytes as Pack of the whole).
inline Buffer PackRpcEvent(int sender, int viewId, std::string_view name, const Array& args,
                           int32_t serverTime, bool senderWasMaster) {
    std::string out;
    out.reserve(24 + name.size() + 16 * args.size());
    codec::EncodeArrayHeader(out, 7);
    codec::EncodeAppend(out, Value(static_cast<int32_t>(RpcEvent)));
    codec::EncodeAppend(out, Value(static_cast<int32_t>(sender)));
    codec::EncodeAppend(out, Value(static_cast<int32_t>(viewId)));
    codec::EncodeStringAppend(out, name);
    codec::EncodeAppend(out, args);
    codec::EncodeAppend(out, Value(serverTime));
    codec::EncodeAppend(out, Value(senderWasMaster));
    return std::make_shared<const std::string>(std::move(out));
}
inline Buffer PackStateEvent(int sender, int viewId, const Value& data) {
    std::string out;
    out.reserve(64);
    codec::EncodeArrayHeader(out, 4);
    codec::EncodeAppend(out, Value(static_cast<int32_t>(StateEvent)));
    codec::EncodeAppend(out, Value(static_cast<int32_t>(sender)));
    codec::EncodeAppend(out, Value(static_cast<int32_t>(viewId)));
    codec::EncodeAppend(out, data);
    return std::make_shared<const std::string>(std::move(out));
}

// Checked access to the fields of a decoded message; every accessor fails softly on a wrong type.
class Reader {
  public:
    explicit Reader(const Array& a) : a_(a) {}
    std::size_t size() const { return a_.size(); }
    const Value* At(std::size_t i) const { return i < a_.size() ? &a_[i] : nullptr; }
    bool Int(std::size_t i, int& out) const {
        auto* v = At(i);
        if (!v) return false;
        auto n = v->AsInteger();
        if (!n || *n < INT32_MIN || *n > INT32_MAX) return false;
        out = static_cast<int>(*n);
        return true;
    }
    bool Bool(std::size_t i, bool& out) const {
        auto* v = At(i);
        if (!v || !v->As<bool>()) return false;
        out = *v->As<bool>();
        return true;
    }
    const std::string* Str(std::size_t i) const { return At(i) ? At(i)->As<std::string>() : nullptr; }
    const Table* Tab(std::size_t i) const { return At(i) ? At(i)->As<Table>() : nullptr; }
    const Array* Arr(std::size_t i) const { return At(i) ? At(i)->As<Array>() : nullptr; }
    bool IsNull(std::size_t i) const { return At(i) && At(i)->IsNull(); }

  private:
    const Array& a_;
};

}  // namespace net::proto
