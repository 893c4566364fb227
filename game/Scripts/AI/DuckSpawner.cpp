#include "AI/DuckSpawner.h"

#include <algorithm>

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/DuckAI.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerMovement.h"

namespace {
constexpr const char* kPlayerEnter = "RPC_PlayerEnter";
constexpr const char* kPlayerExit = "RPC_PlayerExit";
constexpr const char* kSetGroupActive = "RPC_SetGroupActiveFiltered";
}  // namespace

net::NetworkedObject* DuckSpawner::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool DuckSpawner::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

bool DuckSpawner::LevelReached() const {
    return _Fireplace && _Fireplace->_Level >= _FireplaceLevel;
}

void DuckSpawner::Awake() {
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
}

void DuckSpawner::Start() {
    if (sphereCollider) sphereCollider->radius = deactivateRadius;
}

// ---- presence --------------------------------------------------------------------------------------

void DuckSpawner::OnTriggerEnter(ew::Collider* other) {
    Report(other, kPlayerEnter);
}

void DuckSpawner::OnTriggerExit(ew::Collider* other) {
    Report(other, kPlayerExit);
}

void DuckSpawner::Report(ew::Collider* other, const char* rpc) {
    if (!other || !LevelReached()) return;
    auto* player = other->gameObject()->GetComponentInParent<PlayerMovement>();
    if (!player) return;
    auto* playerView = player->GetComponentInParent<net::NetworkedObject>();
    if (!playerView || playerView->viewId() == 0 || !playerView->IsMine()) return;
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    view->Rpc(rpc, net::Target::ToMaster, net::Network::Of(world()).LocalActor());
}

void DuckSpawner::PlayerEnter(int actor) {
    if (!IsMaster()) return;
    bool added = playersInside.insert(actor).second;
    if (!added || playersInside.size() != 1) return;
    StopRoutine(proximityCheckCo);
    ActivateOrSpawn();
}

void DuckSpawner::PlayerExit(int actor) {
    if (!IsMaster()) return;
    if (playersInside.erase(actor) == 0 || !playersInside.empty()) return;
    StopRoutine(proximityCheckCo);
    proximityCheckCo = StartRoutine(ProximityCheck());
}

// ---- the group -------------------------------------------------------------------------------------

void DuckSpawner::DropVanished() {
    auto& network = net::Network::Of(world());
    std::erase_if(orcViewIds, [&](int id) { return network.Find(id) == nullptr; });
}

namespace {
net::Array IdArray(const std::vector<int>& ids) {
    net::Array a;
    a.reserve(ids.size());
    for (int id : ids) a.emplace_back(static_cast<int32_t>(id));
    return a;
}
}  // namespace

void DuckSpawner::ActivateOrSpawn() {
    DropVanished();
    if (!orcViewIds.empty()) {
        if (auto* view = View())
            view->Rpc(kSetGroupActive, net::Target::ToAll, IdArray(orcViewIds), true, false);
    } else if (!IsRespawnPending()) {
        SpawnGroup();
    }
}

void DuckSpawner::SpawnGroup() {
    if (!IsMaster()) return;
    auto& network = net::Network::Of(world());
    for (const Spawn& spawn : spawns) {
        if (!spawn.point || spawn.templateName.empty()) continue;
        ew::SceneObject* duck = network.Instantiate(spawn.templateName, spawn.point->position(),
                                                    spawn.point->rotation(), net::Scope::Room);
        if (!duck) continue;
        duck->transform().SetParent(&transform(), true);
        auto* duckView = duck->GetComponent<net::NetworkedObject>();
        if (duckView && duckView->viewId() != 0) orcViewIds.push_back(duckView->viewId());
    }
    if (auto* view = View()) view->Rpc(kSetGroupActive, net::Target::ToAll, IdArray(orcViewIds), true, false);
}

void DuckSpawner::SetGroupActiveFiltered(const net::Array& ids, bool active, bool onlyIfIdle) {
    auto& network = net::Network::Of(world());
    for (const net::Value& v : ids) {
        if (!net::detail::Arg<int>::Ok(v)) continue;
        net::NetworkedObject* duckView = network.Find(net::detail::Arg<int>::Get(v));
        if (!duckView) continue;
        if (onlyIfIdle) {
            auto* duck = duckView->GetComponent<DuckAI>();
            if (duck && duck->isFleeing) continue;
        }
        duckView->gameObject()->SetActive(active);
    }
}

bool DuckSpawner::AnyPlayerNear() const {
    ew::Vector3 here = transform().position();
    for (PlayerMovement* player : world().FindObjectsOfType<PlayerMovement>())
        if (ew::Vector3::Distance(player->transform().position(), here) <= deactivateRadius) return true;
    return false;
}

ew::Routine DuckSpawner::ProximityCheck() {
    while (AnyPlayerNear()) co_await ew::WaitSeconds(PROXIMITY_INTERVAL);
    HideIdle();
}

void DuckSpawner::HideIdle() {
    DropVanished();
    if (auto* view = View()) view->Rpc(kSetGroupActive, net::Target::ToAll, IdArray(orcViewIds), false, true);
    TryScheduleRespawn();
}

void DuckSpawner::TryScheduleRespawn() {
    DropVanished();
    if (orcViewIds.empty() && !IsRespawnPending()) respawnCo = StartRoutine(RespawnLater());
}

ew::Routine DuckSpawner::RespawnLater() {
    co_await ew::WaitSeconds(world().random.Range(respawnDelayRange.x, respawnDelayRange.y));
    respawnCo = {};
    SpawnGroup();
}
