/*
 * Runs an orc's close-range strike as a timed sequence. CheckAttack, on the master, picks a target
 * and starts Attack, which announces the swing to all peers, waits, sends the damage to the
 * target's networked object and waits again. The canAttack flag ties these together: it is closed
 * for the whole sequence and reopened at its end or when the orc is disabled.
 */
#include "AI/OrcMeleeAttack.h"

#include <engine/Animator.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureAuthority.h"
#include "AI/CreatureCensus.h"

namespace {
constexpr const char* kTriggerAttack = "TriggerAttack";
constexpr const char* kTakeDamage = "TakeDamage";

// A networked object with a recorded owner: a player's object (room objects have none).
bool HasOwner(const net::NetworkedObject* view) {
    // View id 0 is ruled out first, as it cannot name an object in the client's records.
    if (!view || view->viewId() == 0) return false;
    auto info = net::Network::Of(view->world()).client().Object(view->viewId());
    return info && info->owner != 0;
}

}  // namespace

net::NetworkedObject* OrcMeleeAttack::View() const {
    return GetComponent<net::NetworkedObject>();
}

void OrcMeleeAttack::Awake() {
    if (auto* view = View())
        view->RegisterRpc(kTriggerAttack, net::RpcSender::Master, this, &OrcMeleeAttack::TriggerAttack);
}

void OrcMeleeAttack::OnDisable() {
    // A hidden orc's swing ends with it; shown again, it may strike at once.
    canAttack = true;
}

void OrcMeleeAttack::CheckAttack() {
    if (!CreatureAuthority::IsMaster(View())) return;
    ew::Vector3 here = transform().position();
    auto hits = world().Service<ew::PhysicsWorld>().OverlapSphere(here, attackRange, playerLayer);
    if (hits.empty()) return;
    ew::Transform& first = hits.front()->transform();
    // The query finds colliders touching the sphere, while this measures to the player's position:
    // a body that reaches inside 2 m with its position at 2.3 m is not attacked.
    if (ew::Vector3::Distance(first.position(), here) <= attackRange && canAttack) {
        targetPlayer = &first;
        StartRoutine(Attack());
    }
}

ew::Routine OrcMeleeAttack::Attack() {
    // Closed before the first wait, so a CheckAttack during the swing cannot start a second one.
    canAttack = false;
    if (auto* view = View()) view->Rpc(kTriggerAttack, net::Target::ToAll);
    co_await ew::WaitSeconds(BLOW_DELAY);
    // Read again after the wait, because the target may have disappeared during the swing.
    if (ew::Transform* target = targetPlayer.get()) {
        auto* targetView = target->gameObject()->GetComponent<net::NetworkedObject>();
        if (HasOwner(targetView)) {
            targetView->Rpc(kTakeDamage, net::Target::ToAllBuffered, damage);
            CreatureCensus::Of(world()).DamagedPlayer("Orc", damage);
        }
    }
    // With the defaults this waits 1.5 - 0.5 = 1 s, so swings are at least 0.2 + 1 = 1.2 s apart.
    co_await ew::WaitSeconds(attackDelay - REARM_SHORTEN);
    canAttack = true;
}

void OrcMeleeAttack::TriggerAttack() {
    if (animator) animator->SetTrigger("Attack");
    if (_AudioSource && _SwingSound) _AudioSource->PlayOneShot(_SwingSound);
}
