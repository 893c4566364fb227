#include "Enviroment/LootableObject.h"

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/FarmPlot.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/NetworkRigidbodyControl.h"
#include "Enviroment/SeedSpawner.h"
#include "Enviroment/Woodpile.h"
#include "Player/Inventory.h"
#include "SDK/AnaliticEventsManager.h"
#include "Save/SaveableLoot.h"

net::NetworkedObject* LootableObject::View() const {
    return GetComponent<net::NetworkedObject>();
}

void LootableObject::Awake() {
    auto* view = View();
    if (!view) return;
    // Any player may ask; the grant checks that the named player object is the asker's own.
    view->RegisterRpc<int>("RPC_RequestPickup", net::RpcSender::Anyone, [this](int id) { GrantPickup(id); });
    // Collected after a pickup, after feeding the fire (by any peer that saw it) or after roasting.
    view->RegisterRpc<>("RPC_Collect", net::RpcSender::Anyone, [this] { Collect(); });
    view->RegisterRpc<>("RPC_SwapToRoasted", net::RpcSender::Master, [this] { SwapToRoasted(); });
    // Sent by the peer that dropped (instantiated) the object. The owner check alone would drop the
    // buffered copy replayed to a later joiner once the dropper has left and the object passed to the
    // master, so the creator is accepted too.
    view->RegisterRpc<int>("RPC_SetOwner", net::RpcSender::Anyone, [this](int actor) {
        if (SentByDropper()) ownerActorID = actor;
    });
    view->RegisterRpc<bool>("RPC_SetWet", net::RpcSender::Anyone, [this](bool wet) {
        if (SentByDropper()) itemData.IsWet = wet;
    });
    // The master links a berry to the seed spawner that grew it and a carrot to its farm plot; a view id
    // with nothing of that kind behind it leaves the link as it was.
    view->RegisterRpc<int>("RPC_SetSpawner", net::RpcSender::Master, [this](int viewId) {
        auto* v = net::Network::Of(world()).Find(viewId);
        if (SeedSpawner* s = v ? v->GetComponent<SeedSpawner>() : nullptr) _Spawner = s;
    });
    view->RegisterRpc<int>("RPC_SetFarmPlotViewID", net::RpcSender::Master, [this](int viewId) {
        auto* v = net::Network::Of(world()).Find(viewId);
        if (FarmPlot* plot = v ? v->GetComponent<FarmPlot>() : nullptr) _FarmPlot = plot;
    });
    view->RegisterRpc<int>("RPC_Remove", net::RpcSender::Anyone, [this](int) { Collect(); });
}

void LootableObject::OnDestroy() {
    if (Woodpile* pile = _Woodpile.get()) {
        _Woodpile.reset();
        pile->OnLogDestroyed(this);
    }
}

bool LootableObject::SentByDropper() const {
    auto* view = View();
    if (!view) return false;
    int sender = view->currentRpc().sender;
    return sender == view->creatorActor() || sender == view->ownerActor();
}

void LootableObject::PickUp(Inventory* inventory) {
    if (!inventory) return;
    auto* invView = inventory->GetComponent<net::NetworkedObject>();
    if (!invView) return;
    RequestPickup(invView->viewId());
}

void LootableObject::RequestPickup(int invViewId) {
    // The requester's own side effects run at once, whether or not the master grants the request. They
    // go first: on the master the grant runs inside the request and takes the object out of the room, and
    // the unstack must still find it (elsewhere the unstack simply reaches the master before the request).
    if (SeedSpawner* spawner = _Spawner.get()) spawner->PickupLoot(gameObject());
    if (_Woodpile) _Woodpile->RemoveFirewood(this);
    if (auto* marker = GetComponent<SaveableLoot>()) marker->MarkConsumed();
    if (itemData.itemName == "Firewood")
        if (auto* analytics = AnaliticEventsManager::Instance()) analytics->TakeFirewood();
    auto* view = View();
    if (view && view->viewId() != 0) view->Rpc("RPC_RequestPickup", net::Target::ToMaster, invViewId);
}

void LootableObject::GrantPickup(int invViewId) {
    auto* view = View();
    auto& network = net::Network::Of(world());
    if (!view || !network.IsMasterClient() || _taken) return;
    net::NetworkedObject* picker = network.Find(invViewId);
    if (picker && picker->ownerActor() != view->currentRpc().sender) {
        // Only a player's own object may receive what that player picks up.
        ew::Log::Warning("[Loot] Pickup of '" + gameObject()->name + "' by actor " +
                         std::to_string(view->currentRpc().sender) + " for view " +
                         std::to_string(invViewId) + " that is not theirs ignored");
        return;
    }
    _taken = true;
    if (picker) picker->RpcToPlayer("RPC_ClientAddFromLoot", picker->ownerActor(), view->viewId());
    if (FarmPlot* plot = _FarmPlot.get()) plot->RPC_OnCarrotPicked();
    view->Rpc("RPC_Collect", net::Target::ToAllBuffered);
}

void LootableObject::SetOwner(int actorID, const ItemData& data) {
    ownerActorID = actorID;
    itemData.ammo = data.ammo;
    itemData.IsWet = data.IsWet;
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    view->Rpc("RPC_SetWet", net::Target::ToAllBuffered, itemData.IsWet);
    view->Rpc("RPC_SetOwner", net::Target::ToAllBuffered, actorID);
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

void LootableObject::SetFarmPlot(FarmPlot* plot) {
    _FarmPlot = plot;
}

void LootableObject::Remove() {
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    view->Rpc("RPC_Remove", net::Target::ToMaster, net::Network::Of(world()).LocalActor());
}

void LootableObject::Collect() {
    if (gameObject()->destroying()) return;
    auto& network = net::Network::Of(world());
    // The master also takes the object out of the room: its instantiation and buffered calls would
    // otherwise be replayed to every later joiner, who would see a log that was burnt or meat that was
    // handed over (those collections are not buffered) and would replay every picked-up object.
    if (network.InRoom() && network.IsMasterClient()) {
        network.Destroy(gameObject());
        return;
    }
    world().Destroy(gameObject());
}

void LootableObject::SwapToRoasted() {
    if (!_RoastItemData) return;
    itemData = *_RoastItemData;
    _RoastItemData.reset();
}
