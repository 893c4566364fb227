#include "Enviroment/Child.h"

#include <engine/Animator.h>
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
    // Any peer whose physics sees the player arrive may report the find; the first report wins.
    if (auto* view = View())
        view->RegisterRpc<int>("RPC_FoundChild", net::RpcSender::Anyone,
                               [this](int actor) { OnFound(actor); });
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
    if (!playerView) return;
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    view->Rpc("RPC_FoundChild", net::Target::ToAllBuffered, playerView->ownerActor());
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
