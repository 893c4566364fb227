/*
 * Runs a chest whose opening is decided by the master and repeated on every peer. A request ends
 * in MasterOpen, directly or through a call to the master; one loot index is drawn there and
 * broadcast, and ApplyOpen carries it out. `opened` is tested at the request, at the roll and at
 * the opening, so repeats have no effect. In the loot helpers an index of -1 stands for no loot.
 */
#include "Enviroment/Chest.h"

#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/ChestManager.h"
#include "Player/PlayerMovement.h"

namespace {

constexpr const char* kRequestOpen = "RPC_RequestOpenFromMaster";
constexpr const char* kOpen = "RPC_Open";

// The locally controlled player whose collider this is (the collider's object or one of its parents
// carries the player's movement), or null.
bool IsLocalPlayer(ew::Collider* other) {
    if (!other || !other->gameObject()) return false;
    auto* movement = other->gameObject()->GetComponentInParent<PlayerMovement>();
    return movement && movement->IsLocal();
}

}  // namespace

net::NetworkedObject* Chest::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Chest::Awake() {
    if (auto* sphere = GetComponent<ew::SphereCollider>()) {
        // Replaces whatever the collider was set to, so `interactRadius` alone decides the reach.
        sphere->isTrigger = true;
        sphere->radius = interactRadius;
    }
    auto* view = View();
    if (!view) return;
    view->RegisterRpc<>(kRequestOpen, net::RpcSender::Anyone, [this] { OnRequestOpenFromMaster(); });
    view->RegisterRpc<int>(kOpen, net::RpcSender::Master, [this](int index) { ApplyOpen(index); });
}

// Hides the panel here too, for a chest that is disabled while a player still stands beside it.
void Chest::OnDisable() {
    if (auto* manager = ChestManager::Instance()) manager->Hide(this);
}

// ---- trigger ---------------------------------------------------------------------------------------

void Chest::OnTriggerEnter(ew::Collider* other) {
    if (!IsLocalPlayer(other)) return;
    if (auto* manager = ChestManager::Instance()) manager->ShowFor(this);
}

void Chest::OnTriggerExit(ew::Collider* other) {
    if (!IsLocalPlayer(other)) return;
    if (auto* manager = ChestManager::Instance()) manager->Hide(this);
}

// ---- opening ---------------------------------------------------------------------------------------

void Chest::RequestOpen() {
    if (opened) return;
    auto* view = View();
    if (!view || view->viewId() == 0) return;
    auto& network = net::Network::Of(world());
    if (!network.InRoom()) return;
    if (network.IsMasterClient())
        MasterOpen();
    else
        view->Rpc(kRequestOpen, net::Target::ToMaster);
}

void Chest::OnRequestOpenFromMaster() {
    // The master role can move while the request is on its way; a peer that no longer holds it
    // drops the request.
    if (!net::Network::Of(world()).IsMasterClient()) return;
    MasterOpen();
}

void Chest::MasterOpen() {
    if (opened) return;
    // Runs at once here and sets `opened`, so a second request that arrives later is ignored.
    View()->Rpc(kOpen, net::Target::ToAllBuffered, RollIndex());
}

void Chest::ApplyOpen(int lootIndex) {
    if (opened) return;
    opened = true;
    if (auto* manager = ChestManager::Instance()) manager->Hide(this);
    if (lid) lidRoutine_ = StartRoutine(LidRoutine());
    // Only the master handling the call spawns: later joiners replay the buffered call without loot.
    if (net::Network::Of(world()).IsMasterClient()) SpawnLoot(lootIndex);
}

// ---- loot table ------------------------------------------------------------------------------------

int Chest::TotalWeight() const {
    int total = 0;
    for (const auto& entry : loot)
        if (entry.weight > 0) total += entry.weight;
    return total;
}

// Walks a running sum of the weights. With weights 3, 0 and 2 the total is 5: draws 0 to 2 give
// index 0, draws 3 and 4 give index 2, and the zero entry is passed over because it does not raise
// the sum. A draw at or above the total falls through to the last entry.
int Chest::IndexForDraw(int r) const {
    if (loot.empty() || TotalWeight() <= 0) return -1;
    int sum = 0;
    for (size_t i = 0; i < loot.size(); ++i) {
        if (loot[i].weight > 0) sum += loot[i].weight;
        if (r < sum) return static_cast<int>(i);
    }
    return static_cast<int>(loot.size()) - 1;
}

int Chest::RollIndex() {
    if (loot.empty()) return -1;
    int total = TotalWeight();
    if (total <= 0) return -1;
    return IndexForDraw(world().random.Range(0, total));
}

void Chest::SpawnLoot(int index) {
    // The -1 of an empty or weightless table ends here, so the chest opens without loot.
    if (index < 0 || index >= static_cast<int>(loot.size())) return;
    const std::string& name = loot[static_cast<size_t>(index)].templateName;
    if (name.empty()) return;
    ew::Vector3 at = lootSpawnPoint ? lootSpawnPoint->position()
                                    : transform().position() + ew::Vector3::up() * LOOT_HEIGHT;
    net::Network::Of(world()).Instantiate(name, at, ew::Quaternion::identity(), net::Scope::Room);
}

ew::Routine Chest::LidRoutine() {
    ew::Transform* t = lid.get();
    if (!t) co_return;
    ew::Quaternion from = t->localRotation;
    ew::Quaternion to = ew::Quaternion::Euler(lidOpenAngleX, 0, 0) * from;
    float elapsed = 0;
    // With an open time of 0 or less the loop and its division are skipped and the lid goes
    // straight to `to`.
    while (elapsed < lidOpenTime) {
        elapsed += time().deltaTime;
        // The lid may be destroyed while the routine waits, so the reference is tested again
        // before the raw pointer `t` is used.
        if (!lid) co_return;
        t->localRotation = ew::Quaternion::Slerp(from, to, elapsed / lidOpenTime);
        co_await ew::NextFrame();
    }
    // Ends on the exact open rotation, whatever the last frame's `elapsed` was.
    if (lid) t->localRotation = to;
}
