#pragma once
// OrcMovement: an orc's walk, health and death.
//
// Two modes. A patrolling orc (an orc house's) wanders between random points around itself, runs at the
// nearest player within `detectionRadius` and strikes when it stands within `approachRange`. A raiding
// orc (a raid wave's) walks to the campfire and drains its fuel there, unless a player is within reach,
// whom it attacks instead. The behaviour runs on the master alone, one step every `checkInterval` seconds
// of real time, starting 3 seconds after the orc became active; hiding the orc stops it.
//
// Health lives in the master's copy. "TakeDamage" (from tools and traps, sent to all) is applied by the
// master alone, which shows the new health on every peer's bar ("RPC_SyncHealth") and, at 0, plays the
// death everywhere ("RPC_DeathFX"), then drops the loot and removes the orc ("RPC_MasterDie").
#include <string>

#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <net/Client.h>

#include <net/Value.h>
#include "AI/CreatureAuthority.h"

#include "AI/CreatureTarget.h"

namespace ew {
class Animator;
class AudioSource;
class NavMeshAgent;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class Fireplace;
class HealthBar;
class OrcMeleeAttack;

enum class OrcMode : int32_t { Patrol = 0, Raid = 1 };

class OrcMovement : public ew::Component, public net::Listener, public CreatureTarget {
  public:
    static constexpr float START_DELAY = 3;          // seconds of real time before the behaviour starts
    static constexpr float WALK_SPEED_MIN = 0.05f;   // agent speed above which the orc walks
    static constexpr float ARRIVED_DISTANCE = 0.5f;  // remaining path below which a wander point is reached
    static constexpr float CHASE_DISTANCE = 1.5f;    // remaining path above which the orc is chasing
    static constexpr float RAID_DETECTION = 30;      // detection radius of a green raid orc
    static constexpr float LOOT_HEIGHT = 0.35f;      // metres above the orc where its loot appears
    static constexpr float LOOT_SCATTER = 3;         // radius of the sphere the loot lands in

    // ---- fields, in declaration order ---------------------------------------------------------------
    OrcMode currentMode = OrcMode::Patrol;
    float patrolRadius = 10;
    float idleTime = 3;
    float detectionRadius = 15;
    float approachRange = 3;
    float checkInterval = 1;
    bool isDie = false;
    int _Health = 100;
    int _StartHealth = 100;
    ew::Ref<HealthBar> healthBar;
    std::string lootTemplate;  // template name of the loot dropped on death; empty: none
    ew::Ref<Fireplace> fireplace;
    float extinguishPerSecond = 5;
    float fireInteractDistance = 4;
    ew::Ref<OrcMeleeAttack> _OrcMeleeAttack;
    ew::Ref<ew::Animator> animator;
    ew::Ref<ew::NavMeshAgent> agent;
    ew::Ref<ew::Transform> targetPlayer;
    bool isIdle = false;
    bool started = false;
    ew::RoutineHandle aiRoutine;
    // Sounds (set by content): a grunt when hit, a cry on death.
    ew::Ref<ew::AudioSource> _AudioSource;
    ew::AudioClipPtr _HitSound, _DeathSound;

    // ---- operations ---------------------------------------------------------------------------------
    void SetMode(OrcMode mode) { currentMode = mode; }
    // Instantiation data that makes every copy of a new orc a raider with this detection radius, so a
    // peer that becomes master goes on with the raid ([int mode, float detectionRadius]).
    static net::Array RaiderData(float detection);
    void EnsureOwnershipToMasterSafe();
    // The nearest active player within detectionRadius, or null.
    ew::Transform* FindNearestPlayer() const;
    void FaceTarget(ew::Vector3 p);
    // One behaviour step of each mode (the routine calls the current mode's on the master-owner).
    void PatrolStep();
    void RaidStep();
    bool IsRunningAI() const { return aiRoutine.running(); }
    // The agent is enabled, has a path and more than CHASE_DISTANCE of it is left.
    bool IsChasing() const;

    // ---- entry points of the remote calls (also called directly by the master and by tests) -----------
    void TakeDamage(int amount);
    void SyncHealth(int cur, int max);
    void DeathFX();
    void MasterDie();
    void OwnerDestroy();

    net::NetworkedObject* View() const;

    // ---- CreatureTarget -----------------------------------------------------------------------------
    std::string_view CreatureKind() const override { return "Orc"; }
    bool IsAlive() const override { return !isDie; }
    int CurrentHealth() const override { return _Health; }
    int MaxHealth() const override { return _StartHealth; }
    // A revolver's shot passes an orc by; swings and traps reach it.
    bool AcceptsHit(CreatureHitSource source) const override { return source != CreatureHitSource::Shot; }
    // "TakeDamage" to all, never buffered (see CreatureTarget).
    void SendHit(CreatureHitSource source, ew::Vector3 from, int damage) override;
    std::string StateName() const override;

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
    void ScheduleStart();
    void StartAI();
    void SetDestination(ew::Vector3 p);
    void ClearPath();
    void PlayClip(const ew::AudioClipPtr& clip);
    ew::Routine DelayedStart();
    ew::Routine AI();
    ew::Routine IdleThenMove();
    void Listen(bool on);

    CreatureAuthority::Subscription listening_;
    ew::RoutineHandle ownershipRoutine_;
    ew::RoutineHandle idleRoutine_;
};
