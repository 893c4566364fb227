/*
 * Ties the moose's nights to the clock. Start subscribes to both events on each peer, and OnNight
 * and OnDay return early anywhere but on the master. A night passes through RPC_SpawnNight, which
 * activates, configures and starts the moose in that order; a day goes straight to Despawn.
 */
#include "AI/MooseManager.h"

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureAuthority.h"
#include "AI/MooseAI.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"

namespace {
constexpr const char* kSpawnNight = "RPC_SpawnNight";
}

net::NetworkedObject* MooseManager::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool MooseManager::IsMaster() const {
    return CreatureAuthority::IsMaster(View());
}

void MooseManager::Awake() {
    if (auto* view = View())
        view->RegisterRpc(kSpawnNight, net::RpcSender::Master, this, &MooseManager::RPC_SpawnNight);
}

void MooseManager::Start() {
    if (DayNightCycle* clock = world().Instance<DayNightCycle>()) {
        clock->OnNightStarted.Add([this] { OnNight(); }, this);
        clock->OnDayStarted.Add([this] { OnDay(); }, this);
        subscribed_ = true;
    }
    if (moose && campFire) moose->Configure(campFire.get(), firstNight);
}

void MooseManager::OnDestroy() {
    if (!subscribed_) return;
    if (DayNightCycle* clock = world().Instance<DayNightCycle>()) {
        clock->OnNightStarted.RemoveAll(this);
        clock->OnDayStarted.RemoveAll(this);
    }
}

void MooseManager::OnNight() {
    if (!IsMaster()) return;
    // Read before it is cleared, so the first call sends true and later ones send false.
    const bool passive = firstNight;
    firstNight = false;
    if (auto* view = View()) view->Rpc(kSpawnNight, net::Target::ToMaster, passive);
}

void MooseManager::OnDay() {
    if (!IsMaster() || !moose) return;
    moose->Despawn();
}

void MooseManager::RPC_SpawnNight(bool passive) {
    if (!IsMaster() || !moose || !campFire) return;
    // SpawnForNight starts nothing on an inactive object, and Configure has to set the passive
    // flag before the night's routine reads it.
    moose->gameObject()->SetActive(true);
    moose->Configure(campFire.get(), passive);
    moose->SpawnForNight();
}
