#include "Enviroment/Child.h"

#include <engine/Animator.h>
#include <engine/Log.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"
#include "Managers/ChildManager.h"
#include "Player/PlayerMovement.h"

net::NetworkedObject* Child::View() const {
    return GetComponent<net::NetworkedObject>();
}

std::string Child::NameText() const {
    return ChildNameText(_ChildName);
}

ChildManager* Child::Manager() const {
    if (ChildManager* m = _Manager.get()) return m;
    return world().Instance<ChildManager>();
}

void Child::Awake() {
    // A peer reports its own player's arrival; the first report taken wins.
    if (auto* view = View())
        view->RegisterRpc<int>("RPC_FoundChild", net::RpcSender::Anyone,
                               [this](int actor) { OnFoundCall(actor); });
    awakeServerTime_ = net::Network::Of(world()).client().ServerTimestamp();
    // The crying bubble goes up as the child wakes, before any component of the scene starts: the
    // manager's start may seat a child restored from the save (and hide its bubble) before this child's
    // own first frame.
    if (ew::SceneObject* popup = _PopupRoot.get()) popup->SetActive(true);
    if (ew::Image* icon = _Icon.get()) icon->sprite = _crySpr;
}

void Child::OnTriggerEnter(ew::Collider* other) {
    if (_IsFound || !other) return;
    ew::SceneObject* obj = other->gameObject();
    if (!obj || !obj->GetComponent<PlayerMovement>()) return;
    auto* playerView = obj->GetComponent<net::NetworkedObject>();
    if (!playerView) playerView = obj->GetComponentInParent<net::NetworkedObject>();
    if (!playerView || !playerView->IsMine()) return;  // the other players' peers report their own
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    view->Rpc("RPC_FoundChild", net::Target::ToAllBuffered, playerView->ownerActor());
}

void Child::OnFoundCall(int actorNumber) {
    const net::NetworkedObject* view = View();
    if (!view || _IsFound) return;
    const net::RpcInfo& call = view->currentRpc();
    if (call.local) return OnFound(actorNumber);
    if (actorNumber != call.sender) {
        ew::Log::Warning("[Child] \"RPC_FoundChild\" for actor " + std::to_string(actorNumber) +
                         " from actor " + std::to_string(call.sender) +
                         " refused: a peer reports only its own player");
        return;
    }
    // Sent before this copy of the child woke (a replay to a peer that came later): taken as it stands.
    const uint32_t sent = static_cast<uint32_t>(call.serverTime),
                   woke = static_cast<uint32_t>(awakeServerTime_);
    if (static_cast<int32_t>(sent - woke) < 0 || PlayerNear(actorNumber)) return OnFound(actorNumber);
    auto& confirm = confirming_[actorNumber];
    if (!confirm.running()) confirm = StartRoutine(ConfirmRoutine(actorNumber));
}

bool Child::PlayerNear(int actorNumber) const {
    const ew::Vector3 here = transform().position();
    for (PlayerMovement* player : world().FindObjectsOfType<PlayerMovement>()) {
        auto* pv = player->GetComponentInParent<net::NetworkedObject>();
        if (!pv || pv->ownerActor() != actorNumber) continue;
        if ((player->transform().position() - here).magnitude() <= FIND_REACH) return true;
    }
    return false;
}

// The finder's position here may trail its own peer's: the call waits a moment for the player to arrive.
ew::Routine Child::ConfirmRoutine(int actorNumber) {
    float waited = 0;
    while (!_IsFound && waited <= FIND_CONFIRM_TIME) {
        if (PlayerNear(actorNumber)) {
            OnFound(actorNumber);
            co_return;
        }
        co_await ew::NextFrame();
        waited += time().deltaTime;
    }
    if (!_IsFound)
        ew::Log::Warning("[Child] \"RPC_FoundChild\" from actor " + std::to_string(actorNumber) +
                         " refused: the player is not at the child");
}

void Child::OnFound(int actorNumber) {
    if (_IsFound) return;
    _IsFound = true;
    find_ = StartRoutine(FindRoutine(actorNumber));
}

ew::Routine Child::FindRoutine(int actorNumber) {
    if (ew::Animator* anim = _animator.get()) anim->SetBool("Dance", true);
    if (ew::Image* icon = _Icon.get()) icon->sprite = _funnySpr;
    co_await ew::WaitSeconds(FIND_TIME);
    if (ew::Animator* anim = _animator.get()) anim->SetBool("Cry", false);
    if (ew::SceneObject* popup = _PopupRoot.get()) popup->SetActive(false);

    // The master decides the raise, once per find it processes; the clock's call is buffered so later
    // joiners end at the same multiplier.
    if (net::Network::Of(world()).IsMasterClient()) {
        if (DayNightCycle* clock = world().Instance<DayNightCycle>()) {
            if (auto* clockView = clock->GetComponent<net::NetworkedObject>())
                clockView->Rpc("SetNightMultiplier", net::Target::ToAllBuffered, clock->nightMultiplier + 1);
        }
    }
    if (ChildManager* manager = Manager()) manager->CheckChild(NameText(), actorNumber);
}

void Child::FoundChild(ew::Transform* point) {
    if (ew::SceneObject* popup = _PopupRoot.get()) popup->SetActive(false);
    if (!point) return;
    transform().SetPositionAndRotation(point->position(), point->rotation());
}
