#pragma once
// OrcMeleeAttack: an orc's club blow at close range.
//
// The orc's movement asks CheckAttack() when it stands next to its target. On the master, the first
// player collider within `attackRange` (in the overlap query's order) becomes the target: the swing
// starts on every peer ("TriggerAttack"), the blow lands 0.2 s of game time later with "TakeDamage"
// (`damage`) to the player's object, buffered, whether or not the player has stepped away, and the next
// attack is allowed `attackDelay` - 0.5 s after the blow.
#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>

namespace ew {
class Animator;
class AudioSource;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}

class OrcMeleeAttack : public ew::Component {
  public:
    static constexpr float BLOW_DELAY = 0.2f;  // seconds of game time from the swing to the blow
    static constexpr float REARM_SHORTEN = 0.5f;

    // ---- fields, in declaration order ---------------------------------------------------------------
    float attackRange = 2;
    float attackDelay = 1.5f;
    int damage = 10;
    ew::Ref<ew::Animator> animator;
    int playerLayer = 0;  // layer mask of player colliders
    bool canAttack = true;
    ew::Ref<ew::Transform> targetPlayer;
    // The swing's whoosh (set by content).
    ew::Ref<ew::AudioSource> _AudioSource;
    ew::AudioClipPtr _SwingSound;

    // ---- operations ---------------------------------------------------------------------------------
    void CheckAttack();
    // Handler of "TriggerAttack" on every peer: the swing's animation and sound.
    void TriggerAttack();

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void OnDisable() override;

  private:
    net::NetworkedObject* View() const;
    ew::Routine Attack();
};
