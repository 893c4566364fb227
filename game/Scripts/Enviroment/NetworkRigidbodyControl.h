#pragma once
// NetworkRigidbodyControl: the network switch that freezes a loot object's physics ("SetKinematic",
// buffered, so players who join later see the same frozen object): sent by a woodpile that stacks a
// log, by a seed spawner that places a berry and by the inventory when a spear is taken in hand.
#include <engine/Component.h>
#include <engine/Ref.h>

namespace ew {
class Rigidbody;
class Collider;
}  // namespace ew

class NetworkRigidbodyControl : public ew::Component {
  public:
    ew::Ref<ew::Rigidbody> rb;      // looked up on the same object when not set
    bool _DisableCollider = false;  // freezing also switches `cl` and `chilCol` off
    ew::Ref<ew::Collider> cl;
    ew::Ref<ew::Collider> chilCol;  // collider on a child

    // Sets the body's kinematic flag; with `_DisableCollider` the colliders are on exactly when the body
    // is not kinematic.
    void SetKinematic(bool value);

    void Awake() override;
};
