/*
 * Runs a trader who appears after a delay at a random point, wants one item at a time and opens a
 * reward panel for the player who brings it. HideTrader starts the timer, which advances the
 * wanted item, saves that state and sends position and item name to all peers; SetTraderTransform
 * then applies them on each. _IsActive says that the trader has appeared, while night and day only
 * switch the body's visibility. A trade is detected on each peer's own trigger, but networked loot
 * is removed by the master.
 */
#include "Traider/Trader.h"

#include <algorithm>

#include <engine/Camera.h>
#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/LootableObject.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "Save/SaveRecords.h"
#include "Save/WorldSaveManager.h"

namespace {
constexpr const char* kSetTransform = "RPC_SetTraderTransform";
constexpr const char* kSetActive = "RPC_SetTraderActive";
constexpr const char* kDestroyLoot = "RPC_DestroyLoot_Master";
}  // namespace

net::NetworkedObject* Trader::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool Trader::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

void Trader::Awake() {
    SetInstance(this);
    auto* view = View();
    if (!view) return;
    // Every peer's own appearance timer places the trader.
    view->RegisterRpc<float, float, float, float, float, float, std::string>(
        kSetTransform, net::RpcSender::Anyone,
        [this](float px, float py, float pz, float rx, float ry, float rz, const std::string& id) {
            SetTraderTransform({px, py, pz}, {rx, ry, rz}, id);
        });
    // Accepted from the master alone, which matches OnNight and OnDay: they send nothing on other
    // peers.
    view->RegisterRpc<bool>(kSetActive, net::RpcSender::Master,
                            [this](bool active) { SetTraderActive(active); });
    // Any peer may ask; DestroyLootMaster does the checking before anything is removed.
    view->RegisterRpc<int>(kDestroyLoot, net::RpcSender::Anyone, [this](int id) { DestroyLootMaster(id); });
}

void Trader::Start() {
    // The mesh becomes a root object and keeps its world pose, so from now on SetTraderTransform
    // alone decides where it stands and this object's movement does not drag it along.
    if (_TraderMesh) _TraderMesh->transform().SetParent(nullptr, true);
    // The saved state must be back before HideTrader starts the timer, because the timer advances
    // from _CurrentItemIndex and writes the state again.
    if (WorldSaveManager* save = WorldSaveManager::Instance(); save && save->_IsLoadedSave)
        if (auto state = save->LoadTraderWanted()) SetWantedIndexAndId(state->index, state->wantedId);
    if (DayNightCycle* clock = DayNightCycle::Instance()) {
        // The trader is passed as the key of each subscription so that OnDestroy can remove both;
        // the callbacks hold this and must not outlive it.
        clock->OnNightStarted.Add([this] { OnNight(); }, this);
        clock->OnDayStarted.Add([this] { OnDay(); }, this);
    }
    HideTrader();
}

void Trader::OnDestroy() {
    if (DayNightCycle* clock = DayNightCycle::Instance()) {
        clock->OnNightStarted.RemoveAll(this);
        clock->OnDayStarted.RemoveAll(this);
    }
    if (Instance() == this) SetInstance(nullptr);
}

// ---- appearing and hiding ------------------------------------------------------------------------------

void Trader::StopTraderRoutines() {
    StopRoutine(appearRoutine_);
    StopRoutine(bubbleRoutine_);
}

void Trader::HideTrader() {
    _IsActive = false;
    if (_TraderMesh) _TraderMesh->SetActive(false);
    if (_IconRoot) _IconRoot->SetActive(false);
    // Stops a timer that is still waiting before a new one starts, so calling this twice does not
    // lead to two appearances.
    StopTraderRoutines();
    appearRoutine_ = StartRoutine(AppearanceTimer());
}

ew::Routine Trader::AppearanceTimer() {
    co_await ew::WaitSeconds(_RespawnTime);
    SetNextWantedItem();
    // With the list used up the routine ends here without starting another wait, so the trader
    // does not come back by itself.
    if (!_WantedItem) co_return;
    ew::Transform* point = GetRandomSpawnPoint();
    if (!point) co_return;
    const ew::Vector3 p = point->position();
    ew::Vector3 e = point->rotation().eulerAngles();
    // Brings an angle into 0 to 360: 450 becomes 90, and -90, which fmod leaves negative, becomes
    // 270.
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        return a < 0 ? a + 360.0f : a;
    };
    e = {wrap(e.x), wrap(e.y), wrap(e.z)};
    auto* view = View();
    // Without a usable view or a room there is nobody to send to, and the same placement is done
    // directly on this peer.
    if (view && view->viewId() != 0 && net::Network::Of(world()).InRoom())
        view->Rpc(kSetTransform, net::Target::ToAllBuffered, p.x, p.y, p.z, e.x, e.y, e.z, _CurrentItemName);
    else
        SetTraderTransform(p, e, _CurrentItemName);
}

ew::Transform* Trader::GetRandomSpawnPoint() {
    std::vector<ew::Transform*> points;
    // Destroyed or unset points are left out first, so the draw is made among live ones only.
    for (const auto& t : _TraiderPoints)
        if (t) points.push_back(t.get());
    if (points.empty()) return nullptr;
    return points[static_cast<size_t>(world().random.Range(0, static_cast<int>(points.size())))];
}

std::optional<ItemData> Trader::GetNextWantedItem() {
    // The index moves on as the item is taken, so it names the next item, not the current one.
    // With three items, the call at index 2 returns the third and leaves 3; the next call finds
    // nothing.
    if (_CurrentItemIndex < static_cast<int>(_TraderItems.size()))
        return _TraderItems[static_cast<size_t>(_CurrentItemIndex++)];
    // Nothing left to want: the trader stays away.
    _IsActive = false;
    if (_TraderMesh) _TraderMesh->SetActive(false);
    StopRoutine(bubbleRoutine_);
    return std::nullopt;
}

void Trader::SetNextWantedItem() {
    _WantedItem = GetNextWantedItem();
    _CurrentItemName = _WantedItem ? _WantedItem->itemName : std::string();
    // Saved after the step: for a list of Fur and Log, the first call stores index 1 with "Fur".
    // An exhausted list stores its size and a blank name.
    if (WorldSaveManager* save = WorldSaveManager::Instance())
        save->SaveTraderWanted(TraderWantedState{_CurrentItemIndex, _CurrentItemName});
}

std::optional<ItemData> Trader::GetById(const std::string& id) const {
    for (const ItemData& item : _TraderItems)
        if (item.itemName == id) return item;
    return std::nullopt;
}

void Trader::SetWantedIndexAndId(int index, const std::string& id) {
    // The list's size is a valid value here and means that nothing is left to want. A saved 7 with
    // a list of 4 becomes 4.
    _CurrentItemIndex = std::clamp(index, 0, static_cast<int>(_TraderItems.size()));
    _CurrentItemName = id;
    _WantedItem = id.empty() ? std::nullopt : GetById(id);
}

void Trader::SetTraderTransform(ew::Vector3 position, ew::Vector3 euler, const std::string& wantedItemId) {
    if (_TraderMesh) {
        _TraderMesh->transform().SetPosition(position);
        _TraderMesh->transform().SetRotation(ew::Quaternion::Euler(euler));
        _TraderMesh->SetActive(true);
    }
    SetBodyVisible(true);
    _CurrentItemName = wantedItemId;
    _IsActive = true;
    // A name that is not in this peer's list leaves _WantedItem empty, and OnTriggerFromProxy then
    // accepts nothing.
    _WantedItem = wantedItemId.empty() ? std::nullopt : GetById(wantedItemId);
    // The handled view ids count for one appearance only; each new placement starts with none.
    handledLoot_.clear();
    ShowWantedIcon();
    // Placement can arrive while a bubble loop is still running; stopping it first keeps a single
    // loop turning the icon.
    StopRoutine(bubbleRoutine_);
    bubbleRoutine_ = StartRoutine(Bubble());
}

void Trader::ShowWantedIcon() {
    // An item without an icon leaves the bubble as it was, which after HideTrader means hidden.
    if (!_IconWanted || !_WantedItem || _WantedItem->icon.empty()) return;
    _IconWanted->sprite = _WantedItem->icon;
    if (_IconRoot) _IconRoot->SetActive(true);
}

ew::Routine Trader::Bubble() {
    while (_IsActive && _IconRoot) {
        // The camera is looked up again whenever the remembered one is gone, so the loop survives
        // a camera that appears late or is replaced.
        if (!mainCam)
            if (ew::Camera* cam = ew::Camera::main(world())) mainCam = &cam->transform();
        if (mainCam) {
            ew::Vector3 forward = _IconRoot->transform().position() - mainCam->position();
            // A direction of almost no length gives no rotation to look along. The limit applies
            // to the squared length, so it stands for a distance of 0.001.
            if (forward.sqrMagnitude() > 1e-6f)
                _IconRoot->transform().SetRotation(ew::Quaternion::LookRotation(forward));
        }
        co_await ew::WaitSeconds(BUBBLE_INTERVAL);
    }
}

// ---- night and day -------------------------------------------------------------------------------------

void Trader::OnNight() {
    if (!IsMaster()) return;
    if (auto* view = View(); view && view->viewId() != 0)
        view->Rpc(kSetActive, net::Target::ToAllBuffered, false);
}

void Trader::OnDay() {
    // _IsActive stays true through the night, since SetTraderActive changes visibility only. The
    // morning therefore brings back a trader who had already appeared, but not one hidden by
    // HideTrader.
    if (!IsMaster() || !_IsActive) return;
    if (auto* view = View(); view && view->viewId() != 0)
        view->Rpc(kSetActive, net::Target::ToAllBuffered, true);
}

void Trader::SetTraderActive(bool active) {
    SetBodyVisible(active);
}

void Trader::SetBodyVisible(bool visible) {
    // With a separate body only that is switched and the mesh object stays active; without one the
    // whole mesh is switched.
    if (_TraderBody)
        _TraderBody->SetActive(visible);
    else if (_TraderMesh)
        _TraderMesh->SetActive(visible);
}

bool Trader::Visible() const {
    if (!_TraderMesh || !_TraderMesh->activeInHierarchy()) return false;
    return !_TraderBody || _TraderBody->activeInHierarchy();
}

// ---- the trade -----------------------------------------------------------------------------------------

void Trader::OnTriggerFromProxy(ew::Collider* other) {
    if (!other || !_IsActive || !_WantedItem) return;
    // The collider may sit on a child of the loot object, so the search goes up through the
    // parents.
    LootableObject* loot = other->gameObject()->GetComponentInParent<LootableObject>();
    if (!loot || loot->gameObject()->destroying() || loot->itemData.itemName != _WantedItem->itemName) return;
    auto& network = net::Network::Of(world());
    net::NetworkedObject* lootView = loot->View();
    const int lootId = lootView ? lootView->viewId() : 0;
    // One item can touch the trigger several times before its removal arrives; its view id makes
    // it count once per appearance. Loot without a view has id 0 and is not tracked.
    if (lootId != 0 && handledLoot_.count(lootId)) return;

    // The giver is who dropped it ("RPC_SetOwner"), and only without a dropper the object's controller.
    // A dropped item's controller can change hands (a transfer; a leaving player's objects go to the
    // master), its dropper cannot: a guest's Fur controlled by the master would otherwise open the
    // master's panel and take from the master's backpack.
    int giver = loot->ownerActorID;
    if (giver <= 0 && lootView && lootView->viewId() != 0) giver = lootView->ownerActor();
    // Actor numbers in use here are positive; without a known giver there is nobody to reward, and
    // the loot stays where it is.
    if (giver <= 0) return;

    for (ew::SceneObject* player : world().FindObjectsWithTag("Player")) {
        auto* playerView = player->GetComponent<net::NetworkedObject>();
        auto* inventory = player->GetComponent<Inventory>();
        if (!playerView || !inventory || playerView->ownerActor() != giver) continue;
        inventory->RemoveItem(_WantedItem->itemName);
        if (lootView && lootView->viewId() != 0) {
            handledLoot_.insert(lootId);
            // Only the giver's peer opens the panel, so it must see the item arrive too. The master
            // removes another player's item when that player's peer asks: removed on the master's own
            // sight, the item could vanish from the giver's world before its copy reached the trigger
            // (on a real network the copies arrive apart), taking the item without a reward.
            if (IsMaster() && giver == network.LocalActor())
                network.Destroy(loot->gameObject());
            else if (!IsMaster())
                if (auto* view = View(); view && view->viewId() != 0)
                    view->Rpc(kDestroyLoot, net::Target::ToMaster, lootId);
        }
        OpenRewardMenu(inventory);
        return;
    }
}

void Trader::DestroyLootMaster(int viewId) {
    if (!IsMaster()) return;
    auto& network = net::Network::Of(world());
    net::NetworkedObject* target = network.Find(viewId);
    if (!target || target->gameObject()->destroying()) return;
    // Only what the trader takes may be removed this way: loot of the wanted item, at the trader.
    auto* loot = target->GetComponent<LootableObject>();
    const bool wanted = loot && !_CurrentItemName.empty() && loot->itemData.itemName == _CurrentItemName;
    // Measured between the loot and the mesh on the master's own copy, with a distance of exactly
    // TRADE_REACH still accepted.
    const bool near =
        _TraderMesh && ew::Vector3::Distance(target->transform().position(),
                                             _TraderMesh->transform().position()) <= TRADE_REACH;
    if (!wanted || !near) {
        ew::Log::Warning("[Trader] Removal of view " + std::to_string(viewId) + " asked by actor " +
                         std::to_string(View()->currentRpc().sender) +
                         " ignored: not the wanted item at the trader");
        return;
    }
    network.Destroy(target->gameObject());
}

void Trader::OpenRewardMenu(Inventory* inventory) {
    // Peers where the giver's inventory has no canvas stop here, so trades counts the panels
    // opened on this peer.
    if (!inventory || !inventory->_CanvasInstance) return;
    ++trades;
    inventory->_CanvasInstance->OpenTradePanel(true, this);
}

void Trader::ReportState(ew::Json& out) const {
    out["visible"] = Visible();
    out["active"] = _IsActive;
    if (_TraderMesh) {
        ew::Vector3 p = _TraderMesh->transform().position();
        out["position"] = {p.x, p.y, p.z};
    } else {
        out["position"] = nullptr;
    }
    out["wanted"] = _CurrentItemName;
    out["index"] = _CurrentItemIndex;
    out["trades"] = trades;
}
