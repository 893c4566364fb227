/*
 * Turns logs that touch the trigger into an ordered stack shared by the peers. Contact and removal
 * become remote calls that carry only a view id; each receiver looks up its own copy of the log
 * and edits its own `stacked` list. A log's position in that list is its slot, so changes to the
 * list end in Reflow(), which places the logs again and holds them still. Where a call cannot be
 * sent, the same handler runs directly on this peer.
 */
#include "Enviroment/Woodpile.h"

#include <algorithm>

#include <engine/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "Enviroment/NetworkRigidbodyControl.h"

void Woodpile::Awake() {
    if (auto* view = GetComponent<net::NetworkedObject>()) {
        // Every peer whose trigger sees a log sends these; receivers ignore duplicates.
        view->RegisterRpc<int>("RPC_StackFirewood", net::RpcSender::Anyone, [this](int id) { OnStack(id); });
        view->RegisterRpc<int>("RPC_RemoveFirewood", net::RpcSender::Anyone,
                               [this](int id) { OnRemove(id); });
    }
}

// Slots fill along z first, then a row higher along y. With the default 3 columns, slot 4 is row
// 1, column 1, so (0, 0.22, 0.35). The column count is raised to at least 1 to keep the division
// defined.
ew::Vector3 Woodpile::SlotLocalPosition(int i) const {
    int c = std::max(columns, 1);
    return {0, cellY * static_cast<float>(i / c), cellZ * static_cast<float>(i % c)};
}

void Woodpile::OnTriggerEnter(ew::Collider* other) {
    if (!other || !other->gameObject()) return;
    auto* loot = other->gameObject()->GetComponentInParent<LootableObject>();
    if (loot && loot->itemData.itemName == "Firewood") StackFirewood(loot);
}

namespace {
// Returns 0 when there is no usable id; both senders then stop, since the id is all a receiver has
// to find the log by.
int LootViewId(LootableObject* loot) {
    auto* view = loot ? loot->View() : nullptr;
    return view ? view->viewId() : 0;
}
}  // namespace

void Woodpile::StackFirewood(LootableObject* loot) {
    int id = LootViewId(loot);
    if (id == 0) return;
    auto* view = GetComponent<net::NetworkedObject>();
    if (!view || view->viewId() == 0 || !view->Rpc("RPC_StackFirewood", net::Target::ToAll, id)) OnStack(id);
}

void Woodpile::RemoveFirewood(LootableObject* loot) {
    int id = LootViewId(loot);
    if (id == 0) return;
    auto* view = GetComponent<net::NetworkedObject>();
    if (!view || view->viewId() == 0 || !view->Rpc("RPC_RemoveFirewood", net::Target::ToAll, id))
        OnRemove(id);
}

LootableObject* Woodpile::FindLoot(int lootId, bool evenIfCollected) const {
    net::NetworkedObject* view = net::Network::Of(world()).Find(lootId);
    if (!view || (!evenIfCollected && view->gameObject()->destroying())) return nullptr;
    return view->GetComponent<LootableObject>();
}

void Woodpile::OnStack(int lootId) {
    LootableObject* loot = FindLoot(lootId, false);
    // Only firewood is ever sent (the trigger checks it); anything else named here is not stacked.
    if (!loot || loot->itemData.itemName != "Firewood") return;
    // A log destroyed while stacked would otherwise keep its slot (and the capacity) for good.
    std::erase_if(stacked, [](const ew::Ref<LootableObject>& l) { return !l; });
    // With the default 3 by 3 the tenth log is refused and stays loose.
    if (static_cast<int>(stacked.size()) >= Capacity()) return;
    if (std::any_of(stacked.begin(), stacked.end(),
                    [loot](const ew::Ref<LootableObject>& l) { return l.get() == loot; }))
        return;
    // Sent buffered so that a player who joins later also receives the call for this log.
    if (loot->GetComponent<NetworkRigidbodyControl>()) {
        auto* lootView = loot->View();
        if (lootView && lootView->viewId() != 0)
            lootView->Rpc("SetKinematic", net::Target::ToAllBuffered, true);
    }
    loot->transform().SetParent(&transform(), true);
    loot->_Woodpile = this;
    stacked.emplace_back(loot);
    loot->itemData.IsWet = false;  // stacked firewood is dry
    Reflow();
}

void Woodpile::OnRemove(int lootId) {
    // A log already being collected (it was picked or burnt this frame) still leaves the stack.
    LootableObject* loot = FindLoot(lootId, true);
    if (!loot) return;
    auto it = std::find_if(stacked.begin(), stacked.end(),
                           [loot](const ew::Ref<LootableObject>& l) { return l.get() == loot; });
    if (it == stacked.end()) return;
    stacked.erase(it);
    loot->_Woodpile.reset();
    Reflow();
}

void Woodpile::OnLogDestroyed(LootableObject* loot) {
    // Reflows only if an entry really left the list; references that have already gone empty count
    // as well.
    if (std::erase_if(stacked, [loot](const ew::Ref<LootableObject>& l) { return !l || l.get() == loot; }) >
        0)
        Reflow();
}

void Woodpile::Reflow() {
    std::erase_if(stacked, [](const ew::Ref<LootableObject>& l) { return !l; });
    ew::Transform* origin = woodSpawnPoint ? woodSpawnPoint.get() : &transform();
    ew::Quaternion rotation = origin->rotation() * ew::Quaternion::Euler(logEuler);
    // The list index is the slot, so removing slot 2 of five logs moves the logs of slots 3 and 4
    // down to 2 and 3.
    for (size_t i = 0; i < stacked.size(); ++i) {
        LootableObject* log = stacked[i].get();
        if (!log) continue;
        log->transform().SetPositionAndRotation(
            origin->TransformPoint(SlotLocalPosition(static_cast<int>(i))), rotation);
        // Clears the motion left from the throw and takes the body out of simulation, or gravity
        // and contacts would push the log out of its slot.
        if (auto* rb = log->GetComponent<ew::Rigidbody>()) {
            rb->velocity = ew::Vector3::zero();
            rb->angularVelocity = ew::Vector3::zero();
            rb->isKinematic = true;
            rb->useGravity = false;
        }
    }
}
