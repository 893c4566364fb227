/*
 * Keeps a respawn loop running only while the spawner is enabled, in a room and on its master.
 * Start, re-enabling, joining and a master switch lead to TryRunLoopIfMaster, which decides afresh
 * each time. Clearing _IsActive ends this for good, as no method here sets it again.
 */
#include "Enviroment/KeySpawner.h"

#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

namespace {
constexpr const char* kStopped = "Stopped_RPC";
}

net::NetworkedObject* KeySpawner::View() const {
    return GetComponent<net::NetworkedObject>();
}

void KeySpawner::Awake() {
    if (auto* view = View())
        view->RegisterRpc<>(kStopped, net::RpcSender::Anyone, [this] { ApplyStopped(); });
}

void KeySpawner::Start() {
    started_ = true;
    TryRunLoopIfMaster();
}

void KeySpawner::OnEnable() {
    Listen(true);
    // Routines stop while the spawner is inactive; coming back picks the loop up again.
    if (started_) TryRunLoopIfMaster();
}

void KeySpawner::OnDisable() {
    Listen(false);
}

void KeySpawner::OnDestroy() {
    Listen(false);
}

void KeySpawner::Listen(bool on) {
    if (on) {
        if (listening_) return;
        listening_ = &net::Network::Of(world()).client();
        listening_->AddListener(this);
        return;
    }
    if (!listening_) return;
    // The network may have been given a new client since; only the one listened to is told.
    auto* network = world().FindService<net::Network>();
    // The stored pointer is only compared here, not followed, since a replaced client may no
    // longer exist.
    if (network && &network->client() == listening_) listening_->RemoveListener(this);
    listening_ = nullptr;
}

void KeySpawner::OnMasterClientSwitched(const net::Player&) {
    TryRunLoopIfMaster();
}

void KeySpawner::OnJoinedRoom() {
    if (started_) TryRunLoopIfMaster();
}

void KeySpawner::TryRunLoopIfMaster() {
    // Stopping first means repeated calls cannot leave two loops running, and a peer that is no
    // longer master loses its loop.
    StopRoutine(_loop);
    if (!isActiveAndEnabled()) return;
    auto& network = net::Network::Of(world());
    if (!network.InRoom() || !network.IsMasterClient() || !_IsActive) return;
    _loop = StartRoutine(Loop());
}

ew::Routine KeySpawner::Loop() {
    while (_IsActive) {
        // With _checkRate 10, a key that vanishes 3 seconds after a check is replaced about 7
        // seconds later.
        if (!_spawnKey) SpawnLoot();
        co_await ew::WaitSeconds(_checkRate);
    }
}

void KeySpawner::SpawnLoot() {
    if (_spawnKey || _keyTemplate.empty()) return;
    auto& network = net::Network::Of(world());
    if (!network.InRoom() || !network.IsMasterClient()) return;
    _spawnKey = network.Instantiate(_keyTemplate, transform().position(), ew::Quaternion::identity(),
                                    net::Scope::Room);
}

void KeySpawner::Stopped() {
    // Without a room or a view id there is nobody to tell, so the stop is applied locally.
    if (auto* view = View(); view && view->viewId() != 0 && net::Network::Of(world()).InRoom())
        view->Rpc(kStopped, net::Target::ToAll);
    else
        ApplyStopped();
}

void KeySpawner::ApplyStopped() {
    _IsActive = false;
    StopRoutine(_loop);
    auto& network = net::Network::Of(world());
    if (network.InRoom() && network.IsMasterClient()) network.Destroy(gameObject());
}
