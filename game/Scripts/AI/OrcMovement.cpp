/*
 * Drives an orc from the master and mirrors its health and death to the other peers. After a delay
 * the master runs a loop that looks for a player on each step, then chases, strikes, wanders or
 * drains the campfire according to the mode. Hits travel as remote calls to the master, which
 * changes the health and broadcasts the result. When mastership moves, the new master claims
 * ownership and starts the loop while the others stop theirs. Disabling the orc clears the routine
 * state, so enabling it begins again with the delay.
 */
#include "AI/OrcMovement.h"

#include <algorithm>
#include <cmath>

#include <engine/Animator.h>
#include <engine/Audio.h>
#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavMeshAgent.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureAuthority.h"
#include "AI/CreatureCensus.h"
#include "AI/CreatureDrop.h"
#include "AI/HealthBar.h"
#include "AI/OrcMeleeAttack.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerMovement.h"

namespace {

constexpr const char* kTakeDamage = "TakeDamage";
constexpr const char* kSyncHealth = "RPC_SyncHealth";
constexpr const char* kDeathFX = "RPC_DeathFX";
constexpr const char* kMasterDie = "RPC_MasterDie";
constexpr const char* kOwnerDestroy = "RPC_OwnerDestroy";

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

net::NetworkedObject* OrcMovement::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool OrcMovement::IsMasterOwner() const {
    return CreatureAuthority::IsMasterOwner(View());
}

void OrcMovement::Listen(bool on) {
    if (on)
        listening_.Listen(*this, this);
    else
        listening_.Stop(*this, this);
}

void OrcMovement::PlayClip(const ew::AudioClipPtr& clip) {
    if (_AudioSource && clip) _AudioSource->PlayOneShot(clip);
}

// ---- lifecycle -------------------------------------------------------------------------------------

void OrcMovement::Awake() {
    auto* view = View();
    if (!view) return;
    // Damage comes from whoever hit the orc (a tool's owner, a trap run by the master); the master alone
    // decides what it does. Health display, death and removal come from the master only.
    view->RegisterRpc(kTakeDamage, net::RpcSender::Anyone, this, &OrcMovement::TakeDamage);
    view->RegisterRpc(kSyncHealth, net::RpcSender::Master, this, &OrcMovement::SyncHealth);
    view->RegisterRpc(kDeathFX, net::RpcSender::Master, this, &OrcMovement::DeathFX);
    view->RegisterRpc(kMasterDie, net::RpcSender::Master, this, &OrcMovement::MasterDie);
    view->RegisterRpc(kOwnerDestroy, net::RpcSender::Master, this, &OrcMovement::OwnerDestroy);
    // Subscribed until OnDestroy rather than OnDisable, so a hidden orc still hears of a new
    // master.
    Listen(true);
}

net::Array OrcMovement::RaiderData(float detection) {
    return net::Array{net::Value(static_cast<int32_t>(OrcMode::Raid)), net::Value(detection)};
}

void OrcMovement::Start() {
    // The health set by content becomes the maximum that later clamps and the health bar use.
    _StartHealth = _Health;
    if (auto* view = View()) {
        // A raid wave's orc says so in its instantiation data; every copy takes it up.
        const net::Array& data = view->instantiationData();
        // Data of another length or type is ignored and the orc keeps its template's settings.
        if (data.size() == 2 && net::detail::Arg<int>::Ok(data[0]) && net::detail::Arg<float>::Ok(data[1])) {
            int mode = net::detail::Arg<int>::Get(data[0]);
            if (mode == static_cast<int>(OrcMode::Raid) || mode == static_cast<int>(OrcMode::Patrol))
                currentMode = static_cast<OrcMode>(mode);
            float detection = net::detail::Arg<float>::Get(data[1]);
            // A NaN radius would make the "too far" test in FindNearestPlayer false for every
            // player, putting everyone in range.
            if (std::isfinite(detection) && detection >= 0) detectionRadius = detection;
        }
    }
    if (!fireplace) fireplace = Fireplace::Instance();
    agent = GetComponent<ew::NavMeshAgent>();
    CreatureCensus::Of(world()).Spawned(CreatureKind());
    started = false;
    ScheduleStart();
}

void OrcMovement::OnEnable() {
    // OnDisable cleared the flag, so an orc shown again goes through the start delay once more.
    if (!started) ScheduleStart();
}

void OrcMovement::OnDisable() {
    // Hiding stops every routine of the orc, a wander pause among them: an orc shown again wanders again
    // instead of waiting for a pause that can no longer end.
    started = false;
    aiRoutine = {};
    idleRoutine_ = {};
    isIdle = false;
}

void OrcMovement::OnDestroy() {
    Listen(false);
}

void OrcMovement::ScheduleStart() {
    // An inactive or disabled orc is left alone here; OnEnable schedules the start when it comes
    // back.
    if (!gameObject()->activeInHierarchy() || !enabled()) return;
    StartRoutine(DelayedStart());
}

ew::Routine OrcMovement::DelayedStart() {
    // Set before the wait, so that OnEnable does not schedule another start while this one is
    // pending.
    started = true;
    co_await ew::WaitRealtime(START_DELAY);
    EnsureOwnershipToMasterSafe();
    // On other peers the routine ends here; their loop starts only if OnMasterClientSwitched names
    // them.
    if (CreatureAuthority::IsMaster(View())) StartAI();
}

void OrcMovement::StartAI() {
    // OnEnable, Start and a master switch can all lead here, so the running check is what keeps a
    // single loop per orc. A hidden orc is refused and starts through OnEnable later.
    if (aiRoutine.running() || !gameObject()->activeInHierarchy() || !enabled()) return;
    aiRoutine = StartRoutine(AI());
}

void OrcMovement::OnMasterClientSwitched(const net::Player& newMaster) {
    if (newMaster.actor == net::Network::Of(world()).LocalActor()) {
        EnsureOwnershipToMasterSafe();
        // A takeover skips the start delay, so the orc carries on promptly under its new master.
        StartAI();
    } else {
        StopRoutine(aiRoutine);
    }
}

void OrcMovement::EnsureOwnershipToMasterSafe() {
    CreatureAuthority::EnsureOwnershipToMasterSafe(*this, View(), ownershipRoutine_);
}

// ---- behaviour -------------------------------------------------------------------------------------

ew::Routine OrcMovement::AI() {
    while (true) {
        // Tested on every step: while ownership is still on its way to the master, the loop keeps
        // ticking without acting.
        if (IsMasterOwner()) {
            if (currentMode == OrcMode::Raid)
                RaidStep();
            else
                PatrolStep();
        }
        co_await ew::WaitRealtime(checkInterval);
    }
}

ew::Transform* OrcMovement::FindNearestPlayer() const {
    ew::Vector3 here = transform().position();
    ew::Transform* best = nullptr;
    float bestDistance = 0;
    for (PlayerMovement* player : world().FindObjectsOfType<PlayerMovement>()) {
        float d = ew::Vector3::Distance(player->transform().position(), here);
        // A player exactly at the radius still counts; at equal distances the first one found is
        // kept.
        if (d > detectionRadius) continue;
        if (!best || d < bestDistance) {
            best = &player->transform();
            bestDistance = d;
        }
    }
    return best;
}

void OrcMovement::SetDestination(ew::Vector3 p) {
    // Without an enabled agent standing on the navigation mesh the request is dropped, and a later
    // step asks again.
    if (agent && agent->isActiveAndEnabled() && agent->isOnNavMesh()) agent->SetDestination(p);
}

void OrcMovement::ClearPath() {
    if (agent && agent->isActiveAndEnabled() && agent->isOnNavMesh()) agent->ResetPath();
}

void OrcMovement::FaceTarget(ew::Vector3 p) {
    ew::Vector3 dir = (p - transform().position()).normalized();
    // The height is removed so the orc turns without tilting. A direction of (0.6, 0.8, 0) becomes
    // (0.6, 0, 0), squared length 0.36, and turns it; a target straight above or below leaves
    // nothing to look along, so the rotation stays.
    ew::Vector3 flat(dir.x, 0, dir.z);
    if (flat.sqrMagnitude() > 0.0001f) transform().SetRotation(ew::Quaternion::LookRotation(flat));
}

void OrcMovement::PatrolStep() {
    if (animator) animator->SetBool("Walk", agent && agent->velocity().magnitude() > WALK_SPEED_MIN);
    targetPlayer = FindNearestPlayer();
    // A player in range takes precedence over wandering, and the return below keeps the wander
    // code from replacing the chase path.
    if (ew::Transform* target = targetPlayer.get()) {
        float d = ew::Vector3::Distance(transform().position(), target->position());
        if (d > approachRange) {
            if (animator) animator->SetFloat("Weapon", 1);
            SetDestination(target->position());
        } else {
            // The path is dropped first, so the agent does not keep walking while the orc faces
            // its target and strikes.
            ClearPath();
            FaceTarget(target->position());
            if (_OrcMeleeAttack) _OrcMeleeAttack->CheckAttack();
        }
        return;
    }
    // Having no path counts as having arrived, which is also how a freshly started orc begins to
    // wander.
    if (!agent || !agent->hasPath() || agent->remainingDistance() < ARRIVED_DISTANCE) {
        if (animator) animator->SetFloat("Weapon", 0);
        // With the defaults, steps come every 1 s but the pause lasts 3 s; without the flag each
        // step in between would start another pause.
        if (!isIdle) idleRoutine_ = StartRoutine(IdleThenMove());
    }
}

ew::Routine OrcMovement::IdleThenMove() {
    isIdle = true;
    co_await ew::WaitRealtime(idleTime);
    ew::Vector3 here = transform().position();
    ew::Vector3 offset = world().random.insideUnitSphere() * patrolRadius;
    // Only the horizontal part of the random offset is used. The sampling below then moves the
    // point onto the mesh, searching up to patrolRadius around it.
    ew::Vector3 candidate(here.x + offset.x, here.y, here.z + offset.z);
    ew::NavMeshHit hit;
    if (world().Service<ew::NavMeshWorld>().SamplePosition(candidate, hit, patrolRadius))
        SetDestination(hit.position);
    // Cleared even when no mesh point was found, so the next step can start a new pause and try
    // another point.
    isIdle = false;
}

void OrcMovement::RaidStep() {
    if (animator) animator->SetBool("Walk", agent && agent->velocity().magnitude() > WALK_SPEED_MIN);
    targetPlayer = FindNearestPlayer();
    if (ew::Transform* target = targetPlayer.get()) {
        float d = ew::Vector3::Distance(transform().position(), target->position());
        if (d <= approachRange) {
            ClearPath();
            FaceTarget(target->position());
            if (_OrcMeleeAttack) _OrcMeleeAttack->CheckAttack();
        } else {
            SetDestination(target->position());
        }
        return;
    }
    Fireplace* fire = fireplace ? fireplace.get() : Fireplace::Instance();
    // Without a campfire the orc's own position stands in: the distance is 0, so it stops where it
    // is, and the zero direction leaves its rotation alone.
    ew::Vector3 fp = fire ? fire->transform().position() : transform().position();
    if (ew::Vector3::Distance(transform().position(), fp) > fireInteractDistance) {
        SetDestination(fp);
    } else {
        ClearPath();
        FaceTarget(fp);
        if (fire && CreatureAuthority::IsMaster(View())) {
            const float before = fire->currentFuel;
            // The amount covers one whole step: 1 s times 5 per second asks for 5 fuel with the
            // defaults.
            fire->TakeFuel(checkInterval * extinguishPerSecond);
            // The census gets the measured difference, not the amount asked for, so it shows what
            // the fire really lost.
            CreatureCensus::Of(world()).DrainedFuel(CreatureKind(), before - fire->currentFuel);
        }
    }
}

bool OrcMovement::IsChasing() const {
    // Judged by the path alone: a wander or a walk to the campfire with more than 1.5 m left
    // counts as well as a pursuit.
    return agent && agent->isActiveAndEnabled() && agent->hasPath() &&
           agent->remainingDistance() > CHASE_DISTANCE;
}

// ---- hits, health and death ------------------------------------------------------------------------

void OrcMovement::SendHit(CreatureHitSource source, ew::Vector3 /*from*/, int damage) {
    auto* view = View();
    // Nothing is changed locally, even on the master: an accepted hit takes effect only through
    // the remote call, which needs a non-zero view id.
    if (!AcceptsHit(source) || !view || view->viewId() == 0) return;
    view->Rpc(kTakeDamage, net::Target::ToAll, damage);
}

std::string OrcMovement::StateName() const {
    if (isDie) return "Dead";
    return currentMode == OrcMode::Raid ? "Raid" : "Patrol";
}

void OrcMovement::TakeDamage(int amount) {
    auto* view = View();
    // Hits that arrive after death are dropped, so death effects and loot are triggered once.
    if (!CreatureAuthority::IsMaster(view) || isDie) return;
    // Overkill stops at 0: with 10 health left, a hit of 25 gives 0 and not -15. A negative amount
    // cannot lift the health above its starting value.
    _Health = std::clamp(_Health - amount, 0, _StartHealth);
    view->Rpc(kSyncHealth, net::Target::ToAll, _Health, _StartHealth);
    if (_Health == 0) {
        isDie = true;
        // The effects are sent before the removal, because they need the orc's animator and
        // position.
        view->Rpc(kDeathFX, net::Target::ToAll);
        view->Rpc(kMasterDie, net::Target::ToMaster);
    } else if (animator) {
        animator->SetTrigger("GetHit");
    }
}

void OrcMovement::SyncHealth(int cur, int max) {
    // Every copy keeps the health the master showed, so a peer that becomes master goes on with it.
    if (!CreatureAuthority::IsMaster(View())) {
        // At least 1, so the clamp below always has an upper bound above its lower one.
        _StartHealth = std::max(max, 1);
        _Health = std::clamp(cur, 0, _StartHealth);
        // The master fires "GetHit" on its own copy; the others flinch with the news of the blow.
        if (cur > 0 && animator) animator->SetTrigger("GetHit");
    }
    if (healthBar) healthBar->SyncShow(static_cast<float>(cur), static_cast<float>(max));
    // Every peer hears the blow land (the death has its own cry).
    if (cur > 0) PlayClip(_HitSound);
}

void OrcMovement::DeathFX() {
    CreatureCensus::Of(world()).Died(CreatureKind());
    if (animator) animator->SetTrigger("Die");
    // With the agent disabled, SetDestination and ClearPath do nothing and IsChasing is false, so
    // a behaviour step that still runs cannot move the body.
    if (agent) agent->SetEnabled(false);
    // The orc leaves the room right after its death: the cry is played where it fell, not on the orc.
    if (_DeathSound) ew::AudioListener::Of(world()).PlayClipAtPoint(_DeathSound, transform().position());
}

void OrcMovement::MasterDie() {
    auto* view = View();
    if (!CreatureAuthority::IsMaster(view)) return;
    if (!lootTemplate.empty() && world().random.value() < 1.0f) {
        // The scatter is a full sphere and can point down: 0.35 m up with an offset of -2 m lands
        // 1.65 m below the orc's position, hence the pass through DropPointAboveGround.
        const ew::Vector3 at =
            DropPointAboveGround(world(), transform().position() + ew::Vector3::up() * LOOT_HEIGHT +
                                              world().random.insideUnitSphere() * LOOT_SCATTER);
        net::Network::Of(world()).Instantiate(lootTemplate, at, ew::Quaternion::identity(), net::Scope::Room);
    }
    // Last, since the loot position is read from the orc while it still exists.
    CreatureAuthority::RemoveDead(view);
}

void OrcMovement::OwnerDestroy() {
    CreatureAuthority::OwnerDestroy(View());
}
