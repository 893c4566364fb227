#include "AI/WolfAI.h"

#include <algorithm>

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
#include "AI/CreatureDrop.h"
#include "AI/CreatureRandom.h"
#include "AI/HealthBar.h"
#include "Player/PlayerStatus.h"

namespace {

constexpr const char* kTakeDamage = "TakeDamage";
constexpr const char* kServerTakeDamage = "Server_TakeDamage";
constexpr const char* kSyncHealthBar = "RPC_SyncHealthBar";
constexpr const char* kPlayDeathFX = "RPC_PlayDeathFX";
constexpr const char* kMasterHandleDeath = "RPC_MasterHandleDeath";
constexpr const char* kOwnerDestroy = "RPC_OwnerDestroy";
constexpr const char* kPlaySound = "PlaySoundRPC";
constexpr const char* kPlayerTag = "Player";

const char* StateText(WolfAI::State s) {
    switch (s) {
        case WolfAI::State::Patrol:
            return "Patrol";
        case WolfAI::State::Chase:
            return "Chase";
        case WolfAI::State::Return:
            return "Return";
    }
    return "Patrol";
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

net::NetworkedObject* WolfAI::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool WolfAI::IsMaster() const {
    return CreatureAuthority::IsMaster(View());
}

bool WolfAI::IsMasterOwner() const {
    return CreatureAuthority::IsMasterOwner(View());
}

bool WolfAI::AgentUsable() const {
    return agent && agent->enabled();
}

void WolfAI::EnableAgent(bool on) {
    if (agent && agent->enabled() != on) agent->SetEnabled(on);
}

bool WolfAI::Arrived() const {
    if (!agent) return true;
    // The agent halts `stoppingDistance` short of its destination and keeps its path there, so beyond
    // "no path" and "nearly there", a halt within that distance is an arrival too: otherwise a wolf with
    // a stopping distance would stand at its first patrol point for ever.
    const float left = agent->remainingDistance();
    return !agent->hasPath() || left < 0.1f * agent->stoppingDistance ||
           (left <= agent->stoppingDistance + ARRIVE_SLACK && agent->velocity().sqrMagnitude() < 0.01f);
}

// ---- lifecycle -------------------------------------------------------------------------------------

void WolfAI::Awake() {
    auto* view = View();
    if (view) {
        // A hit comes from whoever struck the wolf, and every peer that hears it forwards the damage: both
        // come from any member. What the master decides (bar, death, removal, the bite's sound) is
        // accepted from the master alone.
        view->RegisterRpc(kTakeDamage, net::RpcSender::Anyone, this, &WolfAI::TakeDamage);
        view->RegisterRpc(kServerTakeDamage, net::RpcSender::Anyone, this, &WolfAI::Server_TakeDamage);
        view->RegisterRpc(kSyncHealthBar, net::RpcSender::Master, this, &WolfAI::RPC_SyncHealthBar);
        view->RegisterRpc(kPlayDeathFX, net::RpcSender::Master, this, &WolfAI::RPC_PlayDeathFX);
        view->RegisterRpc(kMasterHandleDeath, net::RpcSender::Master, this, &WolfAI::RPC_MasterHandleDeath);
        view->RegisterRpc(kOwnerDestroy, net::RpcSender::Master, this, &WolfAI::RPC_OwnerDestroy);
        view->RegisterRpc(kPlaySound, net::RpcSender::Master, this, &WolfAI::PlaySoundRPC);
    }
    subscription_.Listen(*this, this);
}

void WolfAI::Start() {
    started_ = true;
    EnsureInit();
    if (!counted_) {
        counted_ = true;
        CreatureCensus::Of(world()).Spawned(CreatureKind());
    }
    if (IsMaster()) StartFSM();
}

void WolfAI::OnEnable() {
    // The first enable comes before the start; the start does the same then.
    if (!started_) return;
    EnsureInit();
    if (IsMaster()) StartFSM();
}

void WolfAI::OnDisable() {
    StopRoutine(_fsm);
    fsmStarted = false;
    isWaiting = false;
}

void WolfAI::OnDestroy() {
    subscription_.Stop(*this, this);
}

void WolfAI::EnsureInit() {
    if (initialized) return;
    if (!agent) agent = GetComponent<ew::NavMeshAgent>();
    if (!animator) animator = GetComponentInChildren<ew::Animator>();
    spawnPoint = transform().position();
    // A copy that already heard the master's stream (a late joiner's) keeps the health it was told.
    if (!healthKnown_) _StartHealth = _Health;
    EnsureOwnershipToMasterSafe();
    if (agent) {
        EnableAgent(IsMaster());
        TryReenterNavMesh();
    }
    initialized = true;
}

void WolfAI::StartFSM() {
    if (fsmStarted || !gameObject()->activeInHierarchy() || !enabled() || isDie) return;
    fsmStarted = true;
    StopRoutine(_fsm);
    _fsm = StartRoutine(StateMachine());
}

void WolfAI::EnsureOwnershipToMasterSafe() {
    CreatureAuthority::EnsureOwnershipToMasterSafe(*this, View(), ownershipRoutine_);
}

void WolfAI::OnMasterClientSwitched(const net::Player& newMaster) {
    if (isDie) return;
    if (newMaster.actor == net::Network::Of(world()).LocalActor()) {
        EnsureOwnershipToMasterSafe();
        EnableAgent(true);
        TryReenterNavMesh();
        // The chase goes on after the player the old master streamed.
        if (!targetPlayer && shownTargetView_ != 0)
            if (auto* view = net::Network::Of(world()).Find(shownTargetView_))
                targetPlayer = view->gameObject();
        if (started_) StartFSM();
    } else {
        StopRoutine(_fsm);
        StopRoutine(patrolRoutine_);
        fsmStarted = false;
        isWaiting = false;
        EnableAgent(false);
    }
}

void WolfAI::TryReenterNavMesh() {
    if (!agent) return;
    auto& nav = world().Service<ew::NavMeshWorld>();
    ew::NavMeshHit hit;
    if (agent->enabled()) {
        if (agent->isOnNavMesh()) return;
        if (nav.SamplePosition(transform().position(), hit, REENTER_ENABLED)) {
            transform().SetPosition(hit.position);
            agent->Warp(hit.position);
        } else {
            agent->SetEnabled(false);
        }
        return;
    }
    if (nav.SamplePosition(transform().position(), hit, REENTER_DISABLED))
        transform().SetPosition(hit.position);
}

// ---- the state machine -----------------------------------------------------------------------------

ew::Routine WolfAI::StateMachine() {
    if (!agent) co_return;
    while (true) {
        if (IsMaster() && !IsMasterOwner()) EnsureOwnershipToMasterSafe();
        if (IsMasterOwner()) {
            if (agent && agent->enabled()) TryReenterNavMesh();
            switch (currentState) {
                case State::Return:
                    ReturnToPatrol();
                    break;
                case State::Chase:
                    Chase();
                    break;
                case State::Patrol:
                    Patrol();
                    break;
            }
            UpdateAnimator();
            co_await ew::WaitRealtime(STEP_TIME);
        } else {
            co_await ew::NextFrame();
        }
    }
}

void WolfAI::Notice() {
    if (ew::SceneObject* player = FindClosestPlayer()) {
        targetPlayer = player;
        currentState = State::Chase;
    }
}

void WolfAI::Patrol() {
    if (!AgentUsable()) return;
    if (Arrived() && !isWaiting && gameObject()->activeInHierarchy())
        patrolRoutine_ = StartRoutine(PatrolRoutine());
    Notice();
}

ew::Routine WolfAI::PatrolRoutine() {
    if (!AgentUsable()) co_return;
    isWaiting = true;
    agent->ResetPath();
    co_await ew::WaitRealtime(idleTime);
    auto& nav = world().Service<ew::NavMeshWorld>();
    for (int i = 0; i < PATROL_TRIES && AgentUsable(); ++i) {
        ew::Vector3 offset = CreatureRandom(world()).insideUnitSphere() * patrolRadius;
        ew::Vector3 point(spawnPoint.x + offset.x, spawnPoint.y, spawnPoint.z + offset.z);
        ew::NavMeshHit hit;
        if (nav.SamplePosition(point, hit, PATROL_SAMPLE)) {
            if (agent->isOnNavMesh()) agent->SetDestination(hit.position);
            break;
        }
    }
    isWaiting = false;
}

ew::SceneObject* WolfAI::FindClosestPlayer() const {
    ew::SceneObject* best = nullptr;
    float bestDistance = detectionRadius;
    const ew::Vector3 at = transform().position();
    for (ew::SceneObject* p : world().FindObjectsWithTag(kPlayerTag)) {
        if (auto* status = p->GetComponent<PlayerStatus>(); status && status->_Downed) continue;
        float d = ew::Vector3::Distance(at, p->transform().position());
        if (d < bestDistance) best = p, bestDistance = d;
    }
    return best;
}

void WolfAI::Chase() {
    if (!AgentUsable()) return;
    if (!targetPlayer) {
        currentState = State::Return;
        return;
    }
    const ew::Vector3 target = targetPlayer->transform().position();
    const float d = ew::Vector3::Distance(transform().position(), target);
    if (d > giveUpRadius) {
        targetPlayer = nullptr;
        currentState = State::Return;
        return;
    }
    if (agent->isOnNavMesh()) agent->SetDestination(target);
    const double now = time().realtimeSinceStartup;
    if (d <= attackDistance && now - lastAttackTime > attackCooldown) {
        lastAttackTime = now;
        Attack();
        if (targetPlayer) {
            ew::Vector3 look = targetPlayer->transform().position() - transform().position();
            look.y = 0;
            if (look.sqrMagnitude() > 1e-6f) transform().SetRotation(ew::Quaternion::LookRotation(look));
        }
    }
}

void WolfAI::Attack() {
    if (animator) animator->SetTrigger("Attack");
    if (auto* view = View()) view->Rpc(kPlaySound, net::Target::ToAll);
    ew::RaycastHit hit;
    const ew::Vector3 origin = transform().position() + ew::Vector3::up() * RAY_HEIGHT;
    if (!world().Service<ew::PhysicsWorld>().Raycast(origin, transform().forward(), hit, RAY_LENGTH) ||
        !hit.collider)
        return;
    ew::SceneObject* struck = hit.collider->gameObject();
    auto* playerView = struck->GetComponent<net::NetworkedObject>();
    if (!struck->CompareTag(kPlayerTag) || !playerView || playerView->viewId() == 0) return;
    playerView->Rpc(kTakeDamage, net::Target::ToAll, _AttackValue);
    CreatureCensus::Of(world()).DamagedPlayer(CreatureKind(), _AttackValue);
    if (auto* status = struck->GetComponent<PlayerStatus>(); status && status->_Downed) {
        targetPlayer = nullptr;
        currentState = State::Return;
    }
}

void WolfAI::ReturnToPatrol() {
    if (!AgentUsable()) return;
    if (Arrived() &&
        ew::Vector3::Distance(agent->destination(), spawnPoint) < 0.5f + agent->stoppingDistance) {
        currentState = State::Patrol;
    } else if (agent->isOnNavMesh()) {
        agent->SetDestination(spawnPoint);
    }
    Notice();
}

void WolfAI::UpdateAnimator() {
    if (!animator || !agent) return;
    animator->SetFloat("Speed", agent->enabled() ? agent->velocity().magnitude() : 0.0f);
}

// ---- hits ------------------------------------------------------------------------------------------

void WolfAI::SendHit(CreatureHitSource source, ew::Vector3 from, int damage) {
    (void)source;
    (void)from;
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    // To all but never buffered (also for shots and traps): a replayed hit would be forwarded to the
    // master again by every player who joins later.
    view->Rpc(kTakeDamage, net::Target::ToAll, damage);
}

void WolfAI::TakeDamage(int amount) {
    if (auto* view = View(); view && view->viewId() != 0)
        view->Rpc(kServerTakeDamage, net::Target::ToMaster, amount);
}

void WolfAI::Server_TakeDamage(int amount) {
    if (!IsMaster() || isDie) return;
    _Health = std::clamp(_Health - amount, 0, _StartHealth);
    auto* view = View();
    if (!view) return;
    view->Rpc(kSyncHealthBar, net::Target::ToAll, _Health, _StartHealth);
    if (_Health == 0) {
        view->Rpc(kPlayDeathFX, net::Target::ToAll);
        view->Rpc(kMasterHandleDeath, net::Target::ToMaster);
    } else if (animator) {
        animator->SetTrigger("GetHit");
    }
}

void WolfAI::RPC_SyncHealthBar(int cur, int max) {
    // The master's numbers, so that whoever takes the wolf over goes on with them.
    if (!IsMaster() && max > 0) {
        _StartHealth = max;
        _Health = std::clamp(cur, 0, max);
        healthKnown_ = true;
    }
    if (healthBar) healthBar->SyncShow(static_cast<float>(cur), static_cast<float>(max));
}

// ---- death -----------------------------------------------------------------------------------------

void WolfAI::RPC_PlayDeathFX() {
    if (isDie) return;
    isDie = true;
    _Health = 0;
    StopAllRoutines();
    fsmStarted = false;
    isWaiting = false;
    if (animator) animator->SetTrigger("Die");
    EnableAgent(false);
    CreatureCensus::Of(world()).Died(CreatureKind());
}

void WolfAI::RPC_MasterHandleDeath() {
    if (!IsMaster() || _serverDeathHandled) return;
    _serverDeathHandled = true;
    auto& network = net::Network::Of(world());
    const ew::Vector3 p = transform().position() + ew::Vector3::up() * DROP_HEIGHT;
    if (!meatTemplate.empty())
        network.Instantiate(
            meatTemplate,
            DropPointAboveGround(world(), p + CreatureRandom(world()).insideUnitSphere() * DROP_SCATTER),
            ew::Quaternion::identity(), net::Scope::Room);
    if (!furTemplate.empty() && CreatureRandom(world()).value() < FUR_CHANCE)
        network.Instantiate(
            furTemplate,
            DropPointAboveGround(world(), p + CreatureRandom(world()).insideUnitSphere() * DROP_SCATTER),
            ew::Quaternion::identity(), net::Scope::Room);
    if (gameObject()->activeInHierarchy()) StartRoutine(MasterDestroySafely());
}

ew::Routine WolfAI::MasterDestroySafely() {
    syncAnimator_ = false;
    auto* view = View();
    if (!view || view->viewId() == 0) co_return;
    auto& network = net::Network::Of(world());
    auto info = network.client().Object(view->viewId());
    const bool mine = info && info->owner == network.LocalActor() && network.LocalActor() != 0;
    if (mine || CreatureAuthority::OwnerGone(view)) {
        network.Destroy(gameObject());
        co_return;
    }
    if (info && info->ownership == net::Ownership::Fixed) {
        view->RpcToPlayer(kOwnerDestroy, info->owner);
        co_return;
    }
    view->TransferOwnership(network.LocalActor());
    co_await ew::NextFrame();
    network.Destroy(gameObject());
}

void WolfAI::RPC_OwnerDestroy() {
    CreatureAuthority::OwnerDestroy(View());
}

void WolfAI::PlaySoundRPC() {
    if (!_AudioSource) return;
    _AudioSource->pitch = _Pitch;
    _AudioSource->clip = _AttackSound;
    _AudioSource->Play();
}

// ---- report and stream -----------------------------------------------------------------------------

std::string WolfAI::StateName() const {
    return isDie ? "Dead" : StateText(currentState);
}

net::Value WolfAI::WriteObserved() const {
    float speed = agent && agent->enabled() ? agent->velocity().magnitude() : 0.0f;
    int target = 0;
    if (targetPlayer)
        if (auto* v = targetPlayer->GetComponent<net::NetworkedObject>()) target = v->viewId();
    return net::Value(net::Array{syncAnimator_ ? net::Value(speed) : net::Value(), net::Value(_Health),
                                 net::Value(static_cast<int>(currentState)), net::Value(target)});
}

void WolfAI::ReadObserved(const net::Value& v) {
    const net::Array* a = v.As<net::Array>();
    if (!a || a->size() < 4 || isDie) return;
    using IntArg = net::detail::Arg<int>;
    if (net::detail::Arg<float>::Ok((*a)[0]) && animator)
        animator->SetFloat("Speed", net::detail::Arg<float>::Get((*a)[0]));
    if (IntArg::Ok((*a)[1])) {
        _Health = std::clamp(IntArg::Get((*a)[1]), 0, _StartHealth);
        healthKnown_ = true;
    }
    if (IntArg::Ok((*a)[2])) {
        int s = IntArg::Get((*a)[2]);
        if (s >= 0 && s <= static_cast<int>(State::Return)) currentState = static_cast<State>(s);
    }
    if (IntArg::Ok((*a)[3])) {
        shownTargetView_ = IntArg::Get((*a)[3]);
        auto* view = shownTargetView_ != 0 ? net::Network::Of(world()).Find(shownTargetView_) : nullptr;
        targetPlayer = view ? view->gameObject() : nullptr;
    }
}
