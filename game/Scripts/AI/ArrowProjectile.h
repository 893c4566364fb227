#pragma once
// ArrowProjectile: an orc's arrow, a networked object with a trigger collider.
//
// The master's copy is aimed by Initialize (target point and damage) and removed after `lifetime`
// seconds of game time. Every copy flies straight along its own forward direction at `speed` (copies on
// other peers keep the direction they were created with). Only the master's copy reacts to what it
// touches, and only to colliders tagged "Player": it hurts that player ("TakeDamage" to all, buffered)
// when the collider carries the player's networked object, and is removed everywhere. Trees, the ground
// and creatures are flown through.
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Routine.h>

namespace net {
class NetworkedObject;
}

class ArrowProjectile : public ew::Component {
  public:
    // ---- fields, in declaration order ---------------------------------------------------------------
    float speed = 20;
    float lifetime = 5;
    int damage = 0;
    ew::Vector3 target = ew::Vector3::zero();

    // On the master's copy, right after it was created.
    void Initialize(ew::Vector3 targetPos, int dmg);
    bool IsInitialized() const { return initialized_; }

    // ---- engine hooks -------------------------------------------------------------------------------
    void Update() override;
    void OnTriggerEnter(ew::Collider* other) override;

  private:
    net::NetworkedObject* View() const;
    void Remove();
    ew::Routine RemoveAfterLifetime();

    bool initialized_ = false;
    float age_ = 0;  // seconds of game time since this copy was created
    bool removed_ = false;
};
