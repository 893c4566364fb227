#include "Enviroment/LootableObject.h"

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Fireplace.h"
#include "SDK/AnaliticEventsManager.h"

net::NetworkedObject* LootableObject::View() const {
    return GetComponent<net::NetworkedObject>();
}

void LootableObject::Awake() {
    auto* view = View();
    if (!view) return;
    // Collected after a pickup, after feeding the fire (by any peer that saw it) or after roasting.
    view->RegisterRpc<>("RPC_Collect", net::RpcSender::Anyone, [this] { Collect(); });
    view->RegisterRpc<>("RPC_SwapToRoasted", net::RpcSender::Master, [this] { SwapToRoasted(); });
    // Sent by the peer that dropped the object, which instantiated it and so owns it.
    view->RegisterRpc<int>("RPC_SetOwner", net::RpcSender::Owner,
                           [this](int actor) { ownerActorID = actor; });
    view->RegisterRpc<bool>("RPC_SetWet", net::RpcSender::Owner, [this](bool wet) { itemData.IsWet = wet; });
}

void LootableObject::DropInFireplace(Fireplace* fireplace) {
    if (!fireplace) return;
    if (itemData.IsWet)
        fireplace->TakeFuel(static_cast<float>(_FuelCount));
    else
        fireplace->AddFuel(static_cast<float>(_FuelCount));
    auto* view = View();
    if (view && view->viewId() != 0 && view->Rpc("RPC_Collect", net::Target::ToAll)) {
        // ToAll also ran it here.
    } else {
        Collect();
    }
    if (itemData.itemName == "Firewood")
        if (auto* analytics = AnaliticEventsManager::Instance()) analytics->PutLogsFire();
}

void LootableObject::Collect() {
    if (gameObject()->destroying()) return;
    world().Destroy(gameObject());
}

void LootableObject::SwapToRoasted() {
    if (!_RoastItemData) return;
    itemData = *_RoastItemData;
    _RoastItemData.reset();
}
