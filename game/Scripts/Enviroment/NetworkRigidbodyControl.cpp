#include "Enviroment/NetworkRigidbodyControl.h"

#include <engine/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/NetworkedObject.h>

void NetworkRigidbodyControl::Awake() {
    if (!rb) rb = GetComponent<ew::Rigidbody>();
    if (auto* view = GetComponent<net::NetworkedObject>())
        // Sent by whoever freezes the object: any peer's woodpile, the master's seed spawner, the
        // holder's inventory; none of them needs to own it.
        view->RegisterRpc<bool>("SetKinematic", net::RpcSender::Anyone, [this](bool v) { SetKinematic(v); });
}

void NetworkRigidbodyControl::SetKinematic(bool value) {
    if (!rb) rb = GetComponent<ew::Rigidbody>();
    if (rb) rb->isKinematic = value;
    if (_DisableCollider) {
        if (cl) cl->SetEnabled(!value);
        if (chilCol) chilCol->SetEnabled(!value);
    }
}
