/*
 * Runs a duck's wandering, flight, damage and death on the master and its quack and health bar on
 * every peer. A hit enters through SendHit, fans out in ApplyHit, and comes back from TakeDamage
 * as a bar update and, at zero health, a death call to the master. Wander is one long-lived
 * routine that idles while isFleeing is set, so hits steer it through that flag rather than by
 * stopping it. Start, OnEnable and a change of master can each start it, and started_ holds the
 * latter two back until Start has recorded the spawn point.
 */
#include "AI/DuckAI.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <engine/Animator.h>
#include <engine/Camera.h>
#include <engine/Log.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavMeshAgent.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureAuthority.h"
#include "AI/CreatureCensus.h"
#include "AI/CreatureDrop.h"

namespace {

// These strings are what peers match calls by, so they must be the same on all of them. Some
// differ from their handler's name: "RPC_UpdateHealthBar" runs UpdateHealthBar.
constexpr const char* kApplyHit = "ApplyHit";
constexpr const char* kFlee = "Flee";
constexpr const char* kPlaySound = "PlaySoundRPC";
constexpr const char* kTakeDamage = "TakeDamage";
constexpr const char* kUpdateHealthBar = "RPC_UpdateHealthBar";
constexpr const char* kMasterHandleDeath = "RPC_MasterHandleDeath";
constexpr const char* kOwnerDestroy = "RPC_OwnerDestroy";

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

net::NetworkedObject* DuckAI::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool DuckAI::IsMasterOwner() const {
    return CreatureAuthority::IsMasterOwner(View());
}

// ---- lifecycle -------------------------------------------------------------------------------------

void DuckAI::Awake() {
    auto* view = View();
    if (!view) return;
    // A hit is broadcast by whoever struck the duck, and every peer that hears it forwards the flight and
    // the damage to the master: these come from any member. What only the master decides (the bar, the
    // death, the removal) is accepted from the master alone.
    view->RegisterRpc(kApplyHit, net::RpcSender::Anyone, this, &DuckAI::ApplyHit);
    view->RegisterRpc(kFlee, net::RpcSender::Anyone, this, &DuckAI::Flee);
    view->RegisterRpc(kPlaySound, net::RpcSender::Anyone, this, &DuckAI::PlaySoundRPC);
    view->RegisterRpc(kTakeDamage, net::RpcSender::Anyone, this, &DuckAI::TakeDamage);
    view->RegisterRpc(kUpdateHealthBar, net::RpcSender::Master, this, &DuckAI::UpdateHealthBar);
    view->RegisterRpc(kMasterHandleDeath, net::RpcSender::Master, this, &DuckAI::MasterHandleDeath);
    view->RegisterRpc(kOwnerDestroy, net::RpcSender::Master, this, &DuckAI::OwnerDestroy);
    subscription_.Listen(*this, this);
}

void DuckAI::Start() {
    agent = GetComponent<ew::NavMeshAgent>();
    // Wander picks its targets around this point for the duck's whole life; hiding and showing the
    // duck does not move it.
    spawnPoint = transform().position();
    // A copy made for a late joiner may already have heard its health from the master's stream.
    if (!healthKnown_) currentHealth = maxHealth;
    if (healthBarCanvas) healthBarCanvas->SetActive(false);
    started_ = true;
    // Comes before the master test, so every peer counts the duck in its own world's census.
    CreatureCensus::Of(world()).Spawned(CreatureKind());
    if (CreatureAuthority::IsMaster(View())) {
        EnsureOwnershipToMasterSafe();
        StartWandering();
    }
}

void DuckAI::OnEnable() {
    // Shown again by its spawner: the master's copy takes up wandering where the hidden one stopped.
    if (started_ && CreatureAuthority::IsMaster(View())) StartWandering();
}

void DuckAI::OnDisable() {
    // Hiding stops every routine of the duck, the end of a flight among them: a duck shown again must
    // not wait for a flight that can no longer end.
    _aiRoutine = {};
    isFleeing = false;
}

void DuckAI::OnDestroy() {
    subscription_.Stop(*this, this);
}

void DuckAI::OnMasterClientSwitched(const net::Player& newMaster) {
    auto& network = net::Network::Of(world());
    if (newMaster.actor == network.LocalActor()) {
        EnsureOwnershipToMasterSafe();
        // The switch can arrive before Start has run; Start then begins the wandering itself, once
        // the spawn point is known.
        if (started_) StartWandering();
    } else {
        StopRoutine(_aiRoutine);
    }
}

void DuckAI::StartWandering() {
    // Keeps a single Wander loop alive however many callers ask for one. OnDisable empties the
    // handle, which lets a duck shown again pass this test.
    if (_aiRoutine.running() || !gameObject()->activeInHierarchy() || !enabled()) return;
    _aiRoutine = StartRoutine(Wander());
}

void DuckAI::EnsureOwnershipToMasterSafe() {
    CreatureAuthority::EnsureOwnershipToMasterSafe(*this, View(), ownershipRoutine_);
}

// ---- wandering -------------------------------------------------------------------------------------

ew::Routine DuckAI::Wander() {
    while (true) {
        // Checked only between walks. The loop keeps polling instead of ending, so wandering
        // begins by itself once ownership has arrived or a flight is over.
        if (!IsMasterOwner() || isFleeing) {
            co_await ew::NextFrame();
            continue;
        }
        ew::Vector3 offset = world().random.insideUnitSphere() * walkRadius;
        // The height of the random offset is dropped. With a radius of 8, the random point (0.5,
        // 0.6, -0.25) gives a target 4 m along x and -2 m along z from the spawn point, at the
        // spawn point's height.
        ew::Vector3 target(spawnPoint.x + offset.x, spawnPoint.y, spawnPoint.z + offset.z);
        ew::NavMeshHit hit;
        // When no mesh point lies within the sample radius the duck's own position becomes the
        // target, so it has nowhere to walk and goes on to peck.
        target = world().Service<ew::NavMeshWorld>().SamplePosition(target, hit, NAV_SAMPLE_RADIUS)
                     ? hit.position
                     : transform().position();

        if (agent && agent->isOnNavMesh()) {
            agent->SetDestination(target);
            if (animator) animator->SetBool("Run", true);
            float t = 0;
            // The agent is tested again after each frame's wait, as it may be gone by then. A
            // flight that begins during this walk replaces the destination, and this loop then
            // waits for the new one. The timeout frees a duck that cannot reach its target.
            while (agent && (agent->pathPending() || agent->remainingDistance() > ARRIVE_DISTANCE)) {
                t += time().unscaledDeltaTime;
                if (t > WALK_TIMEOUT) break;
                co_await ew::NextFrame();
            }
        }
        if (animator) {
            animator->SetBool("Run", false);
            animator->SetTrigger("Pecks");
        }
        co_await ew::WaitRealtime(idleTime);
    }
}

// ---- hits ------------------------------------------------------------------------------------------

void DuckAI::SendHit(ew::Vector3 attackerPos, int hitValue) {
    auto* view = View();
    // A hit on a duck without a view, or whose view has no id yet, is dropped and not kept for
    // later.
    if (!view || view->viewId() == 0) return;
    view->Rpc(kApplyHit, net::Target::ToAll, attackerPos, hitValue);
}

void DuckAI::SendHit(CreatureHitSource source, ew::Vector3 from, int damage) {
    // A trap's hit ends here. Melee and shot are sent alike, and the source itself does not travel
    // with the message.
    if (!AcceptsHit(source)) return;
    SendHit(from, damage);
}

std::string DuckAI::StateName() const {
    if (!gameObject()->activeInHierarchy()) return "Hidden";
    // Flee sets isFleeing on the master alone, so other peers report the streamed flag. The
    // ownership test keeps a peer that took the duck over from reporting the last flag it received
    // from the old master.
    return isFleeing || (!IsMasterOwner() && shownFleeing_) ? "Flee" : "Wander";
}

net::Value DuckAI::WriteObserved() const {
    // ReadObserved takes these by position: walking, health, fleeing. A change of order or type
    // has to be made in both.
    return net::Value(net::Array{net::Value(animator ? animator->GetBool("Run") : false),
                                 net::Value(currentHealth), net::Value(isFleeing)});
}

void DuckAI::ReadObserved(const net::Value& v) {
    const net::Array* a = v.As<net::Array>();
    // A short or foreign value is ignored whole; past this test each entry is checked by itself,
    // so one of the wrong type leaves only its own field unchanged.
    if (!a || a->size() < 3) return;
    if (auto* run = (*a)[0].As<bool>(); run && animator) animator->SetBool("Run", *run);
    // Health as the master has it: a peer that takes over the duck goes on from there.
    const net::Value& health = (*a)[1];
    if (net::detail::Arg<int>::Ok(health)) {
        // The master's health can be below zero after a killing hit; here it shows as 0.
        currentHealth = std::clamp(net::detail::Arg<int>::Get(health), 0, maxHealth);
        healthKnown_ = true;
    }
    // The flight is shown only: it ends on the master's clock, which a new master does not have.
    if (auto* fleeing = (*a)[2].As<bool>()) shownFleeing_ = *fleeing;
}

void DuckAI::ApplyHit(ew::Vector3 attackerPos, int hitValue) {
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    // Every receiving peer runs this. With three peers, one hit of 10 reaches the master as three
    // TakeDamage calls and takes 30 of the default 40 hit points.
    view->Rpc(kFlee, net::Target::ToMaster, attackerPos);
    view->Rpc(kPlaySound, net::Target::ToAll);
    view->Rpc(kTakeDamage, net::Target::ToMaster, hitValue);
}

void DuckAI::PlaySoundRPC() {
    if (!_AudioSource) return;
    _AudioSource->pitch = world().random.Range(QUACK_PITCH_MIN, QUACK_PITCH_MAX);
    _AudioSource->clip = _QuackSound;
    _AudioSource->Play();
}

void DuckAI::Flee(ew::Vector3 fromPosition) {
    if (!CreatureAuthority::IsMaster(View()) || currentHealth <= 0) return;
    ew::Vector3 position = transform().position();
    ew::Vector3 dir = position - fromPosition;
    float length = dir.magnitude();
    // An attacker standing on the duck's own position gives no direction; zero avoids the division
    // and makes the flight target the duck's position. Otherwise a duck at x = 2 hit from x = 0
    // aims for x = 8 with the default distance of 6.
    dir = length > 0.00001f ? dir / length : ew::Vector3::zero();

    ew::NavMeshHit hit;
    // Without a mesh point near the target the agent keeps its earlier destination, while the
    // jump, the run and the fleeing flag still follow.
    if (agent && agent->isOnNavMesh() &&
        world().Service<ew::NavMeshWorld>().SamplePosition(position + dir * fleeDistance, hit,
                                                           NAV_SAMPLE_RADIUS))
        agent->SetDestination(hit.position);
    if (animator) {
        animator->ResetTrigger("Jump");
        animator->SetTrigger("Jump");
        animator->SetBool("Run", true);
    }
    isFleeing = true;
    // Each flight ends on its own clock; the first to run out clears the flag, as a later hit's flight
    // does not extend an earlier one.
    if (gameObject()->activeInHierarchy() && enabled()) StartRoutine(FleeTimer());
}

ew::Routine DuckAI::FleeTimer() {
    // With hits at 0 s and 2 s the flag clears at 3 s, and the second timer clears it again at 5
    // s.
    co_await ew::WaitRealtime(FLEE_TIME);
    isFleeing = false;
}

void DuckAI::TakeDamage(int amount) {
    auto* view = View();
    // Hits that arrive after the killing one stop here, so they send neither another bar update
    // nor another death call.
    if (!CreatureAuthority::IsMaster(view) || currentHealth <= 0) return;
    currentHealth -= amount;
    // From 40 hit points, a hit of 25 leaves 15 and a fill of 0.375; a second one leaves -10,
    // which the clamp shows as an empty bar. A maximum of 0 gives an empty bar without dividing.
    float fill = maxHealth > 0 ? std::clamp(static_cast<float>(currentHealth) / static_cast<float>(maxHealth),
                                            0.0f, 1.0f)
                               : 0.0f;
    view->Rpc(kUpdateHealthBar, net::Target::ToAll, fill);
    if (currentHealth <= 0) view->Rpc(kMasterHandleDeath, net::Target::ToMaster);
}

// ---- health bar ------------------------------------------------------------------------------------

void DuckAI::UpdateHealthBar(float fill) {
    // The master already holds the exact number. Other peers recover it from the fraction: 0.375
    // of 40 rounds to 15, provided their maxHealth is the same.
    if (!CreatureAuthority::IsMaster(View())) {
        currentHealth =
            static_cast<int>(std::lround(std::clamp(fill, 0.0f, 1.0f) * static_cast<float>(maxHealth)));
        healthKnown_ = true;
    }
    // Stands ahead of the canvas test so that a duck without a bar is counted too. The flag limits
    // each peer to one count per duck.
    if (fill <= 0 && !deathCounted_) {
        deathCounted_ = true;
        CreatureCensus::Of(world()).Died(CreatureKind());
    }
    if (!healthBarCanvas) return;
    try {
        healthBarCanvas->SetActive(true);
        if (fillImage) fillImage->SetFillAmount(fill);
        // A timer left from an earlier hit would hide the bar too soon: with hits at 0 s and 1.5 s
        // it would vanish at 2 s instead of 3.5 s.
        StopRoutine(hideHealthBarRoutine);
        StopRoutine(rotateCanvasRoutine);
        if (gameObject()->activeInHierarchy() && enabled()) {
            hideHealthBarRoutine = StartRoutine(HideBarLater());
            rotateCanvasRoutine = StartRoutine(TurnBarToCamera());
        }
    } catch (const std::exception& e) {
        // There is no stack trace to add in this runtime; the handler's name stands in for it.
        ew::Log::Error(std::string("RPC_UpdateHealthBar Error: ") + e.what() + "\n" +
                       "DuckAI::UpdateHealthBar");
    }
}

ew::Routine DuckAI::HideBarLater() {
    co_await ew::WaitRealtime(BAR_TIME);
    if (healthBarCanvas) healthBarCanvas->SetActive(false);
}

ew::Routine DuckAI::TurnBarToCamera() {
    double end = time().realtimeSinceStartup + BAR_TIME;
    while (time().realtimeSinceStartup < end) {
        // Looked up anew each frame, so the bar follows a change of main camera.
        ew::Camera* cam = ew::Camera::main(world());
        if (cam && healthBarCanvas) {
            ew::Transform& bar = healthBarCanvas->transform();
            ew::Vector3 toCam = cam->transform().position() - bar.position();
            // A bar at the camera's own position has no direction to look in and keeps its
            // rotation. The half turn points its forward axis away from the camera.
            if (toCam.sqrMagnitude() > 1e-10f)
                bar.SetRotation(ew::Quaternion::LookRotation(toCam) *
                                ew::Quaternion::AngleAxis(180, ew::Vector3::up()));
        }
        co_await ew::NextFrame();
    }
}

// ---- death -----------------------------------------------------------------------------------------

void DuckAI::MasterHandleDeath() {
    auto* view = View();
    // The flag admits one death only, so a repeated call cannot drop the meat twice; IsAlive reads
    // it as well.
    if (!CreatureAuthority::IsMaster(view) || _serverDeathHandled) return;
    _serverDeathHandled = true;
    auto& network = net::Network::Of(world());
    ew::Vector3 drop = transform().position() + ew::Vector3::up() * DROP_HEIGHT;
    if (!meatTemplate.empty())
        network.Instantiate(meatTemplate, drop, ew::Quaternion::identity(), net::Scope::Room);
    // The chance is drawn only when a foot template is set, so a duck without one takes no number
    // from the world's random stream here.
    if (!footTemplate.empty() && world().random.value() < FOOT_CHANCE)
        network.Instantiate(
            footTemplate,
            DropPointAboveGround(world(), drop + world().random.insideUnitSphere() * FOOT_SCATTER),
            ew::Quaternion::identity(), net::Scope::Room);
    // Comes last, since the drops are placed from the duck's own position.
    CreatureAuthority::RemoveDead(view);
}

void DuckAI::OwnerDestroy() {
    CreatureAuthority::OwnerDestroy(View());
}
