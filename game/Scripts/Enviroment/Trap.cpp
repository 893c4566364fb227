/*
 * Runs one catch from arming to removal. Active() starts a delay that sets IsActive, and
 * OnTriggerEnter then sends three remote calls in a fixed order: close, damage, removal. The
 * handlers registered in Awake() check the sender through FromPlacer() before running the RPC_
 * methods. Without a network id, or when a close or damage call cannot be sent, the same methods
 * run locally. `armed` is the shared state that makes the trap single-use.
 */
#include "Enviroment/Trap.h"

#include <string>

#include <engine/Audio.h>
#include <engine/Log.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureTarget.h"
#include "Player/PlayerStatus.h"
#include "Save/SaveableLoot.h"

namespace {
constexpr const char* kClose = "RPC_Close";
constexpr const char* kRequestDamage = "RPC_RequestDamage";
constexpr const char* kOwnerDestroyAfter = "RPC_OwnerDestroyAfter";

// The networked object on `o` or its nearest parent that has one.
net::NetworkedObject* NetworkedInParent(ew::SceneObject* o) {
    return o ? o->GetComponentInParent<net::NetworkedObject>() : nullptr;
}
}  // namespace

net::NetworkedObject* Trap::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Trap::Awake() {
    if (leftJaw) leftOpen = leftJaw->rotation();
    if (rightJaw) rightOpen = rightJaw->rotation();
    // Multiplying on the right turns each jaw about its own X axis. With closeAngleX at 90 the
    // left jaw turns +90 degrees and the right one -90, so they meet. A missing jaw leaves unused
    // values here, as RPC_Close() skips it.
    leftClosed = leftOpen * ew::Quaternion::Euler(closeAngleX, 0, 0);
    rightClosed = rightOpen * ew::Quaternion::Euler(-closeAngleX, 0, 0);
    if (auto* view = View()) {
        // The peer that saw the catch sends these; it is whichever member placed the trap.
        view->RegisterRpc(kClose, net::RpcSender::Anyone, [this] {
            if (FromPlacer()) RPC_Close();
        });
        view->RegisterRpc<int>(kRequestDamage, net::RpcSender::Anyone, [this](int victim) {
            if (FromPlacer()) RPC_RequestDamage(victim);
        });
        view->RegisterRpc<float>(kOwnerDestroyAfter, net::RpcSender::Anyone, [this](float delay) {
            if (FromPlacer()) RPC_OwnerDestroyAfter(delay);
        });
    }
}

// Must run inside a remote call's handler, because currentRpc() supplies the sender being
// compared. False makes the handler drop the call.
bool Trap::FromPlacer() const {
    auto* view = View();
    if (!view) return true;
    const int sender = view->currentRpc().sender;
    if (sender == view->creatorActor() || sender == view->ownerActor()) return true;
    ew::Log::Warning("[Trap] Ignored a call from actor " + std::to_string(sender) +
                     ", whose peer does not watch this trap");
    return false;
}

void Trap::Active() {
    StartRoutine(ActivateLater());
}

ew::Routine Trap::ActivateLater() {
    co_await ew::WaitSeconds(ARM_DELAY);
    IsActive = true;
}

void Trap::OnTriggerEnter(ew::Collider* other) {
    // IsActive holds only where Active() ran, so copies on other peers ignore the collider.
    // `armed` is already false after the first catch.
    if (!IsActive || !armed || !other) return;
    if (auto* marker = GetComponent<SaveableLoot>()) marker->MarkConsumed();
    auto* view = View();
    const bool networked = view && view->viewId() != 0;
    // Closing has to come before the removal is scheduled, here and on the owner's peer:
    // RPC_Close() stops all routines and would end a removal already waiting.
    if (!networked || !view->Rpc(kClose, net::Target::ToAll)) RPC_Close();

    // The collider may sit on a child of the victim, hence the search through its parents.
    // Something without a networked object still springs the trap but takes no damage.
    if (net::NetworkedObject* victim = NetworkedInParent(other->gameObject())) {
        if (!networked || !view->Rpc(kRequestDamage, net::Target::ToMaster, victim->viewId()))
            RPC_RequestDamage(victim->viewId());
    }
    auto& network = net::Network::Of(world());
    // Zero stands for no owning player and leads to the fallback below, which runs outside a room
    // or on the master.
    const int owner = networked ? view->ownerActor() : 0;
    if (owner > 0 && network.InRoom()) {
        view->RpcToPlayer(kOwnerDestroyAfter, owner, lifeAfterClose);
    } else if (!network.InRoom() || network.IsMasterClient()) {
        StartRoutine(MasterFallbackRemoval(lifeAfterClose));
    }
}

void Trap::RPC_Close() {
    // A repeated close must end here, since going on would restart the jaws and stop the pending
    // removal.
    if (!armed) return;
    armed = false;
    if (_FX) _FX->SetActive(true);
    if (_SnapSound) _SnapSound->Play();
    StopAllRoutines();  // also a pending activation
    if (leftJaw) StartRoutine(JawRoutine(leftJaw, leftClosed, closeTime));
    if (rightJaw) StartRoutine(JawRoutine(rightJaw, rightClosed, closeTime));
}

// Interpolates from the starting rotation rather than the current one, so the speed stays even.
// With 0.15 s and frames of 0.06 s, t goes 0.4, 0.8, 1, and the next pass sets the exact target. A
// duration of zero sets the target at once.
ew::Routine Trap::JawRoutine(ew::Ref<ew::Transform> jaw, ew::Quaternion target, float duration) {
    if (!jaw) co_return;
    const ew::Quaternion start = jaw->rotation();
    float elapsed = 0;
    while (true) {
        // The jaw can disappear between frames, so the reference is tested again on each pass.
        if (!jaw) co_return;
        if (elapsed >= duration) {
            jaw->SetRotation(target);
            co_return;
        }
        elapsed += static_cast<float>(time().deltaTime);
        const float t = duration > 0 ? ew::Mathf::Clamp01(elapsed / duration) : 1.0f;
        jaw->SetRotation(ew::Quaternion::Slerp(start, target, t));
        co_await ew::NextFrame();
    }
}

void Trap::RPC_RequestDamage(int victimViewId) {
    auto& network = net::Network::Of(world());
    // Outside a room there is no master to ask, so the local caller applies the damage itself.
    if (network.InRoom() && !network.IsMasterClient()) return;
    net::NetworkedObject* victim = network.Find(victimViewId);
    if (!victim) return;  // gone before the master heard of the catch
    ew::SceneObject* o = victim->gameObject();
    // Players are handled first and both paths return, so a player is never also looked up as a
    // creature. The direct TakeDamage() serves a player without a network id or a call that could
    // not be sent.
    if (auto* status = o->GetComponentInParent<PlayerStatus>()) {
        auto* playerView = status->GetComponent<net::NetworkedObject>();
        if (playerView && playerView->viewId() != 0 &&
            playerView->Rpc("TakeDamage", net::Target::ToAll, damage))
            return;
        status->TakeDamage(damage);
        return;
    }
    // Wolves and orcs take twice the damage through their own damage message (routed by the creature:
    // hits are never buffered, or a late joiner's replay would hurt it again); other creatures (ducks,
    // the moose) and loot are not hurt by a trap.
    if (CreatureTarget* creature = FindCreatureTarget(o, CreatureHitSource::Trap)) {
        const auto kind = creature->CreatureKind();
        if ((kind == "Wolf" || kind == "Orc") && creature->IsAlive() &&
            creature->AcceptsHit(CreatureHitSource::Trap))
            creature->SendHit(CreatureHitSource::Trap, transform().position(), damage * 2);
    }
}

void Trap::RPC_OwnerDestroyAfter(float delay) {
    auto* view = View();
    if (!view || !view->IsMine()) return;
    StartRoutine(OwnerDestroyAfter(delay));
}

ew::Routine Trap::OwnerDestroyAfter(float delay) {
    co_await ew::WaitSeconds(delay);
    auto* view = View();
    // Ownership may have passed to another peer during the delay, so it is checked again before
    // destroying.
    if (view && view->IsMine()) net::Network::Of(world()).Destroy(gameObject());
}

ew::Routine Trap::MasterFallbackRemoval(float delay) {
    co_await ew::WaitSeconds(delay);
    // Room, master role and owner are read after the wait, because each can change during it.
    // Outside a room the world destroys the trap; inside one the removal goes through the network.
    auto& network = net::Network::Of(world());
    auto* view = View();
    if (!network.InRoom()) {
        world().Destroy(gameObject());
        co_return;
    }
    if (network.IsMasterClient() && view && !view->IsMine()) network.Destroy(gameObject());
}
