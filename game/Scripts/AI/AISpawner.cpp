/*
 * Keeps a table of slots filled with room-scoped creatures. Both routines run on every peer but
 * act only while that peer is master, so a peer promoted later takes over without being told. They
 * meet in SpawnAllowedSlots, the one place where a slot becomes filled: CheckLoop calls it when
 * the fire's level changes, RespawnPass after clearing slots whose view id no longer resolves. The
 * table itself is local memory, so what links a creature to its slot across peers is the
 * instantiation data written at creation.
 */
#include "AI/AISpawner.h"

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureTarget.h"
#include "Enviroment/Fireplace.h"

bool AISpawner::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

int AISpawner::FireLevel() const {
    return fireplace ? fireplace->_Level : 0;
}

void AISpawner::Start() {
    if (!fireplace) fireplace = world().Instance<Fireplace>();
    if (IsMaster()) {
        SpawnAllowedSlots();
        // Recorded after the fill, so that CheckLoop does not take the starting level for a change
        // and fill again.
        _lastFireLevel = FireLevel();
    }
    checkRoutine_ = StartRoutine(CheckLoop());
    respawnRoutine_ = StartRoutine(RespawnMissingLoop());
}

net::NetworkedObject* AISpawner::FindSlotCreature(size_t index) const {
    const SpawnSlot& slot = slots[index];
    for (net::NetworkedObject* view : net::Network::Of(world()).Objects()) {
        if (view->viewId() == 0 || view->templateName() != slot.templateName) continue;
        const net::Array& data = view->instantiationData();
        // The name is compared as well as the index because every spawner numbers its slots from
        // 0. Data of another shape is passed over, not treated as an error.
        if (data.size() < 2 || !data[0].As<std::string>() ||
            *data[0].As<std::string>() != gameObject()->name || !net::detail::Arg<int>::Ok(data[1]) ||
            net::detail::Arg<int>::Get(data[1]) != static_cast<int>(index))
            continue;
        // A creature already dying is not adopted: its slot is filled anew.
        if (auto* c = view->gameObject()->GetComponent<CreatureTarget>(); c && !c->IsAlive()) continue;
        return view;
    }
    return nullptr;
}

void AISpawner::SpawnAllowedSlots() {
    const int level = FireLevel();
    auto& network = net::Network::Of(world());
    for (size_t i = 0; i < slots.size(); ++i) {
        SpawnSlot& slot = slots[i];
        // With levelRequired 2 a slot is skipped at level 1 and filled at level 2. A falling level
        // removes nothing, since filled slots are not looked at again here.
        if (slot.spawned || slot.templateName.empty() || !slot.point || level < slot.levelRequired) continue;
        if (net::NetworkedObject* adopted = FindSlotCreature(i)) {
            slot.spawned = true;
            slot.viewId = adopted->viewId();
            continue;
        }
        ew::SceneObject* o = network.Instantiate(
            slot.templateName, slot.point->position(), slot.point->rotation(), net::Scope::Room,
            net::Array{net::Value(gameObject()->name), net::Value(static_cast<int>(i))});
        auto* view = o ? o->GetComponent<net::NetworkedObject>() : nullptr;
        // A failed creation leaves the slot unfilled, so a later call can try it again.
        if (!view) continue;
        slot.spawned = true;
        slot.viewId = view->viewId();
    }
}

ew::Routine AISpawner::CheckLoop() {
    while (true) {
        // A peer that has not been master still holds -999 here, so its first check as master sees
        // a change and adopts or fills the slots.
        if (IsMaster() && fireplace && fireplace->_Level != _lastFireLevel) {
            _lastFireLevel = fireplace->_Level;
            SpawnAllowedSlots();
        }
        co_await ew::WaitSeconds(CHECK_INTERVAL);
    }
}

void AISpawner::RespawnPass() {
    if (!IsMaster()) return;
    auto& network = net::Network::Of(world());
    bool cleared = false;
    for (SpawnSlot& slot : slots) {
        if (!slot.spawned) continue;
        if (slot.viewId <= 0) {
            slot.spawned = false;
            cleared = true;
        } else if (!network.Find(slot.viewId)) {
            slot.spawned = false;
            slot.viewId = -1;
            cleared = true;
        }
    }
    // The level is tested again during the refill: a cleared slot that needs level 3 stays empty
    // while the fire is at 2.
    if (cleared) SpawnAllowedSlots();
}

ew::Routine AISpawner::RespawnMissingLoop() {
    const float rate = _RespawnRate;  // read once
    while (true) {
        RespawnPass();
        co_await ew::WaitSeconds(rate);
    }
}
