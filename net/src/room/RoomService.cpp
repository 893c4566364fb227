// The room rules. See RoomService.h for the threading contract.
//
// Lock order: the lobby lock may be held while taking a room's lock (create, join, expiry); a room's
// lock is never held while taking the lobby lock. Lobby list updates that a room operation causes are
// therefore published after the room's lock is released, tagged with a version so that a late update
// never overwrites a newer one.
#include "net/room/RoomService.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <compare>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>

#include <engine/Clock.h>

#include "../NetLog.h"
#include "../Protocol.h"

namespace net::room {

using proto::Buffer;
namespace msg = proto::msg;

// ---------------------------------------------------------------------------------------------------
// Passwords

namespace {
constexpr int kPbkdf2Rounds = 20000;
constexpr std::size_t kMaxPasswordBytes = 256;
constexpr int kMaxActor = 2'000'000;
constexpr std::size_t kRoomListChunk = ServiceConfig::kRoomListChunk;
// Frames a session sends while one of its key derivations runs wait for it, up to this many bytes.
constexpr std::size_t kMaxHeldBytes = 256 * 1024;

// Throws when the generator fails, so that a salt or a rejoin token is never made of the zero
// bytes the string starts with.
std::string RandomBytes(std::size_t n) {
    std::string s(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("no random bytes");
    return s;
}

std::string Hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // The loop variable is unsigned so that bytes from 0x80 up shift to 8..15 and not to a
    // negative index. The byte 0xaf becomes "af", and 16 bytes become 32 characters.
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// Slow by design of the algorithm: the rounds make each call cost noticeable time, so callers
// should mind which locks they hold. The 32 passed as the output length must match the size of
// out.
std::string Derive(std::string_view password, std::string_view salt) {
    std::string out(32, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      kPbkdf2Rounds, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}
}  // namespace

PasswordHash PasswordHash::Make(std::string_view password) {
    PasswordHash h;
    // A fresh salt for each call gives the same password a different hash in each room. HandleJoin
    // also relies on it: a changed salt tells it that the password was set again.
    h.salt = RandomBytes(16);
    h.hash = Derive(password, h.salt);
    return h;
}

bool PasswordHash::Matches(std::string_view password) const {
    std::string d = Derive(password, salt);
    // The sizes are compared first because CRYPTO_memcmp reads the same length from both sides. It
    // takes the same time wherever the first difference is, unlike an ordinary comparison.
    return d.size() == hash.size() && CRYPTO_memcmp(d.data(), hash.data(), d.size()) == 0;
}

// Names and ids from clients as they go into log lines: control characters, quotes and backslashes
// escaped, so that no client can break a line or forge one.
std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            // Room for a backslash, an x, two hex digits and the closing zero: a line feed becomes
            // \x0a. Bytes from 0x80 up are passed through, so UTF-8 names stay readable.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Limits

namespace {
// What a client decodes in one message (its codec's default limits).
const std::size_t kClientMessageBytes = codec::Limits{}.maxBytes;

std::size_t EncodedSize(const Value& v) {
    std::string out;
    codec::EncodeAppend(out, v);
    return out.size();
}
// What one property costs in an encoded table: its key and its value.
std::size_t EntrySize(const std::string& key, const Value& v) {
    return key.size() + 5 + EncodedSize(v);
}
std::size_t Depth(const Value& v) {
    std::size_t d = 0;
    if (auto* a = v.As<Array>())
        for (auto& e : *a) d = std::max(d, Depth(e));
    else if (auto* t = v.As<Table>())
        for (auto& [k, e] : *t) d = std::max(d, Depth(e));
    else
        return 0;
    return d + 1;
}
std::size_t TableBytes(const Table& t) {
    std::size_t n = 5;
    for (auto& [k, v] : t) n += EntrySize(k, v);
    return n;
}
}  // namespace

std::size_t ServiceConfig::JoinAnswerBound() const {
    // Per player: actor, nickname and user id (at most 128 bytes each), the inactive flag, properties.
    constexpr std::size_t kPerPlayer = 2 * 128 + 64;
    // The answer's other fields: the room's name (64), the token, counts and framing.
    constexpr std::size_t kFixed = 64 + 256;
    return kFixed + maxRoomPropsBytes +
           static_cast<std::size_t>(std::max(maxPlayersPerRoom, 1)) * (maxPlayerPropsBytes + kPerPlayer);
}

std::vector<std::string> ServiceConfig::Consistent(std::size_t sendQueueBytes) {
    std::vector<std::string> changed;
    auto clamp = [&](std::size_t& field, std::size_t most, const char* name, const char* why) {
        if (field <= most) return;
        changed.push_back(std::string(name) + " lowered from " + std::to_string(field) + " to " +
                          std::to_string(most) + " (" + why + ")");
        field = most;
    };
    if (sendQueueBytes > 0) {
        clamp(maxJoinBytes, sendQueueBytes * 3 / 4, "max join bytes",
              "a join answer and its replay must fit the send queue beside the room's live traffic");
        clamp(maxLobbyListBytes, sendQueueBytes / 2, "max lobby list bytes",
              "the room list must fit the send queue");
    }
    // A join answer must decode in one message, and leave half of what a joiner is sent to the replay.
    const std::size_t answerMost = std::min(kClientMessageBytes - 16 * 1024, maxJoinBytes / 2);
    constexpr std::size_t kPerPlayer = 2 * 128 + 64, kFixed = 64 + 256;
    const std::size_t players = static_cast<std::size_t>(std::max(maxPlayersPerRoom, 1));
    if (JoinAnswerBound() > answerMost) {
        const std::size_t others = JoinAnswerBound() - maxRoomPropsBytes;
        clamp(maxRoomPropsBytes, others + 1024 < answerMost ? answerMost - others : 1024,
              "max room property bytes", "a join answer must fit one message and the send queue");
    }
    if (JoinAnswerBound() > answerMost) {
        const std::size_t room = maxRoomPropsBytes + kFixed;
        const std::size_t each = room < answerMost ? (answerMost - room) / players : 0;
        clamp(maxPlayerPropsBytes, each > kPerPlayer + 256 ? each - kPerPlayer : 256,
              "max player property bytes", "a join answer must fit one message and the send queue");
    }
    clamp(maxListMessageBytes, kClientMessageBytes / 2, "max room list message bytes",
          "a client decodes messages of up to 512 kB");
    clamp(maxLobbyValueBytes, maxLobbyBytes, "max lobby value bytes", "one value within all of them");
    clamp(maxLobbyBytes, maxListMessageBytes / 4, "max lobby bytes", "several rooms to a list message");
    const std::size_t answer = JoinAnswerBound();
    clamp(maxCacheBytes, maxJoinBytes > answer ? maxJoinBytes - answer : 0, "max cache bytes",
          "the replay must be deliverable to a joiner with the join answer");
    return changed;
}

// ---------------------------------------------------------------------------------------------------
// State

namespace {

struct Member {
    int actor = 0;
    std::string userId, nickname;
    Properties props;
    std::size_t propsBytes = 5;  // encoded (TableBytes)
    bool inactive = false;
    double inactiveSince = 0;
    std::shared_ptr<Endpoint> ep;
    std::string token;
};

// What the server knows of a networked object. Owner 0 means the room, whose objects the master
// controls. A scene object may have no entry at all until it is first transferred or destroyed, as
// the server is not told what a scene holds.
struct Object {
    int viewId = 0;
    int creator = 0;
    int owner = 0;
    std::string tmpl;
    Scope scope = Scope::Room;
    Ownership ownership = Ownership::Transferable;
    bool sceneDestroyed = false;
};

enum class CacheKind { Instantiate, Call, Destroy, Owner };

struct CacheEntry {
    CacheKind kind;
    int viewId;
    std::string name;  // calls only
    bool latestOnly;
    Buffer bytes;
    // A newer entry of the same kind, object and call name takes this one's place: a latest-only call,
    // an object's owner.
    bool Replaceable() const { return (kind == CacheKind::Call && latestOnly) || kind == CacheKind::Owner; }
};

// What a replaceable entry is about. The name views the entry's own `name` (a list node does not move)
// or, for a look-up, the request's.
struct ReplaceKey {
    CacheKind kind;
    int viewId;
    std::string_view name;
    auto operator<=>(const ReplaceKey&) const = default;
};

struct Room {
    std::mutex mu;
    std::string name;
    int maxPlayers = 0;
    bool open = true, visible = true;
    Properties props;
    std::size_t propsBytes = 5;  // encoded (TableBytes)
    std::set<std::string, std::less<>> lobbyKeys;
    std::optional<PasswordHash> password;
    double playerTtl = 60, emptyTtl = 10;

    std::map<int, Member> members;
    int nextActor = 1;
    int master = 0;
    std::map<int, Object> objects;
    std::list<CacheEntry> cache;
    std::size_t cacheBytes = 0;
    // The replaceable entries of `cache` (at most one per key), so that replacing one does not walk
    // the whole cache: a room's cache holds hundreds of entries and its latest-only calls come many
    // times a second.
    std::map<ReplaceKey, std::list<CacheEntry>::iterator> replaceable;
    // The time the last member was removed, or -1 while the room has members or has not had any
    // yet; Tick closes a room only when this is 0 or more.
    double emptySince = -1;
    bool closed = false;
    uint64_t listVersion = 0;
    // Set by whatever changes what the lobby shows; TakeListUpdate clears it before the room's
    // lock is released.
    bool listDirty = false;

    int ActiveCount() const {
        int n = 0;
        for (auto& [a, m] : members) n += m.inactive ? 0 : 1;
        return n;
    }
    Member* Find(int actor) {
        auto it = members.find(actor);
        return it == members.end() ? nullptr : &it->second;
    }
    bool IsActive(int actor) {
        auto* m = Find(actor);
        return m && !m->inactive;
    }
};

msg::PlayerInfo Info(const Member& m) {
    return {m.actor, m.nickname, m.userId, m.inactive, &m.props};
}

}  // namespace

struct RoomService::Session {
    std::shared_ptr<Endpoint> ep;
    bool authed = false;
    std::string userId, nickname;
    bool inLobby = false;
    std::shared_ptr<Room> room;
    int actor = 0;
    double tokens = 0;
    double lastRefill = -1;
    int offences = 0;
    bool closing = false;
    double pwTokens = 0;  // key derivations this session may still ask for now
    double pwRefill = 0;
    // A key derivation of this session runs elsewhere: later frames wait in `held` until it is done.
    bool hashing = false;
    std::deque<std::string> held;
    std::size_t heldBytes = 0;
    std::vector<std::weak_ptr<Room>> created;  // rooms this session created
};

namespace {
// A key derivation's result: the salt it used and the derived key.
struct Derived {
    std::string salt, hash;
};
}  // namespace

struct RoomService::Impl {
    ServiceConfig cfg;
    const ew::Clock& clock;
    codec::Limits limits;

    mutable std::mutex lobbyMu;
    std::map<std::string, std::shared_ptr<Room>, std::less<>> rooms;
    struct Listed {
        uint64_t version = 0;
        Value entry;
        std::size_t bytes = 0;  // encoded
        bool shown = false;
    };
    std::map<std::string, Listed, std::less<>> listed;
    std::map<Session*, std::shared_ptr<Endpoint>> lobbyMembers;
    std::set<std::string, std::less<>> remote;  // names in `listed` that other nodes hold
    std::atomic<std::size_t> sessions{0};
    std::atomic<uint64_t> roomCounter{0};
    double listCutLogged = -1e9;  // when a cut room list was last logged (lobby lock)
    // The service's budget of key derivations.
    std::mutex hashMu;
    double hashTokens = 0, hashRefill = 0;

    Impl(ServiceConfig c, const ew::Clock& k) : cfg(std::move(c)), clock(k) {
        hashTokens = cfg.hashBurst;
        hashRefill = clock.Now();
    }

    // ---- key derivations -----------------------------------------------------------------------

    // Takes one key derivation from the session's budget and the service's; else the code to refuse with.
    ErrorCode TakeHashBudget(Session& s) {
        const double now = Now();
        s.pwTokens = std::min(cfg.passwordBurst, s.pwTokens + (now - s.pwRefill) * cfg.passwordsPerSecond);
        s.pwRefill = now;
        if (s.pwTokens < 1) return ErrorCode::TooManyAttempts;
        {
            std::lock_guard lock(hashMu);
            hashTokens = std::min(cfg.hashBurst, hashTokens + (now - hashRefill) * cfg.hashesPerSecond);
            hashRefill = now;
            if (hashTokens < 1) return ErrorCode::ServerBusy;
            hashTokens -= 1;
        }
        s.pwTokens -= 1;
        return ErrorCode::Ok;
    }
    // Derives the key for `password` (with `salt`; a new one when empty) where the configuration says,
    // then handles `msg` again with the result on the session's strand. No lock may be held: without a
    // runner it all happens at once, inside this call.
    void StartDerive(const RoomService::SessionPtr& sp, Value msg, std::string password, std::string salt) {
        sp->hashing = true;
        if (salt.empty()) salt = RandomBytes(16);
        std::shared_ptr<Endpoint> ep = sp->ep;
        auto job = [this, sp, ep, msg = std::move(msg), password = std::move(password),
                    salt = std::move(salt)]() mutable {
            Derived d{salt, Derive(password, salt)};
            ep->Post([this, sp, msg = std::move(msg), d = std::move(d)] { Resume(sp, msg, d); });
        };
        if (cfg.runHash)
            cfg.runHash(std::move(job));
        else
            job();
    }
    void Resume(const RoomService::SessionPtr& sp, const Value& msg, const Derived& d) {
        Session& s = *sp;
        s.hashing = false;
        if (s.closing || !s.ep) {
            s.held.clear();
            s.heldBytes = 0;
            return;
        }
        Dispatch(sp, msg, &d);
        while (!s.hashing && !s.held.empty() && !s.closing && s.ep) {
            std::string frame = std::move(s.held.front());
            s.held.pop_front();
            s.heldBytes -= frame.size();
            Feed(sp, frame);
        }
    }
    // One frame from the session: its messages in order; those after a derivation that starts wait.
    void Feed(const RoomService::SessionPtr& sp, std::string_view bytes) {
        Session& s = *sp;
        if (s.hashing) return Hold(s, bytes, false);
        std::size_t offset = 0;
        while (offset < bytes.size() && !s.closing && s.ep) {
            // The rest of this frame goes before the frames already waiting (it came first).
            if (s.hashing) return Hold(s, bytes.substr(offset), true);
            std::string why;
            auto v = codec::DecodeNext(bytes, offset, limits, &why);
            if (!v) return Offence(s, why);
            Dispatch(sp, *v, nullptr);
        }
    }
    void Hold(Session& s, std::string_view bytes, bool first) {
        if (s.heldBytes + bytes.size() > kMaxHeldBytes)
            return Offence(s, "too much sent while a password was being checked");
        if (first)
            s.held.emplace_front(bytes);
        else
            s.held.emplace_back(bytes);
        s.heldBytes += bytes.size();
    }
    void Dispatch(const RoomService::SessionPtr& sp, const Value& msg, const Derived* derived);

    double Now() const { return clock.Now(); }
    // Milliseconds that wrap around as a 32-bit number. With serverTimeStart 4294967280 and the
    // clock at 1 second, the sum is 4294968280, which wraps to 984. Receivers must therefore
    // compare times by their difference.
    int32_t ServerTime() const {
        double ms = std::floor(Now() * 1000.0);
        // The detour over uint64_t matters: converting a double too large for uint32_t directly is
        // undefined, while narrowing an integer simply keeps the low 32 bits.
        uint32_t t = cfg.serverTimeStart + static_cast<uint32_t>(static_cast<uint64_t>(ms));
        return static_cast<int32_t>(t);
    }

    // ---- replies and offences ------------------------------------------------------------------

    static void Send(const Session& s, const Buffer& b) {
        if (s.ep) s.ep->Deliver(b);
    }
    // Refused requests and failed joins by code, for the operators' figures.
    static constexpr int kCodes = 32;
    std::array<std::atomic<uint64_t>, kCodes> refusals{};
    void CountRefusal(ErrorCode code) {
        const int i = static_cast<int>(code);
        if (i >= 0 && i < kCodes)
            refusals[static_cast<std::size_t>(i)].fetch_add(1, std::memory_order_relaxed);
    }
    // ---- clusters ------------------------------------------------------------------------------------
    bool RedeemRedirect(Session& s, const std::string& room, const Value* token) {
        auto* t = token ? token->As<std::string>() : nullptr;
        return t && cfg.redeemRedirect && cfg.redeemRedirect(s.userId, room, *t);
    }
    void SendRedirect(Session& s, const ServiceConfig::Redirect& r) {
        if (s.inLobby) LeaveLobby(s);
        Send(s, proto::Pack(msg::Redirect{r.address, r.token}));
    }

    void Refuse(Session& s, int op, ErrorCode code, bool offence, std::string_view why = {}) {
        CountRefusal(code);
        Send(s, proto::Pack(msg::Error{op, static_cast<int>(code), ErrorMessage(code)}));
        if (offence) Offence(s, why.empty() ? std::string_view(ErrorMessage(code)) : why);
    }
    void Offence(Session& s, std::string_view why) {
        ++s.offences;
        if (s.offences <= 5 || s.offences % 100 == 0)
            NetWarning("[net] refused from " + (s.ep ? s.ep->Describe() : std::string("?")) +
                       " user=" + Printable(s.userId) + ": " + std::string(why) + " (offence " +
                       std::to_string(s.offences) + ")");
        if (s.offences >= cfg.offencesBeforeClose && !s.closing) {
            s.closing = true;
            NetWarning("[net] closing " + (s.ep ? s.ep->Describe() : std::string("?")) +
                       ": too many refused messages");
            Send(s, proto::Pack(msg::Bye{"protocol violations"}));
            if (s.ep) s.ep->Close("protocol violations");
        }
    }

    // ---- room helpers (room lock held) ---------------------------------------------------------

    void ToMembers(Room& r, const Buffer& b, int except = 0) {
        for (auto& [a, m] : r.members)
            if (!m.inactive && a != except && m.ep) m.ep->Deliver(b);
    }
    void ToActor(Room& r, int actor, const Buffer& b) {
        if (auto* m = r.Find(actor); m && !m->inactive && m->ep) m->ep->Deliver(b);
    }

    Value ListEntry(Room& r) {
        Table visibleProps;
        for (auto& k : r.lobbyKeys)
            if (auto it = r.props.find(k); it != r.props.end()) visibleProps.emplace(k, it->second);
        const bool removed = r.closed || !r.visible;
        return proto::RecordValue(msg::RoomListEntry{r.name, static_cast<int>(r.members.size()), r.maxPlayers,
                                                     removed, r.open, &visibleProps});
    }

    void ChooseMaster(Room& r) {
        int old = r.master;
        if (r.IsActive(old)) return;
        int next = 0;
        for (auto& [a, m] : r.members)
            if (!m.inactive) {
                next = a;
                break;
            }
        if (next == old) return;
        r.master = next;
        if (next != 0) ToMembers(r, proto::Pack(msg::MasterChanged{next, old}));
    }

    void AddCache(Room& r, CacheEntry e) {
        r.cacheBytes += e.bytes->size();
        r.cache.push_back(std::move(e));
        auto& added = r.cache.back();
        if (added.Replaceable())
            r.replaceable[{added.kind, added.viewId, added.name}] = std::prev(r.cache.end());
    }
    std::list<CacheEntry>::iterator EraseCacheAt(Room& r, std::list<CacheEntry>::iterator it) {
        if (it->Replaceable()) r.replaceable.erase({it->kind, it->viewId, it->name});
        r.cacheBytes -= it->bytes->size();
        return r.cache.erase(it);
    }
    template <class Pred>
    void EraseCache(Room& r, Pred pred) {
        for (auto it = r.cache.begin(); it != r.cache.end();)
            it = pred(*it) ? EraseCacheAt(r, it) : std::next(it);
    }
    // Removes the replaceable entry `key` names, if there is one: a newer one is about to take its place.
    void EraseReplaced(Room& r, const ReplaceKey& key) {
        if (auto found = r.replaceable.find(key); found != r.replaceable.end())
            EraseCacheAt(r, found->second);
    }

    // Removes an object and everything cached about it; destroyed scene objects are remembered.
    void DestroyObject(Room& r, int viewId, int byActor, int except) {
        EraseCache(r, [&](const CacheEntry& e) { return e.viewId == viewId; });
        auto out = proto::Pack(msg::Destroyed{viewId, byActor});
        if (viewId < kViewIdsPerActor) {
            auto& o = r.objects[viewId];
            o.viewId = viewId;
            o.sceneDestroyed = true;
            AddCache(r, {CacheKind::Destroy, viewId, {}, false, out});
        } else {
            r.objects.erase(viewId);
        }
        ToMembers(r, out, except);
    }

    void SetOwner(Room& r, Object& o, int newOwner, int except) {
        int old = o.owner;
        o.owner = newOwner;
        auto out = proto::Pack(msg::OwnerChanged{o.viewId, old, newOwner});
        EraseReplaced(r, {CacheKind::Owner, o.viewId, {}});
        AddCache(r, {CacheKind::Owner, o.viewId, {}, false, out});
        ToMembers(r, out, except);
    }

    void MarkInactive(Room& r, Member& m) {
        m.inactive = true;
        m.inactiveSince = Now();
        m.ep.reset();
        ToMembers(r, proto::Pack(msg::PlayerLeft{m.actor, true}));
        ChooseMaster(r);
        r.listDirty = true;
    }

    void RemoveMember(Room& r, int actor) {
        r.members.erase(actor);
        ToMembers(r, proto::Pack(msg::PlayerLeft{actor, false}));
        ChooseMaster(r);
        std::vector<int> gone, orphaned;
        for (auto& [id, o] : r.objects) {
            if (o.sceneDestroyed) continue;
            if (id >= kViewIdsPerActor && o.creator == actor && o.scope == Scope::Player)
                gone.push_back(id);
            else if (o.owner == actor)
                orphaned.push_back(id);
        }
        for (int id : gone) DestroyObject(r, id, actor, 0);
        for (int id : orphaned) SetOwner(r, r.objects[id], 0, 0);
        if (r.members.empty()) r.emptySince = Now();
        r.listDirty = true;
    }

    // Drops the session's membership: inactive when the room keeps dropped players, else gone.
    void Drop(Room& r, int actor, const std::shared_ptr<Endpoint>& ep, bool becomeInactive) {
        auto* m = r.Find(actor);
        // The endpoint identifies the connection, not only the actor. When a rejoin has replaced
        // the old connection, the old one's OnClosed comes here later and must not remove the
        // member now served by the new one.
        if (!m || m->ep != ep) return;  // replaced by a rejoin meanwhile
        // A playerTtl of 0 keeps nobody, so the member is removed even if it asked to stay
        // inactive.
        if (becomeInactive && r.playerTtl > 0)
            MarkInactive(r, *m);
        else
            RemoveMember(r, actor);
    }

    void SendJoin(Room& r, Session& s, Member& m, bool created) {
        msg::JoinOk answer{created,      r.name, m.actor,   r.master, &r.props,
                           r.maxPlayers, r.open, r.visible, {},       m.token};
        for (auto& [a, other] : r.members) answer.players.push_back(Info(other));
        answer.replayCount = static_cast<int64_t>(r.cache.size());
        for (auto& e : r.cache) answer.replayBytes += static_cast<int64_t>(e.bytes->size());
        Send(s, proto::Pack(answer));
        for (auto& e : r.cache) Send(s, e.bytes);
    }

    // Adds a new member for the session (room lock held).
    void AddMember(Room& r, Session& s, bool created) {
        Member m;
        m.actor = r.nextActor++;
        m.userId = s.userId;
        m.nickname = s.nickname;
        m.ep = s.ep;
        m.token = Hex(RandomBytes(16));
        r.emptySince = -1;
        auto& mm = r.members[m.actor] = std::move(m);
        if (!r.IsActive(r.master)) {
            int old = r.master;
            r.master = mm.actor;
            if (old != 0) ToMembers(r, proto::Pack(msg::MasterChanged{mm.actor, old}), mm.actor);
        }
        ToMembers(r, proto::Pack(msg::PlayerJoined{Info(mm), false}), mm.actor);
        s.room = nullptr;  // set by caller with the shared pointer
        s.actor = mm.actor;
        SendJoin(r, s, mm, created);
        r.listDirty = true;
    }

    // ---- lobby ---------------------------------------------------------------------------------

    // Lobby lock held.
    void PublishLocked(const std::string& name, uint64_t version, Value entry) {
        auto& l = listed[name];
        if (version < l.version) return;
        if (cfg.onLobbyEntry) cfg.onLobbyEntry(name, entry);
        l.version = version;
        msg::RoomListEntry e;
        const bool removed = proto::ReadRecord(entry, e) && e.removed;
        bool wasShown = l.shown;
        l.shown = !removed;
        l.entry = entry;
        l.bytes = EncodedSize(entry);
        if (removed && !wasShown) return;  // never shown: nothing to tell
        const Array entries{entry};
        auto out = proto::Pack(msg::RoomList{&entries});
        for (auto& [sp, ep] : lobbyMembers) ep->Deliver(out);
        if (removed) listed.erase(name);
    }
    void Publish(const std::string& name, uint64_t version, Value entry) {
        std::lock_guard lock(lobbyMu);
        PublishLocked(name, version, std::move(entry));
    }
    // Room lock held: takes the pending list update of the room, if any.
    std::optional<std::pair<uint64_t, Value>> TakeListUpdate(Room& r) {
        if (!r.listDirty) return std::nullopt;
        r.listDirty = false;
        return std::make_pair(++r.listVersion, ListEntry(r));
    }

    // ---- handlers ------------------------------------------------------------------------------

    using SessionPtr = RoomService::SessionPtr;
    void HandleGetRegion(Session& s, const Array& in);
    void HandleAuth(Session& s, const Array& in);
    void HandlePing(Session& s, const Array& in);
    std::shared_ptr<Room> RoomFromOptions(const std::string& name, const Table& opts, std::string& password);
    // A create or join that failed: its code and message (by default the code's).
    void FailJoin(Session& s, ErrorCode code, std::string_view message = {}) {
        CountRefusal(code);
        Send(s, proto::Pack(
                    msg::JoinFailed{static_cast<int>(code), message.empty() ? ErrorMessage(code) : message}));
    }
    void HandleCreate(const SessionPtr& sp, const Value& raw, const Array& in, const Derived* derived);
    ErrorCode RejoinLocked(Room& r, Session& s, int actor, std::optional<std::string_view> token);
    ErrorCode AddJoinerLocked(Room& r, Session& s, const std::optional<PasswordHash>& pw);
    void HandleJoin(const SessionPtr& sp, const Value& raw, const Array& in, const Derived* derived);
    void HandleInRoom(const SessionPtr& sp, const Value& raw, int op, const Array& in,
                      const Derived* derived);
    // `hashFor` is set when the operation waits for the key derivation of that password.
    bool HandleInRoomLocked(Session& s, Room& r, int op, const Array& in, const Derived* derived,
                            std::optional<std::string>& hashFor);
    // One function per in-room operation (room lock held).
    void LeaveRoomLocked(Session& s, Room& r, const Array& in);
    void SetPropsLocked(Session& s, Room& r, const Array& in, const Derived* derived,
                        std::optional<std::string>& hashFor);
    void RemoteCallLocked(Session& s, Room& r, const Array& in);
    void InstantiateLocked(Session& s, Room& r, const Array& in);
    void DestroyLocked(Session& s, Room& r, const Array& in);
    void TransferLocked(Session& s, Room& r, const Array& in);
    void SetMasterLocked(Session& s, Room& r, const Array& in);
    void ObservedStateLocked(Session& s, Room& r, const Array& in);

    // The properties a change is for (the room's or a member's), their encoded size and its limit.
    struct PropsTable {
        Properties* table;
        std::size_t* bytes;
        std::size_t limit;
    };
    bool ApplyProps(Room& r, PropsTable props, const Table& changes, bool ofRoom, bool lobbyChange,
                    const Derived* derived, Table& applied,
                    std::optional<std::optional<PasswordHash>>& password);

    // A malformed request: refused, and counted against the sender.
    void Bad(Session& s, int op, std::string_view why) {
        Refuse(s, op, ErrorCode::InvalidRequest, true, why);
    }
    // Who controls an object: its owner while that player is active, else the master.
    static int Controller(Room& r, int viewId) {
        auto it = r.objects.find(viewId);
        int owner = it == r.objects.end() ? 0 : it->second.owner;
        return r.IsActive(owner) ? owner : r.master;
    }
    // The object exists: an instantiated one until destroyed, a scene object unless destroyed.
    static bool Known(Room& r, int viewId) {
        if (viewId <= 0) return false;
        auto it = r.objects.find(viewId);
        if (viewId < kViewIdsPerActor) return it == r.objects.end() || !it->second.sceneDestroyed;
        return it != r.objects.end();
    }
    void SendRoomList(Session& s);

    // The lobby-visible properties of a room are within their limits.
    bool LobbyWithinLimits(const Room& r) const {
        std::size_t keys = 0, bytes = 5;
        for (auto& k : r.lobbyKeys) {
            auto it = r.props.find(k);
            if (it == r.props.end()) continue;
            const std::size_t n = EntrySize(it->first, it->second);
            if (n - it->first.size() - 5 > cfg.maxLobbyValueBytes) return false;
            bytes += n;
            ++keys;
        }
        return keys <= cfg.maxLobbyKeys && bytes <= cfg.maxLobbyBytes;
    }
    // A join answer for the room (and a new member in it) fits one message, and with the replay what a
    // connection can be sent at once.
    bool Deliverable(Room& r) {
        std::size_t answer = 64 + 256 + 2 * 128 + 64 + r.name.size() + TableBytes(r.props);
        for (auto& [a, m] : r.members) answer += proto::Encode(Info(m)).size();
        return answer <= kClientMessageBytes && answer + r.cacheBytes <= cfg.maxJoinBytes;
    }
    void LeaveLobby(Session& s) {
        if (!s.inLobby) return;
        s.inLobby = false;
        std::lock_guard lock(lobbyMu);
        lobbyMembers.erase(&s);
    }
};

// A new room as the creation's options ask for it, and its password in `password` (empty: none);
// nullptr when an option is malformed.
std::shared_ptr<Room> RoomService::Impl::RoomFromOptions(const std::string& name, const Table& opts,
                                                         std::string& password) {
    auto room = std::make_shared<Room>();
    room->name = name.empty() ? "room-" + std::to_string(++roomCounter) : name;
    // Nodes of a cluster count their rooms each on their own: a made-up name also carries a random part.
    if (name.empty() && cfg.claimName) room->name += "-" + Hex(RandomBytes(4));
    room->playerTtl = cfg.playerTtl;
    room->emptyTtl = cfg.emptyRoomTtl;
    room->maxPlayers = cfg.maxPlayersPerRoom;
    auto get = [&](const char* k) -> const Value* {
        auto it = opts.find(k);
        return it == opts.end() ? nullptr : &it->second;
    };
    if (auto* v = get("max")) {
        auto n = v->AsInteger();
        if (!n || *n < 0) return nullptr;
        if (*n > 0) room->maxPlayers = static_cast<int>(std::min<int64_t>(*n, cfg.maxPlayersPerRoom));
    }
    if (auto* v = get("visible"); v && v->As<bool>()) room->visible = *v->As<bool>();
    if (auto* v = get("open"); v && v->As<bool>()) room->open = *v->As<bool>();
    // Rooms may ask for shorter times to live than the server's, never for longer ones.
    auto ttl = [&](const char* k, double& out) {
        if (auto* v = get(k))
            if (auto n = v->AsInteger(); n && *n >= 0) out = std::min(*n / 1000.0, out);
    };
    ttl("playerTtl", room->playerTtl);
    ttl("emptyTtl", room->emptyTtl);
    if (auto* v = get("props")) {
        auto* t = v->As<Table>();
        if (!t || t->size() > cfg.maxPropertyKeys) return nullptr;
        room->props = *t;
    }
    // The password: its own option, or (from clients that put it among the properties) "pwd". Either way
    // only a salted hash stays, and "pwd" never becomes a property.
    if (auto* v = get("password")) {
        auto* p = v->As<std::string>();
        if (!p || p->size() > kMaxPasswordBytes) return nullptr;
        password = *p;
    }
    if (auto it = room->props.find("pwd"); it != room->props.end()) {
        if (auto* p = it->second.As<std::string>(); p && password.empty()) {
            if (p->size() > kMaxPasswordBytes) return nullptr;
            password = *p;
        }
        room->props.erase(it);
    }
    for (auto it = room->props.begin(); it != room->props.end();)
        it = it->second.IsNull() ? room->props.erase(it) : std::next(it);
    if (auto* v = get("lobbyKeys")) {
        auto* a = v->As<Array>();
        if (!a || a->size() > cfg.maxPropertyKeys) return nullptr;
        for (auto& k : *a)
            if (auto* ks = k.As<std::string>(); ks && *ks != "pwd") room->lobbyKeys.insert(*ks);
    }
    return room;
}

void RoomService::Impl::HandleCreate(const SessionPtr& sp, const Value& raw, const Array& in,
                                     const Derived* derived) {
    Session& s = *sp;
    msg::CreateRoom req;
    if (!proto::Read(in, req) || req.name.size() > 64)
        return Refuse(s, proto::CreateRoom, ErrorCode::InvalidRequest, true);
    const std::string name(req.name);
    const Table* opts = req.options;
    if (s.room) return Refuse(s, proto::CreateRoom, ErrorCode::AlreadyInRoom, false);
    auto fail = [&](ErrorCode c) { FailJoin(s, c); };

    // Sent here by another node: only with the token issued for it (checked on the first pass; a
    // request back from its password derivation has passed already).
    if (!derived) {
        const Value* redirected = nullptr;
        if (auto it = opts->find("redirect"); it != opts->end()) redirected = &it->second;
        if (redirected && !RedeemRedirect(s, name, redirected))
            return FailJoin(s, ErrorCode::NotAllowed, "redirect token refused");
        if (!redirected && !name.empty() && cfg.redirect) {
            if (auto r = cfg.redirect(s.userId, name, true)) return SendRedirect(s, *r);
        }
    }

    std::string password;
    auto room = RoomFromOptions(name, *opts, password);
    if (!room) return Refuse(s, proto::CreateRoom, ErrorCode::InvalidRequest, true);
    // What the room holds and what it shows in the lobby stay within the limits (RoomService.h).
    room->propsBytes = TableBytes(room->props);
    bool tooDeep = false;
    for (auto& [k, v] : room->props) tooDeep = tooDeep || Depth(v) > cfg.maxValueDepth;
    if (tooDeep || room->propsBytes > cfg.maxRoomPropsBytes || room->lobbyKeys.size() > cfg.maxLobbyKeys ||
        !LobbyWithinLimits(*room))
        return fail(ErrorCode::LimitReached);

    if (!password.empty() && !derived) {
        // A key derivation costs milliseconds of a core: a name that is taken is refused before it, and
        // the connection's and the service's budgets bound how many run.
        {
            std::lock_guard lobby(lobbyMu);
            if (rooms.count(room->name)) return fail(ErrorCode::RoomExists);
        }
        if (ErrorCode c = TakeHashBudget(s); c != ErrorCode::Ok) return fail(c);
        return StartDerive(sp, raw, password, {});
    }
    if (!password.empty()) room->password = PasswordHash{derived->salt, derived->hash};

    // In a cluster the name is claimed across all nodes first (outside the lobby lock: it asks the
    // directory).
    if (cfg.claimName && !cfg.claimName(room->name)) return fail(ErrorCode::RoomExists);
    std::lock_guard lobby(lobbyMu);
    if (rooms.count(room->name)) return fail(ErrorCode::RoomExists);
    if (static_cast<int>(rooms.size()) >= cfg.maxRooms) return fail(ErrorCode::LimitReached);
    // Rooms this connection created that are still open count against its share.
    std::erase_if(s.created, [&](const std::weak_ptr<Room>& w) {
        auto r = w.lock();
        auto it = r ? rooms.find(r->name) : rooms.end();
        return it == rooms.end() || it->second != r;
    });
    if (static_cast<int>(s.created.size()) >= cfg.maxRoomsPerConnection) return fail(ErrorCode::LimitReached);
    rooms.emplace(room->name, room);
    s.created.push_back(room);
    if (s.inLobby) {
        s.inLobby = false;
        lobbyMembers.erase(&s);
    }
    std::optional<std::pair<uint64_t, Value>> update;
    {
        std::lock_guard lock(room->mu);
        AddMember(*room, s, true);
        s.room = room;
        update = TakeListUpdate(*room);
    }
    if (cfg.logRooms)
        NetInfo("[net] room created \"" + Printable(room->name) + "\" by " + Printable(s.userId) + " (max " +
                std::to_string(room->maxPlayers) + (room->password ? ", password" : "") + ")");
    if (update) PublishLocked(room->name, update->first, std::move(update->second));
}

void RoomService::Impl::HandleJoin(const SessionPtr& sp, const Value& raw, const Array& in,
                                   const Derived* derived) {
    Session& s = *sp;
    msg::JoinRoom req;
    if (!proto::Read(in, req)) return Refuse(s, proto::JoinRoom, ErrorCode::InvalidRequest, true);
    const std::string name(req.name);
    const int actor = req.actor;
    const auto& password = req.password;
    const auto& token = req.token;
    auto fail = [&](ErrorCode c) { FailJoin(s, c); };
    if (s.room) return fail(ErrorCode::AlreadyInRoom);
    const Value* redirected = req.redirect;
    // (A join back from its password derivation showed its token on the first pass.)
    if (!derived && redirected && !redirected->IsNull() && !RedeemRedirect(s, name, redirected))
        return FailJoin(s, ErrorCode::NotAllowed, "redirect token refused");

    std::shared_ptr<Room> room;
    {
        std::lock_guard lobby(lobbyMu);
        auto it = rooms.find(name);
        if (it != rooms.end()) room = it->second;
    }
    if (!room) {
        // Held by another node: the client goes there (unless it was just sent here).
        if (cfg.redirect && (!redirected || redirected->IsNull())) {
            if (auto r = cfg.redirect(s.userId, name, false)) return SendRedirect(s, *r);
        }
        return fail(ErrorCode::NoSuchRoom);
    }

    // A password costs a key derivation: it runs with no lock held (off the I/O threads on the server),
    // so that it never holds up the lobby or the room, within the session's and the service's budgets.
    std::optional<PasswordHash> pw;
    if (actor <= 0) {
        std::lock_guard lock(room->mu);
        Room& r = *room;
        if (r.closed) return fail(ErrorCode::NoSuchRoom);
        if (!r.open) return fail(ErrorCode::RoomClosed);
        if (r.maxPlayers > 0 && static_cast<int>(r.members.size()) >= r.maxPlayers)
            return fail(ErrorCode::RoomFull);
        pw = r.password;
    }
    if (pw) {
        if (!password || password->size() > kMaxPasswordBytes) return fail(ErrorCode::WrongPassword);
        if (!derived) {
            if (ErrorCode c = TakeHashBudget(s); c != ErrorCode::Ok) return fail(c);
            return StartDerive(sp, raw, std::string(*password), pw->salt);
        }
        // Derived with the salt of that time: a password changed meanwhile no longer opens the room.
        if (derived->salt != pw->salt || derived->hash.size() != pw->hash.size() ||
            CRYPTO_memcmp(derived->hash.data(), pw->hash.data(), pw->hash.size()) != 0)
            return fail(ErrorCode::WrongPassword);
    }

    std::lock_guard lobby(lobbyMu);
    if (auto it = rooms.find(name); it == rooms.end() || it->second != room)
        return fail(ErrorCode::NoSuchRoom);
    std::optional<std::pair<uint64_t, Value>> update;
    {
        std::lock_guard lock(room->mu);
        Room& r = *room;
        if (r.closed) return fail(ErrorCode::NoSuchRoom);
        const ErrorCode c = actor > 0 ? RejoinLocked(r, s, actor, token) : AddJoinerLocked(r, s, pw);
        if (c != ErrorCode::Ok) return fail(c);
        s.room = room;
        update = TakeListUpdate(r);
    }
    if (s.inLobby) {
        s.inLobby = false;
        lobbyMembers.erase(&s);
    }
    if (update) PublishLocked(room->name, update->first, std::move(update->second));
}

// The session takes back its membership `actor` with the token of its last join (room lock held).
ErrorCode RoomService::Impl::RejoinLocked(Room& r, Session& s, int actor,
                                          std::optional<std::string_view> token) {
    auto* m = r.Find(actor);
    if (!m || !token || m->token.size() != token->size() ||
        CRYPTO_memcmp(m->token.data(), token->data(), token->size()) != 0)
        return ErrorCode::RejoinRefused;
    if (!Deliverable(r)) return ErrorCode::RoomTooLarge;
    if (!m->inactive && m->ep) {
        // The old connection has not been noticed as gone yet: this one replaces it.
        m->ep->Close("replaced by a rejoin");
    }
    bool wasInactive = m->inactive;
    m->inactive = false;
    m->ep = s.ep;
    m->nickname = s.nickname;
    r.emptySince = -1;
    if (wasInactive) ToMembers(r, proto::Pack(msg::PlayerJoined{Info(*m), true}), actor);
    if (!r.IsActive(r.master)) {
        int old = r.master;
        r.master = actor;
        ToMembers(r, proto::Pack(msg::MasterChanged{actor, old}), actor);
    }
    s.actor = actor;
    SendJoin(r, s, *m, false);
    r.listDirty = true;
    return ErrorCode::Ok;
}

// The session joins as a new member; `pw` is the password it was checked against (room lock held).
ErrorCode RoomService::Impl::AddJoinerLocked(Room& r, Session& s, const std::optional<PasswordHash>& pw) {
    if (!r.open) return ErrorCode::RoomClosed;
    if (r.maxPlayers > 0 && static_cast<int>(r.members.size()) >= r.maxPlayers) return ErrorCode::RoomFull;
    // The password changed while it was being checked: the checked one no longer opens the room.
    if (r.password && (!pw || r.password->salt != pw->salt)) return ErrorCode::WrongPassword;
    for (auto& [a, m] : r.members)
        if (!m.inactive && !s.userId.empty() && m.userId == s.userId) return ErrorCode::AlreadyInRoom;
    // Actor numbers are never reused; past this one their view ids (actor * 1000 + n) would not fit.
    if (r.nextActor > kMaxActor) return ErrorCode::LimitReached;
    if (!Deliverable(r)) return ErrorCode::RoomTooLarge;
    AddMember(r, s, false);
    return ErrorCode::Ok;
}

void RoomService::Impl::HandleInRoom(const SessionPtr& sp, const Value& raw, int op, const Array& in,
                                     const Derived* derived) {
    Session& s = *sp;
    if (!s.room) return Refuse(s, op, ErrorCode::NotAllowed, true, "not in a room");
    auto room = s.room;
    std::optional<std::pair<uint64_t, Value>> update;
    std::optional<std::string> hashFor;
    bool left = false;
    {
        std::lock_guard lock(room->mu);
        auto* m = room->Find(s.actor);
        if (!m || m->ep != s.ep) {
            // This connection's membership was taken over by a rejoin (or has ended): it speaks for no
            // one in the room any more.
            Refuse(s, op, ErrorCode::NotAllowed, false);
            left = true;
        } else {
            left = HandleInRoomLocked(s, *room, op, in, derived, hashFor);
        }
        update = TakeListUpdate(*room);
    }
    if (left) s.room.reset(), s.actor = 0;
    if (update) Publish(room->name, update->first, std::move(update->second));
    // The change waits for its password's key derivation, which runs with the room's lock released.
    if (hashFor) StartDerive(sp, raw, *hashFor, {});
}

// Returns true when the session left the room.
bool RoomService::Impl::HandleInRoomLocked(Session& s, Room& r, int op, const Array& in,
                                           const Derived* derived, std::optional<std::string>& hashFor) {
    switch (op) {
        case proto::LeaveRoom:
            LeaveRoomLocked(s, r, in);
            return true;
        case proto::SetProps:
            SetPropsLocked(s, r, in, derived, hashFor);
            return false;
        case proto::Rpc:
            RemoteCallLocked(s, r, in);
            return false;
        case proto::Instantiate:
            InstantiateLocked(s, r, in);
            return false;
        case proto::Destroy:
            DestroyLocked(s, r, in);
            return false;
        case proto::Transfer:
            TransferLocked(s, r, in);
            return false;
        case proto::SetMaster:
            SetMasterLocked(s, r, in);
            return false;
        case proto::State:
            ObservedStateLocked(s, r, in);
            return false;
        default:
            Bad(s, op, "unknown operation");
            return false;
    }
}

void RoomService::Impl::LeaveRoomLocked(Session& s, Room& r, const Array& in) {
    const int me = s.actor;
    msg::LeaveRoom req;
    proto::Read(in, req);
    Drop(r, me, s.ep, req.becomeInactive);
    Send(s, proto::Pack(msg::Left{}));
}

void RoomService::Impl::SetPropsLocked(Session& s, Room& r, const Array& in, const Derived* derived,
                                       std::optional<std::string>& hashFor) {
    const int me = s.actor;
    const bool isMaster = r.master == me;
    msg::SetProps req;
    if (!proto::Read(in, req) || req.changes->empty())
        return Bad(s, proto::SetProps, "malformed property change");
    const int target = req.targetActor;
    const Table* changes = req.changes;
    const Table* expected = req.expected;
    PropsTable props{&r.props, &r.propsBytes, cfg.maxRoomPropsBytes};
    if (target != 0) {
        auto* m = r.Find(target);
        if (!m || m->inactive) return Refuse(s, proto::SetProps, ErrorCode::InvalidRequest, false);
        if (target != me && !isMaster) return Refuse(s, proto::SetProps, ErrorCode::NotAllowed, true);
        props = {&m->props, &m->propsBytes, cfg.maxPlayerPropsBytes};
    }
    // The password, the scene and what the lobby shows of the room (its lock flag, ...) are the
    // master's to set.
    bool lobbyChange = false;
    if (target == 0)
        for (auto& [k, v] : *changes) lobbyChange = lobbyChange || r.lobbyKeys.count(k) > 0;
    if (target == 0 && !isMaster && (changes->count("pwd") || changes->count("curScn") || lobbyChange))
        return Refuse(s, proto::SetProps, ErrorCode::NotAllowed, true);
    if (expected)
        for (auto& [k, want] : *expected) {
            auto it = props.table->find(k);
            const Value& have = it == props.table->end() ? Value() : it->second;
            if (!(have == want)) return Refuse(s, proto::SetProps, ErrorCode::ConditionFailed, false);
        }
    for (auto& [k, v] : *changes)
        if (Depth(v) > cfg.maxValueDepth) return Refuse(s, proto::SetProps, ErrorCode::LimitReached, false);
    // A new password is derived first (elsewhere); the change is then handled again with it.
    const std::string* newPassword = nullptr;
    if (target == 0)
        if (auto it = changes->find("pwd"); it != changes->end())
            if (auto* p = it->second.As<std::string>(); p && !p->empty() && p->size() <= kMaxPasswordBytes)
                newPassword = p;
    if (newPassword && !derived) {
        if (ErrorCode c = TakeHashBudget(s); c != ErrorCode::Ok) return Refuse(s, proto::SetProps, c, false);
        hashFor = *newPassword;
        return;
    }
    Table applied;
    std::optional<std::optional<PasswordHash>> password;  // set: the change sets or clears it
    if (!ApplyProps(r, props, *changes, target == 0, lobbyChange, derived, applied, password))
        return Refuse(s, proto::SetProps, ErrorCode::LimitReached, false);
    if (password) r.password = *password;
    if (!applied.empty()) ToMembers(r, proto::Pack(msg::PropsChanged{target, &applied, me}));
    if (lobbyChange) r.listDirty = true;
}

void RoomService::Impl::RemoteCallLocked(Session& s, Room& r, const Array& in) {
    const int me = s.actor;
    const bool isMaster = r.master == me;
    msg::Rpc req;
    if (!proto::Read(in, req) || req.name.empty() || req.name.size() > 64 || req.target < 0 ||
        req.target > static_cast<int>(Target::ToPlayer))
        return Bad(s, proto::Rpc, "malformed remote call");
    const int viewId = req.viewId;
    // A call to an object that was removed while the call was on its way is a race every game has
    // (a log taken by someone else, a duck that just died), not a misbehaving client; the rate
    // limit still bounds a client that makes up view ids.
    if (!Known(r, viewId)) return Refuse(s, proto::Rpc, ErrorCode::NoSuchObject, false);
    auto t = static_cast<Target>(req.target);
    auto msg = proto::PackRpcEvent(me, viewId, req.name, *req.args, ServerTime(), isMaster);
    switch (t) {
        case Target::ToAll:
        case Target::ToAllBuffered:
        case Target::ToOthers:
        case Target::ToOthersBuffered:
            ToMembers(r, msg, me);
            break;
        case Target::ToAllViaServer:
            ToMembers(r, msg);
            break;
        case Target::ToMaster:
            ToActor(r, r.master, msg);
            break;
        case Target::ToPlayer:
            ToActor(r, req.targetActor, msg);
            break;
    }
    if (IsBuffered(t)) {
        if (req.latestOnly) EraseReplaced(r, {CacheKind::Call, viewId, req.name});
        if (r.cache.size() >= cfg.maxCacheEntries || r.cacheBytes + msg->size() > cfg.maxCacheBytes)
            return Refuse(s, proto::Rpc, ErrorCode::LimitReached, false);
        AddCache(r, {CacheKind::Call, viewId, std::string(req.name), req.latestOnly, msg});
    }
}

void RoomService::Impl::InstantiateLocked(Session& s, Room& r, const Array& in) {
    const int me = s.actor;
    msg::Instantiate req;
    if (!proto::Read(in, req) || req.templateName.empty() || req.templateName.size() > 128 || req.scope < 0 ||
        req.scope > 1 || req.ownership < 0 || req.ownership > 1)
        return Bad(s, proto::Instantiate, "malformed instantiation");
    const int viewId = req.viewId;
    if (viewId / kViewIdsPerActor != me || viewId % kViewIdsPerActor == 0)
        return Refuse(s, proto::Instantiate, ErrorCode::NotAllowed, true);
    if (r.objects.count(viewId)) return Refuse(s, proto::Instantiate, ErrorCode::InvalidRequest, true);
    if (r.objects.size() >= cfg.maxObjectsPerRoom || r.cache.size() >= cfg.maxCacheEntries ||
        r.cacheBytes + 512 + req.templateName.size() + (req.data ? EncodedSize(*req.data) : 0) >
            cfg.maxCacheBytes)
        return Refuse(s, proto::Instantiate, ErrorCode::LimitReached, false);
    Object o;
    o.viewId = viewId;
    o.creator = me;
    o.owner = me;
    o.tmpl = req.templateName;
    o.scope = static_cast<Scope>(req.scope);
    o.ownership = static_cast<Ownership>(req.ownership);
    r.objects[viewId] = o;
    static const Array kNoData;
    auto out = proto::Pack(msg::Instantiated{me, viewId, req.templateName, req.position, req.rotation,
                                             req.data ? req.data : &kNoData, req.scope, req.ownership, me,
                                             ServerTime()});
    AddCache(r, {CacheKind::Instantiate, viewId, {}, false, out});
    ToMembers(r, out, me);
}

void RoomService::Impl::DestroyLocked(Session& s, Room& r, const Array& in) {
    const int me = s.actor;
    const bool isMaster = r.master == me;
    msg::Destroy req;
    if (!proto::Read(in, req)) return Bad(s, proto::Destroy, "malformed destroy");
    const int viewId = req.viewId;
    if (!Known(r, viewId)) return Refuse(s, proto::Destroy, ErrorCode::NoSuchObject, false);
    auto it = r.objects.find(viewId);
    int owner = it == r.objects.end() ? 0 : it->second.owner;
    if (!isMaster && owner != me) return Refuse(s, proto::Destroy, ErrorCode::NotAllowed, true);
    DestroyObject(r, viewId, me, me);
}

void RoomService::Impl::TransferLocked(Session& s, Room& r, const Array& in) {
    const int me = s.actor;
    const bool isMaster = r.master == me;
    msg::Transfer req;
    if (!proto::Read(in, req)) return Bad(s, proto::Transfer, "malformed ownership transfer");
    const int viewId = req.viewId, newOwner = req.newOwner;
    if (!Known(r, viewId)) return Refuse(s, proto::Transfer, ErrorCode::NoSuchObject, false);
    // A refused transfer changes nobody's owner. The requester may have applied it already (it asked on
    // what it knew, and the master or the owner changed meanwhile): it hears who still owns the object.
    auto refuse = [&](ErrorCode code, bool offence) {
        Refuse(s, proto::Transfer, code, offence);
        auto kept = r.objects.find(viewId);
        const int owner = kept == r.objects.end() ? 0 : kept->second.owner;
        if (owner != newOwner) Send(s, proto::Pack(msg::OwnerChanged{viewId, newOwner, owner}));
    };
    if (newOwner != 0 && !r.IsActive(newOwner)) return refuse(ErrorCode::InvalidRequest, false);
    auto it = r.objects.find(viewId);
    if (it == r.objects.end()) {  // a scene object's first transfer
        Object o;
        o.viewId = viewId;
        it = r.objects.emplace(viewId, o).first;
    }
    if (it->second.ownership == Ownership::Fixed) return refuse(ErrorCode::NotAllowed, true);
    if (!isMaster && Controller(r, viewId) != me) return refuse(ErrorCode::NotAllowed, true);
    // The requester hears it too: a change of hands it learnt of meanwhile (an orphan handed to
    // the room when a player left) would otherwise stay its last word on the object.
    if (it->second.owner != newOwner) SetOwner(r, it->second, newOwner, 0);
}

void RoomService::Impl::SetMasterLocked(Session& s, Room& r, const Array& in) {
    const bool isMaster = r.master == s.actor;
    msg::SetMaster req;
    if (!proto::Read(in, req)) return Bad(s, proto::SetMaster, "malformed master request");
    const int actor = req.actor;
    if (!r.IsActive(actor)) return Refuse(s, proto::SetMaster, ErrorCode::InvalidRequest, false);
    if (!isMaster) {
        // Others may only take authority from a master that is gone or inside an ad.
        bool masterAway = !r.IsActive(r.master);
        if (!masterAway) {
            auto& props = r.Find(r.master)->props;
            auto inAd = props.find("inAd");
            masterAway = inAd != props.end() && inAd->second == Value(true);
        }
        if (!masterAway) return Refuse(s, proto::SetMaster, ErrorCode::NotAllowed, false);
    }
    if (actor != r.master) {
        int old = r.master;
        r.master = actor;
        ToMembers(r, proto::Pack(msg::MasterChanged{actor, old}));
    }
}

void RoomService::Impl::ObservedStateLocked(Session& s, Room& r, const Array& in) {
    const int me = s.actor;
    msg::State req;
    if (!proto::Read(in, req)) return Bad(s, proto::State, "malformed observed state");
    if (!Known(r, req.viewId)) return Refuse(s, proto::State, ErrorCode::NoSuchObject, false);
    if (Controller(r, req.viewId) != me) return Refuse(s, proto::State, ErrorCode::NotAllowed, true);
    ToMembers(r, proto::PackStateEvent(me, req.viewId, *req.data), me);
}

// Applies a property change key by key with what each held before, so that a change beyond the limits
// leaves every key as it was (false). `applied` gets what changed; `password` is set when the change sets
// or clears the room's password (with the key derived for it).
bool RoomService::Impl::ApplyProps(Room& r, PropsTable props, const Table& changes, bool ofRoom,
                                   bool lobbyChange, const Derived* derived, Table& applied,
                                   std::optional<std::optional<PasswordHash>>& password) {
    Properties& table = *props.table;
    std::vector<std::pair<std::string, std::optional<Value>>> before;
    std::size_t bytes = *props.bytes;
    for (auto& [k, v] : changes) {
        if (ofRoom && k == "pwd") {
            auto* p = v.As<std::string>();
            if (p && p->size() > kMaxPasswordBytes) continue;
            if (p && !p->empty())
                password = PasswordHash{derived->salt, derived->hash};
            else
                password = std::optional<PasswordHash>();
            continue;
        }
        auto it = table.find(k);
        if (it != table.end()) {
            before.emplace_back(k, it->second);
            bytes -= EntrySize(k, it->second);
        } else {
            before.emplace_back(k, std::nullopt);
        }
        if (v.IsNull()) {
            if (it != table.end()) table.erase(it);
        } else {
            table[k] = v;
            bytes += EntrySize(k, v);
        }
        applied[k] = v;
    }
    if (table.size() > cfg.maxPropertyKeys || bytes > props.limit ||
        (ofRoom && lobbyChange && !LobbyWithinLimits(r))) {
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            if (it->second)
                table[it->first] = *it->second;
            else
                table.erase(it->first);
        }
        applied.clear();
        password.reset();
        return false;
    }
    *props.bytes = bytes;
    return true;
}

// ---------------------------------------------------------------------------------------------------

RoomService::RoomService(ServiceConfig config, const ew::Clock& clock)
    : impl_(std::make_unique<Impl>(std::move(config), clock)) {}
// Defined here, where Impl is a complete type, as deleting it through the owning pointer requires.
RoomService::~RoomService() = default;

const ServiceConfig& RoomService::config() const {
    return impl_->cfg;
}
int32_t RoomService::ServerTime() const {
    return impl_->ServerTime();
}

RoomService::SessionPtr RoomService::Attach(std::shared_ptr<Endpoint> endpoint) {
    auto s = std::make_shared<Session>();
    s->ep = std::move(endpoint);
    s->tokens = impl_->cfg.rateBurst;
    s->lastRefill = impl_->Now();
    s->pwTokens = impl_->cfg.passwordBurst;
    s->pwRefill = s->lastRefill;
    ++impl_->sessions;
    return s;
}

void RoomService::OnMessage(const SessionPtr& sp, std::string_view bytes) {
    if (!sp) return;
    if (bytes.empty()) return impl_->Offence(*sp, "empty message");
    impl_->Feed(sp, bytes);
}

void RoomService::HandleOne(const SessionPtr& sp, const Value& msg) {
    impl_->Dispatch(sp, msg, nullptr);
}

// The whole list, in messages of a bounded size (a long list would not fit one), and no more in all than
// a client's send queue takes.
void RoomService::Impl::SendRoomList(Session& s) {
    std::lock_guard lock(lobbyMu);
    Array entries;
    std::size_t chunkBytes = 0, total = 0, shown = 0, sentRooms = 0;
    bool sent = false;
    for (auto& [name, l] : listed) {
        if (!l.shown) continue;
        ++shown;
        if (total + l.bytes > cfg.maxLobbyListBytes) continue;
        if (!entries.empty() &&
            (entries.size() == kRoomListChunk || chunkBytes + l.bytes + 16 > cfg.maxListMessageBytes)) {
            s.ep->Deliver(proto::Pack(msg::RoomList{&entries}));
            entries.clear();
            chunkBytes = 0;
            sent = true;
        }
        entries.push_back(l.entry);
        chunkBytes += l.bytes;
        total += l.bytes;
        ++sentRooms;
    }
    if (!entries.empty() || !sent) s.ep->Deliver(proto::Pack(msg::RoomList{&entries}));
    s.inLobby = true;
    lobbyMembers[&s] = s.ep;
    if (sentRooms < shown && Now() - listCutLogged >= 60) {
        listCutLogged = Now();
        NetWarning("[net] room list cut to " + std::to_string(sentRooms) + " of " + std::to_string(shown) +
                   " rooms (" + std::to_string(cfg.maxLobbyListBytes) + " bytes at most)");
    }
}

void RoomService::Impl::Dispatch(const SessionPtr& sp, const Value& raw, const Derived* derived) {
    Session& s = *sp;
    if (s.closing || !s.ep) return;

    if (!derived) {  // a message handled again after its key derivation has paid already
        double now = Now();
        s.tokens = std::min(cfg.rateBurst, s.tokens + (now - s.lastRefill) * cfg.ratePerSecond);
        s.lastRefill = now;
        if (s.tokens < 1) return Offence(s, "over the message rate");
        s.tokens -= 1;
    }

    auto* arr = raw.As<Array>();
    if (!arr || arr->empty() || !(*arr)[0].AsInteger()) return Offence(s, "not a message");
    const Array& in = *arr;
    const auto code = proto::OpOf(raw);
    if (!code) return Offence(s, "bad operation code");
    const int op = *code;

    switch (op) {
        case proto::GetRegion:
            return HandleGetRegion(s, in);
        case proto::Auth:
            return HandleAuth(s, in);
        case proto::Ping:
            return HandlePing(s, in);
        default:
            break;
    }
    if (!s.authed) return Refuse(s, op, ErrorCode::NotAuthenticated, true);

    switch (op) {
        case proto::JoinLobby:
            if (s.room) return Refuse(s, op, ErrorCode::AlreadyInRoom, false);
            Send(s, proto::Pack(msg::LobbyJoined{}));
            return SendRoomList(s);
        case proto::LeaveLobby:
            LeaveLobby(s);
            return Send(s, proto::Pack(msg::LobbyLeft{}));
        case proto::CreateRoom:
            return HandleCreate(sp, raw, in, derived);
        case proto::JoinRoom:
            return HandleJoin(sp, raw, in, derived);
        case proto::LeaveRoom:
        case proto::SetProps:
        case proto::Rpc:
        case proto::Instantiate:
        case proto::Destroy:
        case proto::Transfer:
        case proto::SetMaster:
        case proto::State:
            return HandleInRoom(sp, raw, op, in, derived);
        default:
            return Refuse(s, op, ErrorCode::InvalidRequest, true, "unknown operation");
    }
}

void RoomService::Impl::HandleGetRegion(Session& s, const Array& in) {
    msg::GetRegion req;
    if (!proto::Read(in, req)) return Refuse(s, proto::GetRegion, ErrorCode::InvalidRequest, true);
    auto it = cfg.regions.find(std::string(req.region));
    if (it != cfg.regions.end()) return Send(s, proto::Pack(msg::RegionAddress{req.region, it->second}));
    if (req.region == "eu") return Send(s, proto::Pack(msg::RegionAddress{req.region, ""}));
    Refuse(s, proto::GetRegion, ErrorCode::InvalidRegion, false);
}

void RoomService::Impl::HandleAuth(Session& s, const Array& in) {
    msg::Auth req;
    if (s.authed || !proto::Read(in, req) || req.userId.size() > 128 || req.nickname.size() > 128)
        return Refuse(s, proto::Auth, ErrorCode::InvalidRequest, true);
    if (req.version != proto::kVersion) {
        const std::string cause = "protocol version " + std::to_string(req.version) + " not served";
        Send(s, proto::Pack(msg::Bye{cause}));
        s.closing = true;
        s.ep->Close("protocol version");
        return;
    }
    s.authed = true;
    s.userId = req.userId.empty() ? Hex(RandomBytes(8)) : std::string(req.userId);
    s.nickname = req.nickname;
    Send(s, proto::Pack(msg::Welcome{ServerTime(), s.userId}));
}

void RoomService::Impl::HandlePing(Session& s, const Array& in) {
    msg::Ping req;
    if (!proto::Read(in, req) || !req.clientTime->AsInteger())
        return Refuse(s, proto::Ping, ErrorCode::InvalidRequest, true);
    Send(s, proto::Pack(msg::Pong{req.clientTime, ServerTime()}));
}

// Called when the connection has ended, also after the server closed it. The membership becomes
// inactive where the room keeps dropped players, so that the player can rejoin.
void RoomService::OnClosed(const SessionPtr& sp) {
    if (!sp || !sp->ep) return;
    Session& s = *sp;
    Impl& I = *impl_;
    I.LeaveLobby(s);
    if (auto room = s.room) {
        std::optional<std::pair<uint64_t, Value>> update;
        {
            std::lock_guard lock(room->mu);
            I.Drop(*room, s.actor, s.ep, true);
            update = I.TakeListUpdate(*room);
        }
        if (update) I.Publish(room->name, update->first, std::move(update->second));
    }
    s.room.reset();
    // The null endpoint marks the session as finished: a second call returns at once, and the
    // session count goes down only once.
    s.ep.reset();
    --I.sessions;
}

void RoomService::Tick() {
    Impl& I = *impl_;
    double now = I.Now();
    std::lock_guard lobby(I.lobbyMu);
    for (auto it = I.rooms.begin(); it != I.rooms.end();) {
        auto room = it->second;
        std::optional<std::pair<uint64_t, Value>> update;
        bool closed = false;
        {
            std::lock_guard lock(room->mu);
            Room& r = *room;
            std::vector<int> expired;
            for (auto& [a, m] : r.members)
                if (m.inactive && now - m.inactiveSince >= r.playerTtl) expired.push_back(a);
            for (int a : expired) I.RemoveMember(r, a);
            if (r.members.empty() && r.emptySince >= 0 && now - r.emptySince >= r.emptyTtl) {
                r.closed = true;
                r.listDirty = true;
                closed = true;
            }
            update = I.TakeListUpdate(r);
        }
        if (update) I.PublishLocked(room->name, update->first, std::move(update->second));
        if (closed) {
            if (I.cfg.logRooms) NetInfo("[net] room closed \"" + Printable(room->name) + "\"");
            if (I.cfg.onRoomClosed) I.cfg.onRoomClosed(room->name);
            it = I.rooms.erase(it);
        } else {
            ++it;
        }
    }
}

// The rooms are locked one after another, so the totals are not a picture of a single moment: a
// room counted early may have changed before the last one is added.
ServiceStats RoomService::Stats() const {
    Impl& I = *impl_;
    ServiceStats st;
    st.sessions = I.sessions.load();
    std::lock_guard lobby(I.lobbyMu);
    st.rooms = I.rooms.size();
    for (auto& [n, room] : I.rooms) {
        std::lock_guard lock(room->mu);
        st.members += room->members.size();
        st.cacheEntries += room->cache.size();
        st.cacheBytes += room->cacheBytes;
    }
    return st;
}

void RoomService::ShowRemoteRooms(const std::vector<std::pair<std::string, Value>>& entries) {
    Impl& I = *impl_;
    std::lock_guard lock(I.lobbyMu);
    Array changed;
    std::set<std::string, std::less<>> now;
    for (auto& [name, entry] : entries) {
        if (I.rooms.count(name)) continue;  // ours (the directory lags behind)
        now.insert(name);
        auto& l = I.listed[name];
        if (l.shown && l.entry == entry) continue;
        l.entry = entry;
        l.shown = true;
        changed.push_back(entry);
    }
    for (auto it = I.remote.begin(); it != I.remote.end();) {
        if (now.count(*it)) {
            ++it;
            continue;
        }
        if (!I.rooms.count(*it)) {
            static const Table kNone;
            changed.push_back(proto::RecordValue(msg::RoomListEntry{*it, 0, 0, true, false, &kNone}));
            I.listed.erase(*it);
        }
        it = I.remote.erase(it);
    }
    I.remote = std::move(now);
    if (changed.empty()) return;
    for (std::size_t at = 0; at < changed.size(); at += kRoomListChunk) {
        Array part(
            changed.begin() + static_cast<std::ptrdiff_t>(at),
            changed.begin() + static_cast<std::ptrdiff_t>(std::min(changed.size(), at + kRoomListChunk)));
        auto out = proto::Pack(msg::RoomList{&part});
        for (auto& [sp, ep] : I.lobbyMembers) ep->Deliver(out);
    }
}

std::vector<std::pair<int, uint64_t>> RoomService::Refusals() const {
    std::vector<std::pair<int, uint64_t>> out;
    for (int i = 0; i < Impl::kCodes; ++i)
        if (auto n = impl_->refusals[static_cast<std::size_t>(i)].load(std::memory_order_relaxed))
            out.emplace_back(i, n);
    return out;
}

}  // namespace net::room
