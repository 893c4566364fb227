#pragma once
// WolfAI: a wolf that wanders around where it appeared, runs after a player who comes close, bites at
// short range and walks home when the player got away; killed, it drops meat and sometimes fur.
//
// Authority: the master owns the wolf and runs its state machine every 0.2 s of real time (patrol,
// chase, return); its navigation agent is enabled on the master only, and the others follow the streamed
// transform. A hit arrives as "TakeDamage" (to all); every peer that hears it forwards
// "Server_TakeDamage" to the master, which lowers the health, shows the bar to everybody and, at 0, plays
// the death everywhere and drops the loot. A wolf's bite is a ray along its nose that must meet a
// player's own collider.
//
// Besides the transform, the master streams the animator's speed, the health, the state and the chased
// player's view id, so every copy knows what the master knows: a peer that becomes master goes on with
// the same health, chasing the same player, and a late joiner sees the health the others see.
#include <string>

#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <net/Client.h>
#include <net/Value.h>

#include "AI/CreatureAuthority.h"
#include "AI/CreatureTarget.h"

namespace ew {
class Animator;
class AudioSource;
class NavMeshAgent;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class HealthBar;

class WolfAI : public ew::Component, public net::Listener, public CreatureTarget {
  public:
    enum class State : int32_t { Patrol = 0, Chase = 1, Return = 2 };

    static constexpr float STEP_TIME = 0.2f;   // seconds of real time between state-machine steps
    static constexpr float PATROL_SAMPLE = 2;  // metres searched for a mesh point near a patrol point
    static constexpr int PATROL_TRIES = 10;
    static constexpr float REENTER_ENABLED = 3;   // metres searched when the agent is off the mesh
    static constexpr float REENTER_DISABLED = 2;  // metres searched when the agent is off
    static constexpr float RAY_HEIGHT = 0.5f;     // the bite's ray leaves this high above the feet
    static constexpr float RAY_LENGTH = 5;
    static constexpr float DROP_HEIGHT = 0.35f;  // metres above the wolf where drops are centred
    static constexpr float DROP_SCATTER = 3;     // radius of the sphere each drop lands in
    static constexpr float FUR_CHANCE = 0.2f;
    static constexpr float ARRIVE_SLACK = 0.05f;  // metres beyond the stopping distance a halt still arrives

    // ---- fields, in declaration order ---------------------------------------------------------------
    float patrolRadius = 10;
    float detectionRadius = 8;
    float giveUpRadius = 16;
    float idleTime = 2;
    float attackDistance = 2;
    float attackCooldown = 1.5f;
    int _AttackValue = 10;
    int _Health = 100;
    int _StartHealth = 100;
    ew::Ref<HealthBar> healthBar;
    std::string meatTemplate;  // template names; empty: no drop
    std::string furTemplate;
    float _Pitch = 1;
    ew::Ref<ew::AudioSource> _AudioSource;
    ew::AudioClipPtr _AttackSound;
    ew::Ref<ew::NavMeshAgent> agent;
    ew::Ref<ew::Animator> animator;
    ew::Vector3 spawnPoint = ew::Vector3::zero();
    ew::Ref<ew::SceneObject> targetPlayer;
    double lastAttackTime = 0;  // real time since start-up
    bool isWaiting = false;
    bool isDie = false;
    State currentState = State::Patrol;
    bool initialized = false;
    bool fsmStarted = false;
    ew::RoutineHandle _fsm;
    bool _serverDeathHandled = false;

    // ---- operations ---------------------------------------------------------------------------------
    void EnsureInit();
    void StartFSM();
    void TryReenterNavMesh();
    void EnsureOwnershipToMasterSafe();
    // The steps of the state machine (the master runs them; tests may call them directly).
    void Patrol();
    void Chase();
    void ReturnToPatrol();
    void Attack();
    void UpdateAnimator();
    ew::SceneObject* FindClosestPlayer() const;
    // Arrived at the agent's destination: no path left, or halted within the stopping distance.
    bool Arrived() const;

    // ---- entry points of the remote calls -------------------------------------------------------------
    void TakeDamage(int amount);
    void Server_TakeDamage(int amount);
    void RPC_SyncHealthBar(int cur, int max);
    void RPC_PlayDeathFX();
    void RPC_MasterHandleDeath();
    void RPC_OwnerDestroy();
    void PlaySoundRPC();

    // ---- CreatureTarget -----------------------------------------------------------------------------
    std::string_view CreatureKind() const override { return "Wolf"; }
    bool IsAlive() const override { return !isDie && _Health > 0; }
    int CurrentHealth() const override { return _Health; }
    int MaxHealth() const override { return _StartHealth; }
    void SendHit(CreatureHitSource source, ew::Vector3 from, int damage) override;
    std::string StateName() const override;

    // What the master streams besides the transform, and its reading on the other peers.
    net::Value WriteObserved() const;
    void ReadObserved(const net::Value& v);

    bool IsStateMachineRunning() const { return _fsm.running(); }
    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // ---- net::Listener ------------------------------------------------------------------------------
    void OnMasterClientSwitched(const net::Player& newMaster) override;

  private:
    bool IsMaster() const;
    bool IsMasterOwner() const;
    bool AgentUsable() const;
    void Notice();
    void EnableAgent(bool on);
    ew::Routine StateMachine();
    ew::Routine PatrolRoutine();
    ew::Routine MasterDestroySafely();

    bool started_ = false;
    bool counted_ = false;
    bool healthKnown_ = false;
    bool syncAnimator_ = true;
    int shownTargetView_ = 0;  // the chased player's view id as streamed (0: none)
    ew::RoutineHandle ownershipRoutine_;
    ew::RoutineHandle patrolRoutine_;
    CreatureAuthority::Subscription subscription_;
};
