#pragma once
// Gun: the revolver, held or lying in the world (a networked object).
//
// Firing: TryShoot(camera) (through the inventory's Shoot()) runs only on the peer that owns the gun or
// one of its parents, with ammo left and at least `fireRate` seconds of unscaled time since the last shot;
// it sends "RPC_Shoot"(camera position, camera forward) to every peer through the server and spends one
// round. Every copy that receives the shot plays the muzzle flashes and casts the ray itself: it creates
// a hit effect at the hit point (destroyed after 2 s) and sends the damage to a wolf or duck hit.
//
// Remote calls (on the gun's NetworkedObject):
//   "RPC_Shoot"(Vector3 origin, Vector3 forward)  owner → all via server
//   "RPC_SetHeldState"(bool held)                 owner → all, buffered   carried or lying: physics
// The owner also streams `currentAmmo` in the object's observed state; other copies read it.
#include <string>
#include <vector>

#include <engine/Camera.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Particles.h>
#include <engine/Ref.h>
#include <engine/physics/Rigidbody.h>

class PlayerMovement;
namespace net {
class NetworkedObject;
}

class Gun : public ew::Component {
  public:
    std::vector<ew::Ref<ew::ParticleSystem>> muzzleFlashs;
    // Template names of the hit effects: [0] a hit on anything else, [1] a hit on a wolf or a duck.
    std::vector<std::string> hitEffects;

    float damage = 25;
    float range = 100;
    int layer = ~0;  // layer mask of what a shot can hit

    int maxAmmo = 12;
    int currentAmmo = 12;

    float fireRate = 0.5f;  // seconds of unscaled time between shots
    float lastShotTime = -1e9f;

    int shotsShown = 0;  // shots this copy has played ("RPC_Shoot"); the holder's figure aims at each

    ew::Ref<ew::Rigidbody> rb;
    bool isHeld = false;
    ew::Ref<PlayerMovement> _pm;

    // Fires from `camera` (the main camera when null). See the class comment for the conditions.
    // Returns whether a shot was sent.
    bool TryShoot(ew::Camera* camera);
    // Owner only: broadcast whether the gun is carried (buffered).
    void SetHeldState(bool held);
    // Held: kinematic and not colliding; lying: a normal physical body.
    void UpdatePhysics();

    net::NetworkedObject* View() const;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void RPC_Shoot(ew::Vector3 origin, ew::Vector3 forward);
    void RPC_SetHeldState(bool held);
    // The gun or one of its parents is controlled by this peer.
    bool OwnedHere() const;
    int resumeSub_ = 0;
};
