#pragma once
// OrcBowAttack: an archer orc's bow.
//
// Every frame on the master, whatever the orc's mode or movement, the nearest player collider within
// `attackRange` becomes the target; when the bow is ready the orc turns to it, draws for 0.3 s of game
// time and looses an arrow (ArrowProjectile, network-instantiated at `firePoint`) aimed 1 m above the
// target's position, then waits `attackDelay` before the next shot.
#include <string>

#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Math.h>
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

class OrcBowAttack : public ew::Component {
  public:
    static constexpr float DRAW_TIME = 0.3f;  // seconds of game time from turning to loosing
    static constexpr float AIM_HEIGHT = 1;    // metres above the target's position the arrow is aimed at

    // ---- fields, in declaration order ---------------------------------------------------------------
    float attackRange = 15;
    float attackDelay = 2;
    int damage = 10;
    std::string arrowTemplate;  // template name of the arrow
    ew::Ref<ew::Transform> firePoint;
    int playerLayer = 0;  // layer mask of player colliders
    ew::Ref<ew::Transform> targetPlayer;
    bool canAttack = true;
    // The draw's animation and the twang (set by content; other peers see the draw through "Shoot").
    ew::Ref<ew::Animator> animator;
    ew::Ref<ew::AudioSource> _AudioSource;
    ew::AudioClipPtr _ShootSound;

    // ---- operations ---------------------------------------------------------------------------------
    ew::Transform* FindNearestPlayer() const;
    void FaceTarget(ew::Vector3 p);
    // Handler of "RPC_BowShoot" on every peer: the draw's animation and sound.
    void PlayShot();

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Update() override;
    void OnDisable() override;

  private:
    net::NetworkedObject* View() const;
    ew::Routine Shoot();
};
