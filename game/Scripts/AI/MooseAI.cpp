/*
 * Runs the moose's night as a chain of routines on the master and shows the result on all peers
 * through remote calls. SpawnForNight starts SpawnRoutine, which hands over to
 * NightRoutine_FullCycle for the opening stare and then, unless the night is passive, to
 * NightRoutine_ContinueFromCurrentState, the frame-by-frame hunt. _nightRoutine is replaced at
 * each handover, and _scareRoutine holds the fright that the hunt waits for. Go and StopMove drive
 * the agent and send the walk animation along with it. PutAway ends the night by deactivating the
 * object, so the next night has to activate it before starting a routine.
 */
#include "AI/MooseAI.h"

#include <engine/Animator.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavMeshAgent.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureCensus.h"
#include "AI/CreatureRandom.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

namespace {

constexpr const char* kSetActive = "RPC_SetActive";
constexpr const char* kWarp = "RPC_Warp";
constexpr const char* kSetMoveAnim = "RPC_SetMoveAnim";
constexpr const char* kPlayScare = "RPC_PlayScare";
constexpr const char* kPlayAttack = "RPC_PlayAttack";
constexpr const char* kPlaySound = "PlaySoundRPC";
// Not registered in Awake like the names above: it is sent to the struck player's networked
// object, not to the moose's own.
constexpr const char* kTakeDamage = "TakeDamage";

constexpr float kPitchMin = 0.9f, kPitchMax = 1.1f;

const char* StateText(MooseState s) {
    switch (s) {
        case MooseState::Hidden:
            return "Hidden";
        case MooseState::Watch:
            return "Watch";
        case MooseState::Stalk:
            return "Stalk";
        case MooseState::Chase:
            return "Chase";
        case MooseState::Attack:
            return "Attack";
        case MooseState::Flee:
            return "Flee";
    }
    return "Hidden";
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

net::NetworkedObject* MooseAI::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool MooseAI::IsMaster() const {
    return CreatureAuthority::IsMaster(View());
}

// With no fireplace the camp is the world origin, so the farthest player and the spawn direction
// are then measured from there.
ew::Vector3 MooseAI::CampPoint() const {
    return fireplace ? fireplace->transform().position() : ew::Vector3::zero();
}

void MooseAI::Send(const char* rpc) {
    if (auto* view = View()) view->Rpc(rpc, net::Target::ToAll);
}

bool MooseAI::IsAlive() const {
    return gameObject()->activeInHierarchy() && state != MooseState::Hidden;
}

std::string MooseAI::StateName() const {
    return StateText(state);
}

// ---- lifecycle -------------------------------------------------------------------------------------

void MooseAI::Awake() {
    if (!agent) agent = GetComponent<ew::NavMeshAgent>();
    if (auto* view = View()) {
        view->RegisterRpc(kSetActive, net::RpcSender::Master, this, &MooseAI::RPC_SetActive);
        view->RegisterRpc(kWarp, net::RpcSender::Master, this, &MooseAI::RPC_Warp);
        view->RegisterRpc(kSetMoveAnim, net::RpcSender::Master, this, &MooseAI::RPC_SetMoveAnim);
        view->RegisterRpc(kPlayScare, net::RpcSender::Master, this, &MooseAI::RPC_PlayScare);
        view->RegisterRpc(kPlayAttack, net::RpcSender::Master, this, &MooseAI::RPC_PlayAttack);
        view->RegisterRpc(kPlaySound, net::RpcSender::Master, this, &MooseAI::PlaySoundRPC);
    }
    subscription_.Listen(*this, this);
    // The moose starts switched off on each peer, after its handlers and its listener are
    // registered.
    gameObject()->SetActive(false);
}

void MooseAI::OnDestroy() {
    subscription_.Stop(*this, this);
}

// Has to run before SpawnForNight, because NightRoutine_FullCycle reads passiveTonight once its
// stare ends. Despite the parameter's name, the flag applies to whichever night is about to start.
void MooseAI::Configure(Fireplace* camp, bool passiveFirstNight) {
    fireplace = camp;
    passiveTonight = passiveFirstNight;
}

void MooseAI::EnsureOwnershipToMasterSafe() {
    CreatureAuthority::EnsureOwnershipToMasterSafe(*this, View(), ownershipRoutine_);
}

// The new master picks up a hunt in progress. It joins at the hunting loop, not at the spawn, so
// the moose goes on from where it stands; if this peer has no target yet, the loop picks one.
void MooseAI::OnMasterClientSwitched(const net::Player& newMaster) {
    if (newMaster.actor == net::Network::Of(world()).LocalActor()) {
        EnsureOwnershipToMasterSafe();
        const DayNightCycle* clock = world().Instance<DayNightCycle>();
        if (gameObject()->activeInHierarchy() && clock && clock->isNight) {
            StopRoutine(_nightRoutine);
            _nightRoutine = StartRoutine(NightRoutine_ContinueFromCurrentState());
        }
    } else {
        // The other peers must not drive the moose, so one that was running the hunt or a fright
        // drops both here.
        StopRoutine(_nightRoutine);
        StopRoutine(_scareRoutine);
    }
}

// ---- the night -------------------------------------------------------------------------------------

void MooseAI::SpawnForNight() {
    // Starts nothing on an inactive object, so the caller has to activate the moose first. A
    // routine left from an earlier start is stopped, which keeps two hunts from running side by
    // side.
    if (!IsMaster()) return;
    StopRoutine(_nightRoutine);
    if (gameObject()->activeInHierarchy()) _nightRoutine = StartRoutine(SpawnRoutine());
}

ew::Routine MooseAI::SpawnRoutine() {
    if (auto* view = View()) view->Rpc(kSetActive, net::Target::ToAll, true);
    co_await ew::NextFrame();
    // This routine is the remembered one; it ends right after handing over.
    _nightRoutine = StartRoutine(NightRoutine_FullCycle());
}

ew::Routine MooseAI::NightRoutine_FullCycle() {
    EnsureOwnershipToMasterSafe();
    if (!IsMaster()) co_return;
    target = PickFarthestPlayerFromCamp();
    if (!target) co_return;
    ++spawnedNights_;
    CreatureCensus::Of(world()).Spawned(CreatureKind());
    const ew::Vector3 pos = FindSpawnPosAroundTarget(target->position(), spawnDistanceFromTarget);
    if (auto* view = View()) view->Rpc(kWarp, net::Target::ToAll, pos);
    state = MooseState::Watch;
    StopMove();
    Face(target->position());
    // The stare ends after eyesOnlyTime or as soon as the player is within watchDistance. With the
    // defaults the moose is placed about 18 m away and stares for up to 3 s, or less if the gap
    // shrinks to 10 m. Unscaled time keeps the length independent of the game's time scale.
    float t = 0;
    while (t < eyesOnlyTime && target &&
           ew::Vector3::Distance(transform().position(), target->position()) > watchDistance) {
        Face(target->position());
        t += time().unscaledDeltaTime;
        co_await ew::NextFrame();
    }
    // On a passive night the stare is the whole visit and PutAway follows. Otherwise the handle
    // moves on to the hunt and this routine ends.
    if (!passiveTonight) {
        _nightRoutine = StartRoutine(NightRoutine_ContinueFromCurrentState());
        co_return;
    }
    PutAway();
}

// Each pass checks that the night and a target still exist, then holds, moves or strikes, and last
// reacts to light. It is also the entry point after a change of master, so it relies on nothing
// the opening stare has set up.
ew::Routine MooseAI::NightRoutine_ContinueFromCurrentState() {
    EnsureOwnershipToMasterSafe();
    if (!IsMaster()) co_return;
    state = MooseState::Stalk;
    while (true) {
        const DayNightCycle* clock = world().Instance<DayNightCycle>();
        // A target that is still there is kept; the farthest player is looked for only when it is
        // gone. Daylight, a missing clock or no player at all ends the hunt.
        if (!clock || !clock->isNight || (!target && !(target = PickFarthestPlayerFromCamp()))) {
            PutAway();
            co_return;
        }
        const ew::Vector3 targetPos = target->position();
        const float f = fireplace ? ew::Vector3::Distance(targetPos, fireplace->transform().position())
                                  : NO_FIRE_DISTANCE;
        const float d = ew::Vector3::Distance(transform().position(), targetPos);
        if (fireplace && fireplace->currentFuel > 0 && f < fireplace->_Radius) {
            // The player is in the fire's warmth: the moose holds and watches.
            StopMove();
            Face(targetPos);
        } else if (d > attackRange) {
            // The defaults give three bands: at 15 m it chases at 3.2, at 6 m it stalks at 2.2,
            // and at 2.2 m or less it stops and strikes. Exactly 10 m still counts as a stalk.
            Go(targetPos, d > watchDistance ? chaseSpeed : stalkSpeed);
            state = d > watchDistance ? MooseState::Chase : MooseState::Stalk;
        } else {
            StopMove();
            Face(targetPos);
            const double now = time().realtimeSinceStartup;
            // The initial -999 lets the first blow come without a wait. The cooldown counts from
            // the start of the swing: a swing at 10.0 s lands at 10.75 s, and the next can start
            // at 12.0 s. The damage runs in a routine of its own, so the hunt goes on meanwhile.
            if (now - lastAttackAtRealtime >= attackCooldown) {
                lastAttackAtRealtime = now;
                Send(kPlaySound);
                Send(kPlayAttack);
                StartRoutine(DealDamageToTarget(target));
            }
        }
        // The hunt stands still until the fright has run its course, so the two routines never
        // steer the moose at the same time.
        if (CheckLightNearby()) {
            StopRoutine(_scareRoutine);
            _scareRoutine = StartRoutine(ScareThenTeleport());
            while (_scareRoutine.running()) co_await ew::NextFrame();
        }
        // Measured from the camp, not from the moose: once the target is more than 40 m out, the
        // hunt may switch to a player who is farther out still.
        if (target && ew::Vector3::Distance(target->position(), CampPoint()) > loseTargetDistance)
            target = PickFarthestPlayerFromCamp();
        co_await ew::NextFrame();
    }
}

// Rears for 1.2 s, warps to a spot beyond the farthest player and stares for up to 3 s, so a
// fright holds the hunt for about 4.2 s. Unlike the opening stare, this one is not cut short when
// the player comes close.
ew::Routine MooseAI::ScareThenTeleport() {
    state = MooseState::Flee;
    StopMove();
    Send(kPlayScare);
    co_await ew::WaitRealtime(SCARE_TIME);
    if (ew::Transform* farthest = PickFarthestPlayerFromCamp()) target = farthest;
    // With no player left the spot is searched around the moose itself, and the stare below ends
    // at once.
    const ew::Vector3 from = target ? target->position() : transform().position();
    const ew::Vector3 pos = FindSpawnPosAroundTarget(from, reappearDistanceFromPlayer);
    if (auto* view = View()) view->Rpc(kWarp, net::Target::ToAll, pos);
    float t = 0;
    state = MooseState::Watch;
    StopMove();
    while (t < eyesOnlyTime && target) {
        Face(target->position());
        t += time().unscaledDeltaTime;
        co_await ew::NextFrame();
    }
    ResumeMove();
    _scareRoutine = {};
    state = MooseState::Stalk;
}

// The routine keeps its own reference to the player, so a change of target during the delay does
// not redirect the blow.
ew::Routine MooseAI::DealDamageToTarget(ew::Ref<ew::Transform> t) {
    co_await ew::WaitRealtime(BLOW_DELAY);
    // The distance is not tested again: a player who stepped away in the meantime is still hit.
    if (!t) co_return;
    auto* view = t->gameObject()->GetComponentInParent<net::NetworkedObject>();
    if (!view || view->viewId() == 0) co_return;
    // Counted when it can land (a downed player takes no damage).
    auto* status = view->GetComponent<PlayerStatus>();
    if (!status || !status->_Downed) CreatureCensus::Of(world()).DamagedPlayer(CreatureKind(), attackDamage);
    view->Rpc(kTakeDamage, net::Target::ToAll, attackDamage);
}

void MooseAI::PutAway() {
    state = MooseState::Hidden;
    // Runs on the master at once and deactivates the moose, which stops its routines.
    if (auto* view = View()) view->Rpc(kSetActive, net::Target::ToAll, false);
}

// Has to be called on the master, since RPC_SetActive is registered for the master's messages
// only.
void MooseAI::Despawn() {
    StopRoutine(_nightRoutine);
    StopRoutine(_scareRoutine);
    PutAway();
}

// ---- movement --------------------------------------------------------------------------------------

void MooseAI::Go(ew::Vector3 pos, float speed) {
    if (!agent) return;
    agent->isStopped = false;
    agent->updatePosition = true;
    agent->updateRotation = true;
    agent->speed = speed;
    if (agent->isOnNavMesh()) {
        agent->ResetPath();
        auto& nav = world().Service<ew::NavMeshWorld>();
        ew::NavMeshPath path;
        ew::NavMeshHit hit;
        // The computed path only serves as a test. Any result other than invalid sends the agent
        // to the point itself; otherwise it heads for the nearest mesh point within 3 m. If there
        // is none, the path stays cleared and the agent gets no new destination.
        if (nav.CalculatePath(agent->nextPosition(), pos, path) &&
            path.status != ew::NavMeshPathStatus::PathInvalid)
            agent->SetDestination(pos);
        else if (nav.SamplePosition(pos, hit, GO_SAMPLE))
            agent->SetDestination(hit.position);
    }
    if (auto* view = View()) view->Rpc(kSetMoveAnim, net::Target::ToAll, speed);
}

void MooseAI::StopMove() {
    if (!agent) return;
    // The path is touched only while the agent is on the mesh; the velocity is zeroed either way.
    if (agent->isOnNavMesh()) {
        agent->ResetPath();
        agent->isStopped = true;
    }
    agent->SetVelocity(ew::Vector3::zero());
    agent->updatePosition = true;
    agent->updateRotation = true;
    if (auto* view = View()) view->Rpc(kSetMoveAnim, net::Target::ToAll, 0.0f);
}

void MooseAI::ResumeMove() {
    if (!agent) return;
    agent->isStopped = false;
    agent->updatePosition = true;
    agent->updateRotation = true;
}

// Turns by a share of the remaining angle, so it has to be called each frame to come round: at 60
// frames per second a call covers about 8 / 60, or 13 percent. Height is dropped so the moose does
// not tilt, and a point closer than about 3 cm gives no usable direction.
void MooseAI::Face(ew::Vector3 p) {
    ew::Vector3 dir = p - transform().position();
    dir.y = 0;
    if (dir.sqrMagnitude() <= 0.001f) return;
    transform().SetRotation(ew::Quaternion::Slerp(transform().rotation(), ew::Quaternion::LookRotation(dir),
                                                  static_cast<float>(time().unscaledDeltaTime) * FACE_RATE));
}

// ---- finding -----------------------------------------------------------------------------------------

ew::Transform* MooseAI::PickFarthestPlayerFromCamp() const {
    const ew::Vector3 camp = CampPoint();
    ew::Transform* best = nullptr;
    // Starting below zero lets a player standing exactly on the camp point be picked, so the
    // result is null only when there are no players. On a tie the first one found stays.
    float bestDistance = -1;
    for (PlayerMovement* m : world().FindObjectsOfType<PlayerMovement>()) {
        float d = ew::Vector3::Distance(m->transform().position(), camp);
        if (d > bestDistance) best = &m->transform(), bestDistance = d;
    }
    return best;
}

// Puts the spot on the far side of the player as seen from the camp: with the camp at (0, 0, 0), a
// player at (30, 0, 0) and a radius of 18, it is (48, 0, 0).
ew::Vector3 MooseAI::FindSpawnPosAroundTarget(ew::Vector3 targetPos, float radius) {
    const ew::Vector3 camp = CampPoint();
    ew::Vector3 dir = (targetPos - camp).normalized();
    // A player on the camp point gives no direction, so a random one is used.
    if (dir.sqrMagnitude() < 0.1f) {
        ew::Vector3 r = CreatureRandom(world()).insideUnitSphere();
        dir = {r.x, 0, r.z};
    }
    // Normalized again after the height is dropped; otherwise a player on a slope would get a spot
    // closer than radius.
    dir = ew::Vector3(dir.x, 0, dir.z).normalized();
    const ew::Vector3 candidate = targetPos + dir * radius;
    ew::NavMeshHit hit;
    // Without a mesh point within 5 m the raw spot is returned, so callers must not count on it
    // being on the mesh.
    if (world().Service<ew::NavMeshWorld>().SamplePosition(candidate, hit, SPAWN_SAMPLE)) return hit.position;
    return candidate;
}

// Tests the moose's own position, whereas the hold in the hunt tests the player's. With a fire
// radius of 8 the moose holds while the player is within 8 m, and takes fright once it is itself
// within 6 m. A zero mask skips the light zones.
bool MooseAI::CheckLightNearby() const {
    const ew::Vector3 at = transform().position();
    if (lightZoneMask != 0 &&
        !world()
             .Service<ew::PhysicsWorld>()
             .OverlapSphere(at, lightCheckRadius, lightZoneMask, ew::QueryTriggerInteraction::Collide)
             .empty())
        return true;
    return fireplace && fireplace->currentFuel > 0 &&
           ew::Vector3::Distance(at, fireplace->transform().position()) <
               FIRE_FRIGHT_SHARE * fireplace->_Radius;
}

// ---- remote calls ------------------------------------------------------------------------------------

void MooseAI::RPC_SetActive(bool on) {
    if (!on) state = MooseState::Hidden;
    gameObject()->SetActive(on);
}

void MooseAI::RPC_Warp(ew::Vector3 pos) {
    // Activating first means a warp also brings up a moose that is still switched off on this
    // peer.
    gameObject()->SetActive(true);
    if (agent && agent->isOnNavMesh())
        agent->Warp(pos);
    else
        transform().SetPosition(pos);
    if (animator) animator->Play("Idle", 0, 0);
}

void MooseAI::RPC_SetMoveAnim(float spd) {
    if (!animator) return;
    // The master's agent moves; elsewhere the agent stands (the moose follows the stream), so its
    // velocity would always read 0 and the walk would never show there: those peers take the speed sent.
    float s = agent && IsMaster() ? agent->velocity().magnitude() : spd;
    animator->SetBool("Walk", s > 0.1f);
}

void MooseAI::RPC_PlayScare() {
    if (animator) animator->SetTrigger("Scare");
}

void MooseAI::RPC_PlayAttack() {
    if (animator) animator->SetTrigger("Attack");
}

void MooseAI::PlaySoundRPC() {
    if (!_AudioSource) return;
    _AudioSource->pitch = CreatureRandom(world()).Range(kPitchMin, kPitchMax);
    _AudioSource->clip = _AttackSound;
    _AudioSource->Play();
}

// ---- stream ------------------------------------------------------------------------------------------

net::Value MooseAI::WriteObserved() const {
    return net::Value(net::Array{net::Value(static_cast<int>(state))});
}

// Anything but an array that starts with an integer from 0 to 5 leaves the state as it was. Flee
// is the upper bound, so a state added after it would be ignored until this check is widened.
void MooseAI::ReadObserved(const net::Value& v) {
    const net::Array* a = v.As<net::Array>();
    if (!a || a->empty() || !net::detail::Arg<int>::Ok((*a)[0])) return;
    int s = net::detail::Arg<int>::Get((*a)[0]);
    if (s >= 0 && s <= static_cast<int>(MooseState::Flee)) state = static_cast<MooseState>(s);
}
