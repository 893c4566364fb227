#pragma once
// MooseAI: the night's horror. One moose lives in the world scene, hidden by day. At night it shows up
// behind the player who strayed farthest from the campfire, stares, and (after the first night) hunts
// that player: fast from afar, a stalk when near, a blow at close range that lands 0.75 s later. It will
// not close in on a player within the fire's radius, and light (a burning fire close by, a light-zone
// collider such as a lit flashlight's) makes it rear and reappear behind the farthest player. It cannot
// be hurt. At dawn it is put away.
//
// Authority: only the master runs its routines (MooseManager starts them at each night); the other peers
// apply its remote calls (activation, warps, animations, the sound) and the streamed transform.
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
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class Fireplace;

enum class MooseState : int32_t { Hidden = 0, Watch = 1, Stalk = 2, Chase = 3, Attack = 4, Flee = 5 };

class MooseAI : public ew::Component, public net::Listener, public CreatureTarget {
  public:
    static constexpr float SCARE_TIME = 1.2f;          // seconds of real time of the rearing
    static constexpr float BLOW_DELAY = 0.75f;         // seconds of real time from the attack to the hit
    static constexpr float SPAWN_SAMPLE = 5;           // metres searched for a mesh point near a spawn spot
    static constexpr float GO_SAMPLE = 3;              // metres searched near an unreachable destination
    static constexpr float FIRE_FRIGHT_SHARE = 0.75f;  // of the fire's radius: closer than this frightens
    static constexpr float FACE_RATE = 8;
    static constexpr float NO_FIRE_DISTANCE = 999;

    // ---- fields, in declaration order ---------------------------------------------------------------
    ew::Ref<ew::Animator> animator;
    ew::Ref<ew::NavMeshAgent> agent;
    ew::Ref<Fireplace> fireplace;
    int lightZoneMask = 0;
    float lightCheckRadius = 2.5f;
    float spawnDistanceFromTarget = 18;
    float watchDistance = 10;
    float attackRange = 2.2f;
    float loseTargetDistance = 40;
    float reappearDistanceFromPlayer = 18;
    float eyesOnlyTime = 3;
    float stalkSpeed = 2.2f;
    float chaseSpeed = 3.2f;
    int attackDamage = 30;
    float attackCooldown = 2;
    ew::Ref<ew::AudioSource> _AudioSource;
    ew::AudioClipPtr _AttackSound;
    MooseState state = MooseState::Hidden;
    ew::Ref<ew::Transform> target;
    bool passiveTonight = false;
    double lastAttackAtRealtime = -999;
    ew::RoutineHandle _nightRoutine;
    ew::RoutineHandle _scareRoutine;

    // ---- operations ---------------------------------------------------------------------------------
    void Configure(Fireplace* camp, bool passiveFirstNight);
    void SpawnForNight();
    void Despawn();
    void StopMove();
    void ResumeMove();
    void Go(ew::Vector3 pos, float speed);
    ew::Transform* PickFarthestPlayerFromCamp() const;
    ew::Vector3 FindSpawnPosAroundTarget(ew::Vector3 targetPos, float radius);
    bool CheckLightNearby() const;
    void Face(ew::Vector3 p);
    void EnsureOwnershipToMasterSafe();

    // ---- entry points of the remote calls -------------------------------------------------------------
    void RPC_SetActive(bool on);
    void RPC_Warp(ew::Vector3 pos);
    void RPC_SetMoveAnim(float spd);
    void RPC_PlayScare();
    void RPC_PlayAttack();
    void PlaySoundRPC();

    // ---- CreatureTarget: nothing hurts the moose --------------------------------------------------------
    std::string_view CreatureKind() const override { return "Moose"; }
    bool IsAlive() const override;
    int CurrentHealth() const override { return 0; }
    int MaxHealth() const override { return 0; }
    bool AcceptsHit(CreatureHitSource) const override { return false; }
    void SendHit(CreatureHitSource, ew::Vector3, int) override {}
    std::string StateName() const override;

    // What the master streams besides the transform (the state, for reports).
    net::Value WriteObserved() const;
    void ReadObserved(const net::Value& v);

    bool IsHunting() const { return _nightRoutine.running(); }
    bool IsScared() const { return _scareRoutine.running(); }
    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void OnDestroy() override;

    // ---- net::Listener ------------------------------------------------------------------------------
    void OnMasterClientSwitched(const net::Player& newMaster) override;

  private:
    bool IsMaster() const;
    ew::Vector3 CampPoint() const;
    ew::Routine SpawnRoutine();
    ew::Routine NightRoutine_FullCycle();
    ew::Routine NightRoutine_ContinueFromCurrentState();
    ew::Routine ScareThenTeleport();
    ew::Routine DealDamageToTarget(ew::Ref<ew::Transform> t);
    void PutAway();
    void Send(const char* rpc);

    ew::RoutineHandle ownershipRoutine_;
    CreatureAuthority::Subscription subscription_;
    int spawnedNights_ = 0;
};
