/*
 * Opens a door once, either through Open() or when a loose key with the matching item name enters
 * the trigger. Both paths end in ApplyOpen, called directly outside a room and through a buffered
 * call inside one, so players who join later also get the open door. A second buffered call
 * carries the key's view id, so that each peer removes its own copy.
 */
#include "Enviroment/LockDoor.h"

#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/KeySpawner.h"
#include "Enviroment/LootableObject.h"
#include "Player/PlayerMovement.h"

namespace {
constexpr const char* kOpenDoor = "OpenDoorRPC";
constexpr const char* kDestroyObject = "DestroyObjectRPC";
constexpr float kSettledAngle = 0.1f;  // degrees: the swing ends this close to its target
}  // namespace

net::NetworkedObject* LockDoor::View() const {
    return GetComponent<net::NetworkedObject>();
}

void LockDoor::Awake() {
    auto* view = View();
    if (!view) return;
    view->RegisterRpc<>(kOpenDoor, net::RpcSender::Anyone, [this] { ApplyOpen(); });
    view->RegisterRpc<int>(kDestroyObject, net::RpcSender::Anyone,
                           [this](int viewId) { DestroyObject(viewId); });
}

// A door whose view id is still 0 counts as outside a room, so it opens on this peer alone.
bool LockDoor::InRoom() const {
    auto* view = View();
    return view && view->viewId() != 0 && net::Network::Of(world()).InRoom();
}

void LockDoor::Open() {
    if (isOpened) return;
    if (InRoom())
        View()->Rpc(kOpenDoor, net::Target::ToAllBuffered);
    else
        ApplyOpen();
}

void LockDoor::OnTriggerEnter(ew::Collider* other) {
    if (isOpened || !other || !other->gameObject()) return;
    ew::SceneObject* obj = other->gameObject();
    auto* loot = obj->GetComponentInParent<LootableObject>();
    if (!loot) return;
    // A key held in a player's hand passes with its player: only a key lying loose opens the door.
    if (loot->gameObject()->GetComponentInParent<PlayerMovement>()) return;
    lootableObject = loot;
    // An empty _KeyName matches no key, which leaves Open() as the only way in.
    if (_KeyName.empty() || loot->itemData.itemName != _KeyName) return;
    auto* keyView = loot->View();
    if (!InRoom()) {
        ApplyOpen();
        if (keyView) DestroyObject(keyView->viewId());
        return;
    }
    View()->Rpc(kOpenDoor, net::Target::ToAllBuffered);
    if (keyView && keyView->viewId() != 0)
        View()->Rpc(kDestroyObject, net::Target::ToAllBuffered, keyView->viewId());
}

void LockDoor::ApplyOpen() {
    // Several peers may see the same key touch the door and each send the call; the first to
    // arrive opens it and the rest stop here.
    if (isOpened) return;
    isOpened = true;
    if (doorCollider) doorCollider->SetEnabled(false);
    if (ew::SceneObject* padlock = lockMesh.get(); padlock && padlock->activeSelf())
        padlock->SetActive(false);
    if (KeySpawner* spawner = _KeySpawner.get()) spawner->Stopped();
    StopAllRoutines();
    if (doorTransform && isActiveAndEnabled()) swing_ = StartRoutine(SwingRoutine());
}

void LockDoor::DestroyObject(int viewId) {
    if (viewId <= 0) return;
    net::NetworkedObject* target = net::Network::Of(world()).Find(viewId);
    if (!target || !target->gameObject()) return;
    // Any peer may send this, so it removes nothing but this door's key: a stray or forged view id
    // (a player, the campfire, another door's key) is ignored.
    auto* loot = target->GetComponent<LootableObject>();
    // The name is checked on the receiving peer, against its own copy of the item.
    if (!loot || _KeyName.empty() || loot->itemData.itemName != _KeyName) return;
    world().Destroy(target->gameObject());
}

ew::Routine LockDoor::SwingRoutine() {
    ew::Transform* leaf = doorTransform.get();
    if (!leaf) co_return;
    ew::Quaternion start = leaf->localRotation;
    ew::Vector3 world = leaf->eulerAngles();
    ew::Quaternion target = ew::Quaternion::Euler(world.x, openAngle, world.z);
    float t = 0;
    // The reference is tested again after every frame because the leaf may be destroyed while the
    // routine waits.
    while (doorTransform) {
        if (ew::Quaternion::Angle(leaf->localRotation, target) > kSettledAngle) {
            leaf->localRotation = ew::Quaternion::Slerp(start, target, t);
            // The swing takes 90 / openSpeed seconds whatever the angle: at openSpeed 45, t gains
            // 0.5 per second and reaches 1 after 2 seconds.
            t += time().deltaTime * openSpeed / 90.0f;
            co_await ew::NextFrame();
        } else {
            leaf->localRotation = target;
            co_return;
        }
    }
}
