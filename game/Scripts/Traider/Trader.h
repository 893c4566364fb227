#pragma once
// Trader: the wandering trader. Every `_RespawnTime` seconds after it hid, each peer's appearance timer
// takes the next item of `_TraderItems` as the wanted one and places the trader at a random point:
//
//   "RPC_SetTraderTransform"(px, py, pz, rx, ry, rz, wantedItemId)  any peer's timer → all, buffered:
//                                the trader stands there and wants that item (the last one received wins)
//   "RPC_SetTraderActive"(bool)  master → all, buffered: at nightfall (false) and daybreak (true, while
//                                the master's trader is active) the figure hides or shows; trading goes on
//   "RPC_DestroyLoot_Master"(int viewId)  a peer that saw the wanted item arrive → master: the master
//                                removes that loot (only loot of the wanted item near the trader)
//
// A player drops the wanted item into the trader's trigger (TriggerProxy forwards it): every peer that
// sees it takes the wanted id out of the giver's carried ids, the loot is removed by the master, and the
// giver's own peer opens the trade panel on its HUD. Taking a reward hides the trader on that peer and
// starts its timer again. When the list is used up the trader stays away. The position in the list is
// saved with the world ("TRADER_WANTED") whenever it moves on.
//
// Night hides `_TraderBody` (the figure and its bubble) and leaves the trigger in place, so the trader
// still takes the wanted item in the dark; hiding the trader (a trade, nothing left to want) switches the
// whole `_TraderMesh` off.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>

#include "Managers/StateReport.h"
#include "Player/ItemData.h"

namespace ew {
class Collider;
}
namespace net {
class NetworkedObject;
}
class Inventory;

class Trader : public ew::Component, public StateReport, public ew::WorldSingleton<Trader> {
  public:
    static constexpr float BUBBLE_INTERVAL = 0.1f;  // seconds between turns of the bubble to the camera
    // How far from the figure a loot object the master is asked to remove may lie, metres.
    static constexpr float TRADE_REACH = 6;

    ew::Ref<ew::SceneObject> _TraderMesh;  // moved to the scene root at start; carries the trigger
    std::vector<ew::Ref<ew::Transform>> _TraiderPoints;
    ew::Ref<ew::Image> _IconWanted;
    ew::Ref<ew::SceneObject> _IconRoot;
    float _RespawnTime = 300;
    std::string _CurrentItemName;
    std::optional<ItemData> _WantedItem;
    bool _IsActive = true;
    int _CurrentItemIndex = 0;
    std::vector<ItemData> _TraderItems;
    ew::Ref<ew::Transform> mainCam;
    ew::Ref<ew::SceneObject> _TraderBody;  // what night hides: the figure and its bubble

    int trades = 0;  // trades that opened the panel on this peer

    void OnNight();
    void OnDay();
    // Clears `_IsActive`, hides the trader and starts the appearance timer.
    void HideTrader();
    // Restores the wanted state from the save (index clamped to the list).
    void SetWantedIndexAndId(int index, const std::string& id);
    int GetCurrentItemIndexRaw() const { return _CurrentItemIndex; }
    std::optional<ItemData> GetById(const std::string& id) const;
    ew::Transform* GetRandomSpawnPoint();
    std::optional<ItemData> GetNextWantedItem();
    void SetNextWantedItem();
    void ShowWantedIcon();
    void OnTriggerFromProxy(ew::Collider* other);
    void OpenRewardMenu(Inventory* inventory);

    // Receivers of the remote calls.
    void SetTraderTransform(ew::Vector3 position, ew::Vector3 euler, const std::string& wantedItemId);
    void SetTraderActive(bool active);
    void DestroyLootMaster(int viewId);

    // The figure is shown (present by day).
    bool Visible() const;
    bool TimerRunning() const { return appearRoutine_.running(); }
    net::NetworkedObject* View() const;

    std::string ReportName() const override { return "trader"; }
    void ReportState(ew::Json& out) const override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    bool IsMaster() const;
    void SetBodyVisible(bool visible);
    void StopTraderRoutines();
    ew::Routine AppearanceTimer();
    ew::Routine Bubble();
    ew::RoutineHandle appearRoutine_, bubbleRoutine_;
    std::set<int> handledLoot_;  // loot already taken by this peer's copy
};
