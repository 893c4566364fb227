/*
 * Turns ad marks kept in player properties into decisions about who should be room master. The
 * marks builders only return property sets for the caller to publish; the checks read them back
 * from each player, so peers judge one another from shared state. The routines repeat those checks
 * after each wait and send role changes through the client, which must outlive them.
 */
#include "Managers/RoomManagerHandoff.h"

#include <string>

#include <engine/Log.h>
#include <engine/World.h>

namespace handoff {

namespace {

template <class T>
bool Prop(const net::Properties* table, const std::string& key, T& out) {
    // Resetting first means a missing key reads as zero or false, which the callers that ignore
    // the result rely on.
    out = T{};
    return table && net::TryGet(*table, key, out);
}

}  // namespace

bool PlayerInAd(const net::Player* p) {
    bool inAd = false;
    return p && Prop(&p->props, kInAd, inAd) && inAd;
}

bool PlayerInAdBlocking(const net::Player* p) {
    if (!PlayerInAd(p)) return false;
    int inAdAt = 0, rwdAt = 0;
    Prop(&p->props, kInAdAt, inAdAt);
    Prop(&p->props, kRewardAt, rwdAt);
    // A reward left from an earlier ad does not count: start 5000 with reward 4000 blocks, reward
    // 5200 does not. An ad without a start time blocks too.
    return inAdAt <= 0 || rwdAt < inAdAt;
}

int Now(const net::Client& c, const ew::World& world) {
    if (c.OfflineMode()) return static_cast<int>(world.time.realtimeSinceStartup * 1000.0);
    return c.ServerTimestamp();
}

net::Properties InAdMarks(bool on, int now) {
    net::Properties changes;
    changes[kInAd] = on;
    // The reward time stays as it was; the next start time outdates it.
    changes[kInAdAt] = on ? now : 0;
    return changes;
}

net::Properties RewardMarks(int now) {
    net::Properties changes;
    changes[kInAd] = false;
    changes[kRewardAt] = now;
    return changes;
}

bool PromptAllowed(const net::Client& c) {
    if (!c.InRoom() || c.OfflineMode() || c.PlayerList().size() < 2) return false;
    for (const auto& p : c.PlayerList())
        if (PlayerInAd(&p)) return false;
    return true;
}

const net::Player* NextMasterCandidate(const net::Client& c) {
    const net::RoomState* room = c.CurrentRoom();
    if (!room) return nullptr;
    int master = room->masterActor;
    auto pick = [&](bool skipBlocking) -> const net::Player* {
        const net::Player* best = nullptr;
        for (const auto& p : c.PlayerList()) {
            if (p.actor <= 0 || p.inactive || p.actor == master) continue;
            if (skipBlocking && PlayerInAdBlocking(&p)) continue;
            if (!best || p.actor < best->actor) best = &p;
        }
        return best;
    };
    // With master 1, actor 2 in a blocking ad and actor 3 free, the first pass picks 3. If 3 is
    // blocked too, the second pass settles for 2.
    if (const net::Player* p = pick(true)) return p;
    return pick(false);
}

bool TryHandoff(net::Client& c) {
    if (!c.InRoom() || !c.IsMasterClient()) return false;
    const net::Player* candidate = NextMasterCandidate(c);
    if (!candidate) {
        ew::Log::Info("[RM] No candidate to handoff.");
        return false;
    }
    int actor = candidate->actor;
    bool sent = c.SetMasterClient(actor);
    ew::Log::Info("[RM] TryHandoffMaster: candidate=" + std::to_string(actor) +
                  " sent=" + (sent ? "True" : "False"));
    return sent;
}

bool MasterAway(const net::Client& c) {
    const net::Player* master = c.MasterClient();
    return !master || master->inactive || PlayerInAdBlocking(master);
}

bool AdViewer(const net::Client& c, int& viewer) {
    const net::RoomState* room = c.CurrentRoom();
    return Prop(room ? &room->props : nullptr, kAdViewer, viewer);
}

void ClearAdViewer(net::Client& c) {
    net::Properties changes;
    changes[kAdViewer] = nullptr;
    c.SetRoomProperties(changes);
}

ew::Routine HandoffWhileInAd(net::Client& c, float timeout) {
    float t = 0;
    // The handoff comes last so it is sent only while the other conditions hold; a failed send
    // ends the loop. Only the waits count towards the timeout.
    while (t < timeout && c.IsMasterClient() && PlayerInAdBlocking(c.LocalPlayer()) && TryHandoff(c)) {
        co_await ew::WaitRealtime(kHandoffRetry);
        t += kHandoffRetry;
    }
}

ew::Routine Guard(net::Client& c) {
    // Never ends by itself, so its owner must stop it.
    while (true) {
        if (c.InRoom() && c.IsMasterClient() && MasterAway(c)) TryHandoff(c);
        co_await ew::WaitRealtime(1);
    }
}

ew::Routine TakeOverFromAway(net::Client& c, ew::World& world, float maxTime) {
    const double start = world.time.realtimeSinceStartup;
    while (true) {
        if (world.time.realtimeSinceStartup - start >= maxTime || !c.InRoom() || c.IsMasterClient())
            co_return;
        if (MasterAway(c)) {
            const net::Player* candidate = NextMasterCandidate(c);
            // Only the peer that finds itself the candidate claims the role, which keeps several
            // waiting joiners from competing. A refused request is retried after the wait.
            if (candidate && candidate->actor == c.LocalActor() && c.SetMasterClient(c.LocalActor()))
                co_return;
        }
        co_await ew::WaitRealtime(kTakeOverRetry);
    }
}

}  // namespace handoff
