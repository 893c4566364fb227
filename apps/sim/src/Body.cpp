/*
 * Finds the player object that this world owns and collects the components a bot needs to move and
 * look, and offers the flat-ground geometry used for walking. Find starts from LocalPlayer and
 * gathers the rest from that object, so its pointers hold for the current frame only.
 */
#include "Body.h"

#include <engine/Camera.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/NetworkedObject.h>

#include "Player/CameraController.h"
#include "Player/Inventory.h"
#include "Player/PlayerInteractor.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

namespace sim {

ew::SceneObject* LocalPlayer(ew::World& world) {
    for (ew::SceneObject* o : world.FindObjectsWithTag("Player")) {
        auto* view = o->GetComponent<net::NetworkedObject>();
        if (view && view->IsMine() && !o->destroying()) return o;
    }
    return nullptr;
}

// Clears the old parts first, so a failed lookup leaves no pointers from an earlier frame.
bool Body::Find(ew::World& world) {
    *this = Body{};
    player = LocalPlayer(world);
    if (!player) return false;
    movement = player->GetComponent<PlayerMovement>();
    rig = player->GetComponentInChildren<CameraController>(true);
    inventory = player->GetComponent<Inventory>();
    status = player->GetComponent<PlayerStatus>();
    interactor = player->GetComponent<PlayerInteractor>();
    input = movement ? movement->_InputManager.get() : nullptr;
    camera = movement && movement->_MainCamera ? movement->_MainCamera.get() : ew::Camera::main(world);
    position = player->transform().position();
    return movement && rig && camera && input;
}

float Horizontal(ew::Vector3 a, ew::Vector3 b) {
    ew::Vector3 d = b - a;
    d.y = 0;
    return d.magnitude();
}

ew::Vector3 StandOff(ew::Vector3 from, ew::Vector3 target, float distance) {
    ew::Vector3 away = from - target;
    away.y = 0;
    // Almost on top of the target there is no direction to normalize, so a fixed one is used.
    if (away.magnitude() < 1e-3f) away = ew::Vector3(0, 0, -1);
    return target + away.normalized() * distance;
}

}  // namespace sim
