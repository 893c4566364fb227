#pragma once
// Fleshlight: a flashlight ("Old Flashlight" or "Big Flashlight"), held or lying in the world (a networked
// object). Its battery, in seconds of light, is the `ammo` of the item record of its loot component.
//
// Remote calls (on the flashlight's NetworkedObject):
//   "RPC_SetHeldState"(bool held)  owner → all, buffered   carried or lying: physics
//   "RPC_SelLightState"(bool on)   owner → all, buffered   lamp on or off (the lamp update below)
//   "RPC_SetAmmo"(int battery)     owner → all, buffered   sent by the carrying inventory
//
// Lamp update on every copy: off hides the lamp; on with battery left shows it and, unless
// `_LowPower`, starts the battery routine (battery − 1 once per second, starting at once; at 0 the lamp
// goes off and `_LowPower` is set, and the owner broadcasts the lamp off). On with an empty battery runs
// the empty-battery routine once per object and leaves the lamp dark.
#include <string>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/physics/Rigidbody.h>

class Inventory;
class LootableObject;
namespace net {
class NetworkedObject;
}

class Fleshlight : public ew::Component {
  public:
    std::string _Name;
    bool _LowPower = false;
    ew::Ref<ew::SceneObject> _LightGroup;
    ew::Ref<ew::Rigidbody> _Rg;
    bool isHeld = false;
    bool isActive = false;
    ew::Ref<Inventory> _Inventory;  // the carrying player's inventory, on the owner's peer only
    ew::Ref<LootableObject> loot;
    bool startGlith = false;

    // Owner only: broadcast the carried state (buffered) and remember the carrying inventory.
    void SetHeldState(bool held, Inventory* inventory);
    // Owner only: broadcast the lamp state (buffered).
    void SelLightState(bool on);
    // Held: kinematic and not colliding; lying: a normal physical body.
    void UpdatePhysics();
    // The battery in seconds (the loot record's ammo; 0 without loot).
    int Battery() const;

    net::NetworkedObject* View() const;

    void Awake() override;
    void Start() override;

  private:
    void RPC_SetHeldState(bool held);
    void RPC_SelLightState(bool on);
    void RPC_SetAmmo(int value);
    void LampUpdate(bool on);
    void LampOff();
    bool Networked() const;
    // This peer decides for the flashlight (its owner, or the only copy when it is not networked).
    bool IsOwner() const;
    ew::Routine BatteryRoutine();
    ew::Routine EmptyBatteryRoutine();
    ew::RoutineHandle batteryRoutine_;
};
