#pragma once
// DuckAI: a duck that waddles and pecks near where it appeared, flees when hit, and dies into meat.
//
// Authority: the master owns the duck (it takes ownership when the duck starts and when it becomes
// master) and runs the wandering, the flight, the damage and the death; the other peers play the
// quack, show the health bar and display the synchronised movement.
//
// A hit reaches the duck as "ApplyHit" (attacker position, hit points) sent to all; every peer that
// receives it forwards "Flee" and "TakeDamage" to the master and "PlaySoundRPC" to all, so in a room of
// n peers one hit counts n times. At 0 hit points or below the master drops the meat (and a foot with
// chance 0.3) and removes the duck everywhere.
#include <memory>
#include <string>

#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <net/Client.h>

#include "AI/CreatureAuthority.h"
#include "AI/CreatureTarget.h"

namespace ew {
class Animator;
class AudioSource;
class Image;
class NavMeshAgent;
}  // namespace ew
namespace net {
class NetworkedObject;
}

class DuckAI : public ew::Component, public net::Listener, public CreatureTarget {
  public:
    static constexpr float ARRIVE_DISTANCE = 1;    // metres left when a walk counts as done
    static constexpr float WALK_TIMEOUT = 6;       // seconds of real time a walk may take
    static constexpr float NAV_SAMPLE_RADIUS = 3;  // metres searched for a mesh point near a target
    static constexpr float FLEE_TIME = 3;          // seconds of real time a flight lasts
    static constexpr float BAR_TIME = 2;           // seconds of real time the bar stays and turns
    static constexpr float DROP_HEIGHT = 1;        // metres above the duck where drops appear
    static constexpr float FOOT_SCATTER = 3;       // radius of the sphere a foot lands in
    static constexpr float FOOT_CHANCE = 0.3f;
    static constexpr float QUACK_PITCH_MIN = 0.9f;
    static constexpr float QUACK_PITCH_MAX = 1.1f;

    // ---- fields, in declaration order ---------------------------------------------------------------
    float walkRadius = 8;
    float idleTime = 2;
    float fleeDistance = 6;
    ew::Ref<ew::Animator> animator;
    int maxHealth = 40;
    int currentHealth = 0;
    std::string meatTemplate;  // template name of the meat dropped on death; empty: none
    std::string footTemplate;  // template name of the foot sometimes dropped; empty: none
    ew::Ref<ew::SceneObject> healthBarCanvas;
    ew::Ref<ew::Image> fillImage;
    ew::Ref<ew::AudioSource> _AudioSource;
    ew::AudioClipPtr _QuackSound;
    ew::Ref<ew::NavMeshAgent> agent;
    ew::Vector3 spawnPoint = ew::Vector3::zero();
    bool isFleeing = false;
    ew::RoutineHandle hideHealthBarRoutine;
    ew::RoutineHandle rotateCanvasRoutine;
    ew::RoutineHandle _aiRoutine;
    bool _serverDeathHandled = false;

    // ---- shared creature operations -----------------------------------------------------------------
    void EnsureOwnershipToMasterSafe();

    // ---- entry points of the remote calls (also called directly by the master and by tests) -----------
    void ApplyHit(ew::Vector3 attackerPos, int hitValue);
    void Flee(ew::Vector3 fromPosition);
    void PlaySoundRPC();
    void TakeDamage(int amount);
    void UpdateHealthBar(float fill);
    void MasterHandleDeath();
    void OwnerDestroy();

    // Sends "ApplyHit" to all peers (what a hitter does). Never buffered: a hit replayed to a player who
    // joins later would be forwarded again and hurt the duck a second time.
    void SendHit(ew::Vector3 attackerPos, int hitValue);

    // ---- CreatureTarget: swings and shots reach the duck as "ApplyHit"; traps do not catch ducks -----
    std::string_view CreatureKind() const override { return "Duck"; }
    bool IsAlive() const override { return currentHealth > 0 && !_serverDeathHandled; }
    int CurrentHealth() const override { return currentHealth; }
    int MaxHealth() const override { return maxHealth; }
    bool AcceptsHit(CreatureHitSource source) const override { return source != CreatureHitSource::Trap; }
    void SendHit(CreatureHitSource source, ew::Vector3 from, int damage) override;
    std::string StateName() const override;
    // What the master streams besides the transform (the walk and the health), and its reading elsewhere.
    net::Value WriteObserved() const;
    void ReadObserved(const net::Value& v);

    bool IsWandering() const { return _aiRoutine.running(); }
    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    // ---- net::Listener ------------------------------------------------------------------------------
    void OnMasterClientSwitched(const net::Player& newMaster) override;

  private:
    bool IsMasterOwner() const;
    void StartWandering();
    ew::Routine Wander();
    ew::Routine FleeTimer();
    ew::Routine HideBarLater();
    ew::Routine TurnBarToCamera();

    bool started_ = false;
    bool healthKnown_ = false;
    bool deathCounted_ = false;
    bool shownFleeing_ = false;
    CreatureAuthority::Subscription subscription_;
    ew::RoutineHandle fleeRoutine_;
    ew::RoutineHandle ownershipRoutine_;
};
