/*
 * Keeps cluster records as Redis keys under one prefix and reads them back for other nodes. Every
 * command goes through RunAll, which reconnects when needed and leaves the latest failure text in
 * error_. Node, room, claim and token keys are written with an expiry, so records of a node that
 * stops renewing vanish by themselves. Room entries and claims carry their holder's id, and
 * scripts compare it before a claim is renewed or either is deleted. The methods share one
 * connection and take no lock, so callers must not overlap.
 */
#include "cluster/Directory.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>

#include "net/Codec.h"

namespace net::cluster {

namespace {

// Expiry as Redis takes it, in whole milliseconds: 1.5 becomes "1500". The floor of 1 matters
// because Redis refuses an expiry of zero, which 0.0004 would otherwise round to.
std::string Millis(double seconds) {
    return std::to_string(std::max<int64_t>(1, static_cast<int64_t>(std::llround(seconds * 1000))));
}

// Null both for a short array and for an element of another type, so readers can test a decoded
// record without checking its size first. The pointer looks into the array and lasts no longer
// than it.
const std::string* StrAt(const Array& a, std::size_t i) {
    return i < a.size() ? a[i].As<std::string>() : nullptr;
}
// A missing or non-integer element counts as 0, so a record lacking a figure is still usable.
int64_t IntAt(const Array& a, std::size_t i) {
    if (i >= a.size()) return 0;
    auto n = a[i].AsInteger();
    return n ? *n : 0;
}

// Compare-and-act scripts: the claim and the room entry belong to the node whose id they hold.
constexpr const char* kRefreshIfMine =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end "
    "return 0";
// Redis runs a script as one step. With a separate GET and DEL, the claim could expire and pass to
// another node in between, and the DEL would then remove that node's claim.
constexpr const char* kDeleteIfMine =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end return 0";
// A room that is gone gives false for the field in Lua, which equals no node id, so the script
// returns 0.
constexpr const char* kDeleteRoomIfMine =
    "local v = redis.call('HGET', KEYS[1], 'node') if v == ARGV[1] then return redis.call('DEL', KEYS[1]) "
    "end return 0";

}  // namespace

// Opens no connection; Connect does, or the first command through RunAll.
Directory::Directory(RedisEndpoint endpoint, std::string prefix)
    : conn_(std::move(endpoint)), prefix_(std::move(prefix)) {}

bool Directory::Connect(std::string* error) {
    bool ok = conn_.Connect(&error_);
    if (!ok && error) *error = error_;
    return ok;
}

// A one-command batch. Taking front() relies on Pipeline returning one reply for each command
// sent.
std::optional<RedisReply> Directory::Run(const std::vector<std::string>& args) {
    auto r = RunAll({args});
    if (!r) return std::nullopt;
    return std::move(r->front());
}

// Pipeline closes the connection when it fails, so the second attempt finds it closed and connects
// anew; a failed connect ends the call at once. If only the replies were lost, the commands may
// already have run and are sent a second time, so new commands must tolerate that. An error reply
// does not fail the batch: its text goes to error_ and the caller judges the reply.
std::optional<std::vector<RedisReply>> Directory::RunAll(
    const std::vector<std::vector<std::string>>& commands) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!conn_.connected() && !conn_.Connect(&error_)) return std::nullopt;
        auto r = conn_.Pipeline(commands, &error_);
        if (r) {
            for (auto& one : *r)
                if (!one.ok()) error_ = one.str;
            return r;
        }
    }
    return std::nullopt;
}

// SCAN may return an empty page before the end, so only the cursor "0" ends the loop. A failure
// midway returns the keys gathered so far, which callers cannot tell from a full list.
std::vector<std::string> Directory::ScanKeys(const std::string& pattern) {
    std::vector<std::string> keys;
    std::string cursor = "0";
    do {
        auto r = Run({"SCAN", cursor, "MATCH", pattern, "COUNT", "1000"});
        if (!r || r->kind != RedisReply::Array || r->elements.size() != 2) return keys;
        cursor = r->elements[0].str;
        for (auto& k : r->elements[1].elements) keys.push_back(k.str);
    } while (cursor != "0");
    return keys;
}

std::vector<std::string> Directory::ScanValues(const std::string& pattern) {
    const std::vector<std::string> keys = ScanKeys(pattern);
    std::vector<std::string> values;
    // MGET without keys is an error in Redis.
    if (keys.empty()) return values;
    std::vector<std::string> mget{"MGET"};
    mget.insert(mget.end(), keys.begin(), keys.end());
    auto r = Run(mget);
    if (!r || r->kind != RedisReply::Array) return values;
    for (auto& v : r->elements)
        if (v.kind == RedisReply::String) values.push_back(v.str);  // nil: expired since the scan
    return values;
}

// The element order is the record's format: Nodes reads the same positions, so change both
// together. SET with PX replaces value and expiry in one step.
bool Directory::Heartbeat(const NodeInfo& n, double ttlSeconds) {
    Value v(Array{n.id, n.address, n.rooms, n.players, n.connections, n.messagesPerSecond});
    auto r = Run({"SET", prefix_ + "node:" + n.id, codec::Encode(v), "PX", Millis(ttlSeconds)});
    return r && r->ok();
}

bool Directory::RemoveNode(const std::string& id) {
    auto r = Run({"DEL", prefix_ + "node:" + id});
    return r && r->ok();
}

std::vector<NodeInfo> Directory::Nodes() {
    std::vector<NodeInfo> out;
    for (auto& bytes : ScanValues(prefix_ + "node:*")) {
        auto v = codec::Decode(bytes);
        auto* a = v ? v->As<Array>() : nullptr;
        // Without an id and an address the record is no use to other nodes, so it is passed over;
        // the figures may be absent.
        if (!a || !StrAt(*a, 0) || !StrAt(*a, 1)) continue;
        NodeInfo n;
        n.id = *StrAt(*a, 0);
        n.address = *StrAt(*a, 1);
        n.rooms = IntAt(*a, 2);
        n.players = IntAt(*a, 3);
        n.connections = IntAt(*a, 4);
        if (a->size() > 5) {
            if (auto* d = (*a)[5].As<double>()) n.messagesPerSecond = *d;
        }
        out.push_back(std::move(n));
    }
    return out;
}

bool Directory::PublishRoom(const RoomEntry& room, double ttlSeconds) {
    return PublishRooms({room}, ttlSeconds);
}

bool Directory::PublishRooms(const std::vector<RoomEntry>& rooms, double ttlSeconds) {
    // A hash each, so that removal can check the holder without decoding the entry; all in one round
    // trip.
    std::vector<std::vector<std::string>> commands;
    // Two commands per room, as HSET sets no expiry: 3 rooms make 6 commands.
    commands.reserve(rooms.size() * 2);
    const std::string ttl = Millis(ttlSeconds);
    for (auto& room : rooms) {
        const std::string key = prefix_ + "room:" + room.name;
        commands.push_back({"HSET", key, "node", room.node, "entry", codec::Encode(room.entry), "hidden",
                            room.hidden ? "1" : "0"});
        commands.push_back({"PEXPIRE", key, ttl});
    }
    // Nothing to publish counts as success, without contacting Redis.
    if (commands.empty()) return true;
    auto r = RunAll(commands);
    return r && std::all_of(r->begin(), r->end(), [](const RedisReply& x) { return x.ok(); });
}

bool Directory::RemoveRoom(const std::string& name, const std::string& node) {
    auto r = Run({"EVAL", kDeleteRoomIfMine, "1", prefix_ + "room:" + name, node});
    return r && r->ok();
}

std::vector<RoomEntry> Directory::Rooms() {
    std::vector<RoomEntry> out;
    const std::vector<std::string> keys = ScanKeys(prefix_ + "room:*");
    // Length of the prefix plus the 5 characters of "room:"; what follows in the key is the room
    // name.
    const std::size_t skip = prefix_.size() + 5;
    // The entries in pipelined batches: a round trip per batch rather than per room.
    constexpr std::size_t kBatch = 1000;
    // With 2500 keys the batches start at 0, 1000 and 2000, the last holding 500. Replies count
    // from the batch start, so key 1003 has reply 3. A failed batch returns the rooms read before
    // it.
    for (std::size_t at = 0; at < keys.size(); at += kBatch) {
        const std::size_t end = std::min(keys.size(), at + kBatch);
        std::vector<std::vector<std::string>> commands;
        commands.reserve(end - at);
        for (std::size_t i = at; i < end; ++i)
            commands.push_back({"HMGET", keys[i], "node", "entry", "hidden"});
        auto replies = RunAll(commands);
        if (!replies) return out;
        for (std::size_t i = at; i < end; ++i) {
            auto& r = (*replies)[i - at];
            if (r.kind != RedisReply::Array || r.elements.size() != 3) continue;  // expired since the scan
            // HMGET on a key that has expired answers with three nils rather than an error, so the
            // element kinds decide.
            if (r.elements[0].kind != RedisReply::String || r.elements[1].kind != RedisReply::String)
                continue;
            auto v = codec::Decode(r.elements[1].str);
            if (!v || !v->As<Array>()) continue;
            const bool hidden = r.elements[2].kind == RedisReply::String && r.elements[2].str == "1";
            out.push_back({keys[i].substr(skip), r.elements[0].str, std::move(*v), hidden});
        }
    }
    return out;
}

std::optional<std::string> Directory::RoomNode(const std::string& name) {
    auto r = Run({"HGET", prefix_ + "room:" + name, "node"});
    if (!r || r->kind != RedisReply::String) return std::nullopt;
    return r->str;
}

// SET NX answers with a status when it stored the claim and nil when the name was taken. If this
// node's first SET ran but its reply was lost, the resend gets nil, yet the holder is this node
// and the claim is renewed. RefreshClaim compares the holder again, so a claim that expires after
// the lookup yields false.
bool Directory::ClaimName(const std::string& name, const std::string& node, double ttlSeconds) {
    auto r = Run({"SET", prefix_ + "claim:" + name, node, "NX", "PX", Millis(ttlSeconds)});
    if (r && r->kind == RedisReply::Status) return true;
    // Already this node's (a retry after a lost reply): still ours.
    auto holder = ClaimHolder(name);
    return holder && *holder == node && RefreshClaim(name, node, ttlSeconds);
}

bool Directory::RefreshClaim(const std::string& name, const std::string& node, double ttlSeconds) {
    auto r = Run({"EVAL", kRefreshIfMine, "1", prefix_ + "claim:" + name, node, Millis(ttlSeconds)});
    // PEXPIRE gives 1 when it set the expiry; the script gives 0 when another node, or none, holds
    // the name.
    return r && r->kind == RedisReply::Integer && r->integer == 1;
}

// The replies are dropped, so a caller that must know whether it still holds a name has to use
// RefreshClaim.
void Directory::RefreshClaims(const std::vector<std::string>& names, const std::string& node,
                              double ttlSeconds) {
    std::vector<std::vector<std::string>> commands;
    commands.reserve(names.size());
    const std::string ttl = Millis(ttlSeconds);
    for (auto& name : names)
        commands.push_back({"EVAL", kRefreshIfMine, "1", prefix_ + "claim:" + name, node, ttl});
    if (!commands.empty()) RunAll(commands);
}

// The result is ignored: if Redis is out of reach, the claim ends with its expiry.
void Directory::ReleaseClaim(const std::string& name, const std::string& node) {
    Run({"EVAL", kDeleteIfMine, "1", prefix_ + "claim:" + name, node});
}

std::optional<std::string> Directory::ClaimHolder(const std::string& name) {
    auto r = Run({"GET", prefix_ + "claim:" + name});
    if (!r || r->kind != RedisReply::String) return std::nullopt;
    return r->str;
}

// 24 random bytes become 48 hex digits, two per byte: 0xa7 gives "a7". NX keeps a token from
// replacing one already stored.
std::optional<std::string> Directory::IssueToken(const RedirectGrant& g, double ttlSeconds) {
    unsigned char raw[24];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        error_ = "no random bytes for a token";
        return std::nullopt;
    }
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (unsigned char c : raw) {
        token += hex[c >> 4];
        token += hex[c & 15];
    }
    Value v(Array{g.userId, g.room, g.node});
    auto r = Run({"SET", prefix_ + "token:" + token, codec::Encode(v), "NX", "PX", Millis(ttlSeconds)});
    if (!r || r->kind != RedisReply::Status) return std::nullopt;
    return token;
}

bool Directory::RedeemToken(const std::string& token, const RedirectGrant& expected) {
    // Matches the form IssueToken makes, 48 lowercase hex digits, so anything else is refused
    // without a round trip.
    if (token.size() != 48 || token.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    // GETDEL: a token is taken once, whoever presents it.
    auto r = Run({"GETDEL", prefix_ + "token:" + token});
    if (!r || r->kind != RedisReply::String) return false;
    auto v = codec::Decode(r->str);
    auto* a = v ? v->As<Array>() : nullptr;
    if (!a || !StrAt(*a, 0) || !StrAt(*a, 1) || !StrAt(*a, 2)) return false;
    // By now the token is deleted, so a mismatch uses it up too and a later call with the right
    // values fails.
    return *StrAt(*a, 0) == expected.userId && *StrAt(*a, 1) == expected.room &&
           *StrAt(*a, 2) == expected.node;
}

}  // namespace net::cluster
