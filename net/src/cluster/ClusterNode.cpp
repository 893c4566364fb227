/*
 * Joins a room service to a shared directory, so that several nodes can show each other's rooms
 * and send users to one another. Hook installs callbacks in the service's configuration; Start
 * connects and launches a thread that publishes this node's load and rooms and copies those of the
 * others into local maps. Lobby changes and closed rooms are noted under mu_ and wake that thread,
 * while claims and tokens go to the directory at once through a second Directory object guarded by
 * claimsMu. Where both locks are held, claimsMu comes first. Stop joins the thread, then withdraws
 * the node's entries.
 */
#include "cluster/ClusterNode.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <chrono>

#include "../NetLog.h"
#include "../Protocol.h"

namespace net::cluster {

namespace {
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Host name, a dash and 12 hex digits from six random bytes, so that several nodes on one host, or
// a restarted one, get different ids.
std::string NewId() {
    unsigned char raw[6];
    RAND_bytes(raw, sizeof raw);
    static const char* hex = "0123456789abcdef";
    // The rest of the array is zero and gethostname is given one byte less, so a name that was cut
    // off is still terminated.
    char host[64] = "node";
    ::gethostname(host, sizeof host - 1);
    std::string id = std::string(host) + "-";
    for (unsigned char c : raw) {
        // High half first: the byte 0x3f becomes "3f".
        id += hex[c >> 4];
        id += hex[c & 15];
    }
    return id;
}
}  // namespace

// Turns the options into a Redis endpoint. endpoint is written only when every test passes, and
// both pointers may be null.
bool ClusterNode::Check(const ClusterOptions& o, RedisEndpoint* endpoint, std::string* error) {
    RedisEndpoint ep;
    if (!ParseRedisUrl(o.directory, ep, error)) return false;
    // A password given as an option wins over the one in the URL.
    if (!o.password.empty()) ep.password = o.password;
    // Naming a CA or a client certificate switches TLS on even if the URL did not ask for it.
    if (!o.caFile.empty() || !o.certFile.empty()) ep.tls.enabled = true;
    ep.tls.caFile = o.caFile;
    ep.tls.certFile = o.certFile;
    ep.tls.keyFile = o.keyFile;
    ep.tls.verify = o.tlsVerify;
    if (o.certFile.empty() != o.keyFile.empty()) {
        if (error) *error = "the directory's client certificate needs both a certificate and a key";
        return false;
    }
    if (o.advertise.rfind("ws://", 0) != 0 && o.advertise.rfind("wss://", 0) != 0) {
        if (error)
            *error = "--advertise must be ws://HOST:PORT or wss://HOST:PORT (how clients reach this node)";
        return false;
    }
    if (endpoint) *endpoint = ep;
    return true;
}

ClusterNode::ClusterNode(ClusterOptions options) : opt_(std::move(options)), id_(NewId()) {
    Check(opt_, &endpoint_, nullptr);
}

ClusterNode::~ClusterNode() {
    Stop();
}

// The callbacks capture this, so the node must outlive the service's use of them. Those for lobby
// entries and closed rooms just take a note and wake the thread; the other three may wait for the
// directory.
void ClusterNode::Hook(room::ServiceConfig& config) {
    config.onLobbyEntry = [this](const std::string& name, const Value& entry) {
        std::lock_guard lock(mu_);
        // One slot per name: several changes before the next pass leave only the latest entry to
        // publish.
        changed_[name] = entry;
        cv_.notify_one();
    };
    config.claimName = [this](const std::string& name) { return Claim(name); };
    config.redirect = [this](const std::string& user, const std::string& room, bool create) {
        return Redirect(user, room, create);
    };
    config.redeemRedirect = [this](const std::string& user, const std::string& room,
                                   const std::string& token) { return Redeem(user, room, token); };
    config.onRoomClosed = [this](const std::string& name) {
        std::lock_guard lock(mu_);
        closed_.insert(name);
        cv_.notify_one();
    };
}

// Grants the name only when the directory accepts the claim, and before Start grants none. A
// refusal without a known holder is logged as a directory problem; a name simply taken is not.
bool ClusterNode::Claim(const std::string& name) {
    std::lock_guard lock(claimsMu);
    if (!claims_) return false;
    // The directory out of reach: no name can be known unique, so none is given out.
    if (!claims_->ClaimName(name, id_, opt_.claimTtlSeconds)) {
        if (!claims_->ClaimHolder(name))
            NetWarning("[cluster] cannot claim room name (directory: " + claims_->lastError() + ")");
        return false;
    }
    std::lock_guard held(mu_);
    held_.insert(name);
    // A room of this name may have closed just before. Its pending removal must go, or the next
    // pass would release the new claim.
    closed_.erase(name);
    return true;
}

// Returns where to send the user, with a token, or nullopt to let this node handle the request.
// mu_ is not held during directory calls, since the lobby callbacks need it too.
std::optional<room::ServiceConfig::Redirect> ClusterNode::Redirect(const std::string& user,
                                                                   const std::string& room, bool create) {
    std::string target, address;
    {
        std::lock_guard lock(mu_);
        if (create) {
            const NodeInfo* best = nullptr;
            for (auto& [id, n] : live_)
                if (!best || n.Load() < best->Load()) best = &n;
            // Moves a new room only for a clear gain. With a margin of 10 and an own load of 50, a
            // node at 39 gets it, while one at 40 does not.
            if (!best || best->Load() + opt_.createMargin >= ownLoad_) return std::nullopt;
            target = best->id;
            address = best->address;
        } else if (auto it = roomNode_.find(room); it != roomNode_.end()) {
            target = it->second;
        }
    }
    std::lock_guard lock(claimsMu);
    if (!claims_) return std::nullopt;
    // A room made since the thread last read the directory: asked for by its name.
    if (!create && target.empty()) {
        auto holder = claims_->RoomNode(room);
        if (!holder || *holder == id_) return std::nullopt;
        target = *holder;
    }
    if (!create) {
        std::lock_guard view(mu_);
        auto n = live_.find(target);
        // A node that the last Step did not see alive gets no users, even if the directory still
        // names it for the room.
        if (n == live_.end()) return std::nullopt;
        address = n->second.address;
    }
    // The token is issued for this user, room and target; Redeem on the receiving node presents
    // the same three, with its own id as the target.
    auto token = claims_->IssueToken({user, room, target}, opt_.tokenTtlSeconds);
    if (!token) return std::nullopt;
    NetInfo("[cluster] " + std::string(create ? "create" : "join") + " of a room sent to node " + target +
            " (" + address + ")");
    return room::ServiceConfig::Redirect{address, *token};
}

bool ClusterNode::Redeem(const std::string& user, const std::string& room, const std::string& token) {
    std::lock_guard lock(claimsMu);
    if (!claims_) return false;
    const bool ok = claims_->RedeemToken(token, {user, room, id_});
    if (!ok) NetWarning("[cluster] redirect token refused (user " + user + ")");
    return ok;
}

bool ClusterNode::Start(room::RoomService& service, std::function<NodeFigures()> figures,
                        std::string* error) {
    service_ = &service;
    figures_ = std::move(figures);
    // Two objects, so that a claim or redirect asked for by the service does not wait behind the
    // thread's longer passes. dir_ belongs to the thread, claims_ to the callbacks.
    dir_ = std::make_unique<Directory>(endpoint_, opt_.prefix);
    claims_ = std::make_unique<Directory>(endpoint_, opt_.prefix);
    std::string why;
    if (!dir_->Connect(&why) || !claims_->Connect(&why)) {
        if (error) *error = "cannot reach the directory: " + why;
        return false;
    }
    NetInfo("[cluster] node " + id_ + " joins the directory at " + endpoint_.host + ":" +
            std::to_string(endpoint_.port) + " as " + opt_.advertise);
    // The first pass runs on the caller's thread, before the other one exists, so the node is
    // announced and the remote rooms are known when Start returns.
    Step();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void ClusterNode::Stop() {
    {
        std::lock_guard lock(mu_);
        // Without a running thread there is nothing to stop; this also makes a second call, such
        // as the destructor's, harmless.
        if (stop_ || !thread_.joinable()) return;
        stop_ = true;
    }
    cv_.notify_all();
    // After the join dir_ has no other user, so the entries can be withdrawn from this thread.
    thread_.join();
    // Leave at once rather than by expiry.
    for (auto& [name, e] : published_) dir_->RemoveRoom(name, id_);
    for (auto& name : held_) dir_->ReleaseClaim(name, id_);
    dir_->RemoveNode(id_);
    NetInfo("[cluster] node " + id_ + " left the directory");
}

void ClusterNode::Run() {
    using std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::duration<double>(opt_.intervalSeconds));
    auto next = steady_clock::now() + interval;
    std::unique_lock lock(mu_);
    while (!stop_) {
        // A change of a local room goes to the directory at once (then at most every 20 ms, so that a
        // burst goes in one round trip); everything else, the other nodes' rooms included, every interval.
        cv_.wait_until(lock, next, [this] { return stop_ || !changed_.empty() || !closed_.empty(); });
        if (stop_) break;
        // Decided by the clock, not by what caused the wake-up, so a steady stream of changes
        // cannot hold back the full pass.
        const bool full = steady_clock::now() >= next;
        // Step and PublishLocal lock mu_ themselves, and callbacks must not wait for the
        // directory.
        lock.unlock();
        if (full) {
            Step();
            // Counted from the end of the pass: a slow directory delays the next one instead of
            // causing a run of passes to catch up.
            next = steady_clock::now() + interval;
        } else {
            PublishLocal();
        }
        lock.lock();
        // Waits for stop_ alone, so changes made meanwhile gather for the next pass.
        if (!full) cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
    }
}

void ClusterNode::PublishLocal() {
    std::map<std::string, Value> changed;
    std::set<std::string> closed, held;
    {
        std::lock_guard lock(mu_);
        // Swapping empties the shared sets in a moment and leaves the directory calls outside the
        // lock.
        changed.swap(changed_);
        closed.swap(closed_);
        // Done before held_ is copied, so that claims released below are not refreshed at the end.
        for (auto& n : closed) held_.erase(n);
        held = held_;
    }
    // What changed at once, everything again well before it would expire; all in one round trip. A
    // hidden room goes in too, marked and without its properties, so that a join by its name through
    // another node finds it; no lobby lists it. An entry kept here that could not be written goes in
    // with the next renewal.
    std::vector<RoomEntry> publish;
    for (auto& [name, entry] : changed) {
        // A removed room's entry keeps its name and counts and drops what it showed.
        proto::msg::RoomListEntry rec;
        const bool removed = proto::ReadRecord(entry, rec) && rec.removed;
        RoomEntry e{name, id_, entry, removed};
        if (removed && rec.props) {
            static const Table kShowsNothing;
            // rec keeps just a pointer, so the empty table is static.
            rec.props = &kShowsNothing;
            e.entry = proto::RecordValue(rec);
        }
        published_[name] = e;
        publish.push_back(std::move(e));
    }
    const double now = Seconds();
    // With a time to live of 15 s everything is renewed every 5 s or so, which leaves room for a
    // missed renewal or two.
    const bool renew = now - lastRenew_ >= opt_.ttlSeconds / 3;
    if (renew) {
        lastRenew_ = now;
        for (auto& [name, e] : published_)
            if (!changed.count(name)) publish.push_back(e);
    }
    dir_->PublishRooms(publish, opt_.ttlSeconds);
    // After publishing, because a room that changed and closed within one pass was written just
    // above and must not stay behind.
    for (auto& name : closed) {
        published_.erase(name);
        dir_->RemoveRoom(name, id_);
        dir_->ReleaseClaim(name, id_);
    }
    if (renew) dir_->RefreshClaims({held.begin(), held.end()}, id_, opt_.claimTtlSeconds);
}

// One full pass. If the heartbeat fails it ends early: noted changes stay pending, and the
// previous view of the other nodes is kept.
void ClusterNode::Step() {
    // This node and its load.
    const auto st = service_->Stats();
    const auto fig = figures_ ? figures_() : NodeFigures{};
    NodeInfo me{id_,
                opt_.advertise,
                static_cast<int64_t>(st.rooms),
                static_cast<int64_t>(st.members),
                fig.connections,
                fig.messagesPerSecond};
    if (!dir_->Heartbeat(me, opt_.ttlSeconds)) {
        NetWarning("[cluster] directory out of reach: " + dir_->lastError());
        return;
    }
    PublishLocal();
    // The other nodes: joins and leaves for the log, their rooms for the local lobby.
    std::map<std::string, std::string> nodes;
    std::map<std::string, NodeInfo> live;
    for (auto& n : dir_->Nodes()) {
        nodes[n.id] = n.address;
        // nodes includes this node while live leaves it out, so Redirect cannot choose this node
        // as a target.
        if (n.id != id_) live[n.id] = n;
    }
    for (auto& [id, address] : nodes)
        if (!nodes_.count(id) && id != id_) NetInfo("[cluster] node " + id + " joined (" + address + ")");
    for (auto& [id, address] : nodes_)
        if (!nodes.count(id) && id != id_) NetInfo("[cluster] node " + id + " left (" + address + ")");
    nodes_ = std::move(nodes);
    std::vector<std::pair<std::string, Value>> remote;
    std::map<std::string, std::string> roomNode;
    for (auto& r : dir_->Rooms())
        if (r.node != id_ && nodes_.count(r.node)) {
            roomNode[r.name] = r.node;
            // A hidden room stays out of the lobby but is in roomNode, where a join by name finds
            // it.
            if (!r.hidden) remote.emplace_back(r.name, std::move(r.entry));
        }
    {
        // The three are replaced together, so Redirect compares loads from the same pass.
        std::lock_guard lock(mu_);
        live_ = std::move(live);
        roomNode_ = std::move(roomNode);
        ownLoad_ = me.Load();
    }
    service_->ShowRemoteRooms(remote);
}

}  // namespace net::cluster
