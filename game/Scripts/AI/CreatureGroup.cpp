/*
 * Turns reports of players entering and leaving into showing, hiding, spawning and refilling a
 * group. Each peer reports its own player; the master collects the actors in playersInside, and
 * the first entry leads to ActivateOrSpawn, the last exit to ProximityCheck, HideIdle and then
 * TryScheduleRespawn. Visibility changes travel as one message that SetGroupActiveFiltered applies
 * on each receiving peer. DropVanished runs before the group is shown, hidden or described to a
 * joiner, so ids of destroyed members do not count as living ones.
 */
#include "AI/CreatureGroup.h"

#include <algorithm>

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureAuthority.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerMovement.h"

namespace {
constexpr const char* kPlayerEnter = "RPC_PlayerEnter";
constexpr const char* kPlayerExit = "RPC_PlayerExit";
constexpr const char* kSetGroupActive = "RPC_SetGroupActiveFiltered";

net::Array IdArray(const std::vector<int>& ids) {
    net::Array a;
    a.reserve(ids.size());
    for (int id : ids) a.emplace_back(static_cast<int32_t>(id));
    return a;
}
}  // namespace

net::NetworkedObject* CreatureGroup::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool CreatureGroup::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

bool CreatureGroup::LevelReached() const {
    // Without a fireplace the level never counts as reached, so no enter or exit is reported.
    return _Fireplace && _Fireplace->_Level >= _FireplaceLevel;
}

void CreatureGroup::Listen(bool on) {
    if (on)
        listening_.Listen(*this, this);
    else
        listening_.Stop(*this, this);
}

void CreatureGroup::Awake() {
    auto* view = View();
    if (!view) return;
    // A peer reports only its own player: an enter or exit naming another actor is dropped, so one peer
    // cannot hold a group open (or hide it) in somebody else's name.
    view->RegisterRpc<int>(kPlayerEnter, net::RpcSender::Anyone, [this, view](int actor) {
        if (actor == view->currentRpc().sender) PlayerEnter(actor);
    });
    view->RegisterRpc<int>(kPlayerExit, net::RpcSender::Anyone, [this, view](int actor) {
        if (actor == view->currentRpc().sender) PlayerExit(actor);
    });
    view->RegisterRpc<net::Array, bool, bool>(kSetGroupActive, net::RpcSender::Master,
                                              [this](const net::Array& ids, bool active, bool onlyIfIdle) {
                                                  SetGroupActiveFiltered(ids, active, onlyIfIdle);
                                              });
    Listen(true);
}

void CreatureGroup::Start() {
    // AnyPlayerNear uses the same number, which keeps the trigger and the distance check in step.
    if (sphereCollider) sphereCollider->radius = deactivateRadius;
}

void CreatureGroup::OnDestroy() {
    // The client was handed a pointer to this component, so it has to be withdrawn before the
    // component is gone.
    Listen(false);
}

// ---- presence --------------------------------------------------------------------------------------

void CreatureGroup::OnTriggerEnter(ew::Collider* other) {
    Report(other, kPlayerEnter);
}

void CreatureGroup::OnTriggerExit(ew::Collider* other) {
    Report(other, kPlayerExit);
}

void CreatureGroup::Report(ew::Collider* other, const char* rpc) {
    if (!other || !LevelReached()) return;
    // The collider may sit on a child of the player's object, so the search goes up through the
    // parents.
    auto* player = other->gameObject()->GetComponentInParent<PlayerMovement>();
    if (!player) return;
    auto* playerView = player->GetComponentInParent<net::NetworkedObject>();
    // Other players' copies also touch this peer's sphere; their own peers report them.
    if (!playerView || playerView->viewId() == 0 || !playerView->IsMine()) return;
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    view->Rpc(rpc, net::Target::ToMaster, net::Network::Of(world()).LocalActor());
}

void CreatureGroup::PlayerEnter(int actor) {
    if (!IsMaster()) return;
    bool added = playersInside.insert(actor).second;
    // Only the step from nobody to one player acts. If actor 3 enters and then 5, the second makes
    // the size 2 and stops here; a repeated enter from 3 is not added at all.
    if (!added || playersInside.size() != 1) return;
    // A check left over from the last exit could otherwise hide the group that is about to be
    // shown.
    StopRoutine(proximityCheckCo);
    ActivateOrSpawn();
}

void CreatureGroup::PlayerExit(int actor) {
    if (!IsMaster()) return;
    // An exit of an actor who is not in the set is ignored, and with 3 and 5 inside, the exit of 3
    // leaves one player and starts nothing.
    if (playersInside.erase(actor) == 0 || !playersInside.empty()) return;
    StopRoutine(proximityCheckCo);
    proximityCheckCo = StartRoutine(ProximityCheck());
}

// ---- the group -------------------------------------------------------------------------------------

void CreatureGroup::DropVanished() {
    auto& network = net::Network::Of(world());
    std::erase_if(orcViewIds, [&](int id) { return network.Find(id) == nullptr; });
}

void CreatureGroup::ActivateOrSpawn() {
    DropVanished();
    if (!orcViewIds.empty()) {
        if (auto* view = View())
            view->Rpc(kSetGroupActive, net::Target::ToAll, IdArray(orcViewIds), true, false);
    } else if (!IsRespawnPending()) {
        // Once a refill is pending, a returning player does not bring it forward; the group comes
        // when the delay is over.
        SpawnGroup();
    }
}

void CreatureGroup::SpawnGroup() {
    // RespawnLater calls this minutes after it was scheduled, when this peer may no longer be
    // master.
    if (!IsMaster()) return;
    auto& network = net::Network::Of(world());
    ew::Transform* parent = MemberParent();
    for (const Spawn& spawn : spawns) {
        if (!spawn.point || spawn.templateName.empty()) continue;
        ew::SceneObject* member = network.Instantiate(spawn.templateName, spawn.point->position(),
                                                      spawn.point->rotation(), net::Scope::Room);
        if (!member) continue;
        if (parent) member->transform().SetParent(parent, true);
        auto* memberView = member->GetComponent<net::NetworkedObject>();
        // Later messages address members by view id, so a member without one cannot be tracked.
        if (memberView && memberView->viewId() != 0) orcViewIds.push_back(memberView->viewId());
    }
    if (auto* view = View()) view->Rpc(kSetGroupActive, net::Target::ToAll, IdArray(orcViewIds), true, false);
}

void CreatureGroup::SetGroupActiveFiltered(const net::Array& ids, bool active, bool onlyIfIdle) {
    auto& network = net::Network::Of(world());
    for (const net::Value& v : ids) {
        if (!net::detail::Arg<int>::Ok(v)) continue;
        net::NetworkedObject* memberView = network.Find(net::detail::Arg<int>::Get(v));
        // An id that does not resolve on this peer is passed over, and the rest of the list still
        // applies.
        if (!memberView) continue;
        if (onlyIfIdle && StaysShown(memberView->gameObject())) continue;
        memberView->gameObject()->SetActive(active);
    }
}

bool CreatureGroup::AnyPlayerNear() const {
    ew::Vector3 here = transform().position();
    // Looks at every player in the world, not at playersInside, so a player whose enter was never
    // recorded still keeps the group shown. With radius 40, a distance of exactly 40 counts as
    // near.
    for (PlayerMovement* player : world().FindObjectsOfType<PlayerMovement>())
        if (ew::Vector3::Distance(player->transform().position(), here) <= deactivateRadius) return true;
    return false;
}

// The test comes before the wait, so an area that is already empty is hidden without a 2 second
// delay.
ew::Routine CreatureGroup::ProximityCheck() {
    while (AnyPlayerNear()) co_await ew::WaitSeconds(PROXIMITY_INTERVAL);
    HideIdle();
}

void CreatureGroup::HideIdle() {
    DropVanished();
    if (auto* view = View()) {
        // Works on a copy: a busy member is left out of this hide but is still alive, and losing
        // its id from orcViewIds would make the group look smaller than it is.
        std::vector<int> hidden = orcViewIds;
        if (MasterPicksHidden()) {
            auto& network = net::Network::Of(world());
            std::erase_if(hidden, [&](int id) {
                net::NetworkedObject* member = network.Find(id);
                return member && StaysShown(member->gameObject());
            });
        }
        view->Rpc(kSetGroupActive, net::Target::ToAll, IdArray(hidden), false, true);
    }
    // Runs after the area has emptied, so the refill delay counts from then and not from the last
    // death.
    TryScheduleRespawn();
}

void CreatureGroup::TryScheduleRespawn() {
    DropVanished();
    // The pending test keeps a second hide during the delay from scheduling a second refill.
    if (orcViewIds.empty() && !IsRespawnPending()) respawnCo = StartRoutine(RespawnLater());
}

ew::Routine CreatureGroup::RespawnLater() {
    co_await ew::WaitSeconds(world().random.Range(respawnDelayRange.x, respawnDelayRange.y));
    // This routine is still running while it spawns, so the handle is cleared first; otherwise the
    // refill would go on counting as pending during SpawnGroup.
    respawnCo = {};
    SpawnGroup();
}

// ---- players who join later ------------------------------------------------------------------------

void CreatureGroup::OnPlayerEnteredRoom(const net::Player& player) {
    if (!IsMaster()) return;
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    // The loop below uses each member without a null test, which holds only because unresolved ids
    // are removed here first.
    DropVanished();
    auto& network = net::Network::Of(world());
    // One message carries one active flag, so the ids are split in two: of 11, 12 and 13 with 12
    // hidden, the joiner gets {12} to hide and {11, 13} to show.
    std::vector<int> shown, hidden;
    for (int id : orcViewIds) {
        net::NetworkedObject* member = network.Find(id);
        (member->gameObject()->activeSelf() ? shown : hidden).push_back(id);
    }
    // The joiner's copies follow the master's: no idle filter, the master's copy has decided already.
    if (!hidden.empty()) view->RpcToPlayer(kSetGroupActive, player.actor, IdArray(hidden), false, false);
    if (!shown.empty()) view->RpcToPlayer(kSetGroupActive, player.actor, IdArray(shown), true, false);
}
