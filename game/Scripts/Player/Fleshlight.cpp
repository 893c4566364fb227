/*
 * Keeps a flashlight's lamp, battery and physics in step across its copies. SetHeldState and
 * SelLightState act for the owner alone and either broadcast or, without a network id, call the
 * matching handler directly, so both routes end in the same code. The handlers lead to
 * UpdatePhysics and LampUpdate, and LampUpdate starts the routine that drains the loot record's
 * ammo. That routine and the lamp share isActive and _LowPower. On the owner's copy each drain
 * step also reports to the inventory that SetHeldState stored.
 */
#include "Player/Fleshlight.h"

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "Player/Inventory.h"

namespace {

constexpr float FLICKER_SECONDS = 0.3f;
constexpr int FLICKER_COUNT = 3;

}  // namespace

net::NetworkedObject* Fleshlight::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Fleshlight::Awake() {
    if (!_Rg) _Rg = GetComponent<ew::Rigidbody>();
    if (!loot) loot = GetComponent<LootableObject>();
    if (_LightGroup) _LightGroup->SetActive(false);
    auto* view = View();
    if (!view) return;
    view->RegisterRpc<bool>("RPC_SetHeldState", net::RpcSender::Owner,
                            [this](bool h) { RPC_SetHeldState(h); });
    view->RegisterRpc<bool>("RPC_SelLightState", net::RpcSender::Owner,
                            [this](bool on) { RPC_SelLightState(on); });
    // Sent by the inventory that carries (or dropped) the flashlight: it created the object, so owns it.
    view->RegisterRpc<int>("RPC_SetAmmo", net::RpcSender::Owner, [this](int v) { RPC_SetAmmo(v); });
}

void Fleshlight::Start() {
    UpdatePhysics();
}

int Fleshlight::Battery() const {
    return loot ? loot->itemData.ammo : 0;
}

bool Fleshlight::Networked() const {
    auto* view = View();
    return view && view->viewId() != 0;
}

bool Fleshlight::IsOwner() const {
    auto* view = View();
    return !view || view->viewId() == 0 || view->IsMine();
}

void Fleshlight::SetHeldState(bool held, Inventory* inventory) {
    if (!IsOwner()) return;
    _Inventory = inventory;
    if (Networked())
        View()->Rpc("RPC_SetHeldState", net::Target::ToAllBuffered, held);
    else
        RPC_SetHeldState(held);
}

void Fleshlight::SelLightState(bool on) {
    if (!IsOwner()) return;
    if (Networked())
        View()->Rpc("RPC_SelLightState", net::Target::ToAllBuffered, on);
    else
        RPC_SelLightState(on);
}

void Fleshlight::RPC_SetHeldState(bool held) {
    isHeld = held;
    UpdatePhysics();
}

void Fleshlight::UpdatePhysics() {
    if (_Rg) {
        _Rg->isKinematic = isHeld;
        if (isHeld) {
            _Rg->velocity = ew::Vector3::zero();
            _Rg->angularVelocity = ew::Vector3::zero();
        }
    }
    for (ew::Collider* c : gameObject()->GetComponentsInChildren<ew::Collider>(true)) c->SetEnabled(!isHeld);
}

void Fleshlight::RPC_SetAmmo(int value) {
    if (loot) loot->itemData.ammo = value;
    // Worked out afresh from each value, so a positive charge clears the flag and the next "on"
    // may start draining again.
    _LowPower = value <= 0;
    if (_LowPower) LampOff();
}

void Fleshlight::RPC_SelLightState(bool on) {
    LampUpdate(on);
}

void Fleshlight::LampOff() {
    // The battery routine sees the lamp off when it next wakes and ends there; a lamp switched off and on
    // again before that (holstering and taking in hand in one go) keeps counting on the same routine.
    isActive = false;
    if (_LightGroup) _LightGroup->SetActive(false);
}

void Fleshlight::LampUpdate(bool on) {
    if (!on) {
        LampOff();
        return;
    }
    isActive = true;
    if (Battery() > 0) {
        if (_LightGroup) _LightGroup->SetActive(true);
        // One drain at a time: a repeated "on" keeps the running count.
        if (!_LowPower && !batteryRoutine_.running()) batteryRoutine_ = StartRoutine(BatteryRoutine());
    } else {
        if (_LightGroup) _LightGroup->SetActive(false);
        if (!startGlith) StartRoutine(EmptyBatteryRoutine());
    }
}

ew::Routine Fleshlight::BatteryRoutine() {
    while (isActive) {
        // The first unit goes before any wait: a charge of 3 reads 2 at once, 1 after one second
        // and 0 after two, when the lamp goes dark.
        int battery = Battery() - 1;
        if (loot) loot->itemData.ammo = battery;
        if (battery <= 0) {
            if (loot) loot->itemData.ammo = 0;
            isActive = false;
            _LowPower = true;
            if (_LightGroup) _LightGroup->SetActive(false);
        }
        // Reported after the record is written, because the inventory reads the charge back
        // through Battery().
        if (IsOwner() && _Inventory) _Inventory->FleshlightBattery(this);
        if (battery <= 0) {
            // Each copy counts for itself, so this broadcast also darkens a copy whose own count
            // runs behind the owner's.
            if (IsOwner()) SelLightState(false);
            co_return;
        }
        co_await ew::WaitSeconds(1);
    }
}

ew::Routine Fleshlight::EmptyBatteryRoutine() {
    // Set before the first SelLightState(true): that call leads back into LampUpdate with the
    // battery still empty, which would otherwise start this routine again.
    startGlith = true;
    for (int i = 0; i < FLICKER_COUNT; ++i) {
        SelLightState(true);
        co_await ew::WaitSeconds(FLICKER_SECONDS);
        SelLightState(false);
        co_await ew::WaitSeconds(FLICKER_SECONDS);
    }
    _LowPower = true;
    SelLightState(false);
    StopRoutine(batteryRoutine_);
}
