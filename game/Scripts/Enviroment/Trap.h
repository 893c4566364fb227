#pragma once
// Trap: a placed, single-use jaw trap.
//
// One second after the placing player confirms it (Active()), the trap arms on that player's peer only;
// only that peer detects catches. The first collider that then enters the trigger closes it: "RPC_Close"
// to all snaps both jaws shut everywhere (it runs at once on the sender, so a second entry in the same
// step finds the trap disarmed), "RPC_RequestDamage" asks the master to hurt what was caught (a player
// takes `damage` through its status, a wolf or an orc twice as much through its creature interface), and
// the trap's owner removes it `lifeAfterClose` seconds later. The three calls are accepted from the
// player who placed the trap (or whoever controls it now).
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>

namespace ew {
class AudioSource;
class Collider;
}  // namespace ew
namespace net {
class NetworkedObject;
}

class Trap : public ew::Component {
  public:
    static constexpr float ARM_DELAY = 1.0f;  // seconds from activation to armed

    bool IsActive = false;
    ew::Ref<ew::Transform> leftJaw, rightJaw;
    float closeAngleX = 90;
    float closeTime = 0.15f;
    float lifeAfterClose = 2;
    int damage = 25;
    ew::Ref<ew::SceneObject> _FX;
    ew::Ref<ew::AudioSource> _SnapSound;  // played where the jaws close, on every peer
    bool armed = true;
    ew::Quaternion leftOpen, rightOpen, leftClosed, rightClosed;

    // Arms the trap on this peer one second from now (the placing routine calls it on confirmation).
    void Active();

    void Awake() override;
    void OnTriggerEnter(ew::Collider* other) override;

  private:
    ew::Routine ActivateLater();
    void RPC_Close();
    void RPC_RequestDamage(int victimViewId);
    void RPC_OwnerDestroyAfter(float delay);
    ew::Routine JawRoutine(ew::Ref<ew::Transform> jaw, ew::Quaternion target, float duration);
    ew::Routine OwnerDestroyAfter(float delay);
    ew::Routine MasterFallbackRemoval(float delay);
    // The catch is detected on the placing player's peer: the calls come from it (or from whoever
    // controls the trap now).
    bool FromPlacer() const;
    net::NetworkedObject* View() const;
};
