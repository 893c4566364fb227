#pragma once
// LootableObject: a world object that can be picked up (a log, a piece of meat, scrap, …), carrying the
// item it stands for. Every loot object is networked and has a physical body.
//
// Pickup: the local player's interaction calls PickUp(inventory), which asks the master
// ("RPC_RequestPickup") and at once runs the requester's local side effects (unstack from a woodpile,
// the save marker consumed, analytics). The master grants the first request only (`_taken`), sends
// "RPC_ClientAddFromLoot" to the picker's player alone and then removes the object everywhere
// ("RPC_Collect", buffered, so players who join later never see it).
//
// Drop: the inventory network-instantiates the item's loot template and calls SetOwner(actor, data),
// which copies the dropped stack's ammo and wet flag here and tells everybody ("RPC_SetWet",
// "RPC_SetOwner", buffered).
//
// The campfire's trigger feeds wood to the fire (DropInFireplace) and roasts raw meat ("RPC_SwapToRoasted").
#include <cstdint>
#include <optional>
#include <string>

#include <engine/Component.h>
#include <engine/Ref.h>

#include "Player/ItemData.h"

class Fireplace;
class FarmPlot;
class SeedSpawner;
class Gun;
class Fleshlight;
class Woodpile;
class Inventory;
namespace net {
class NetworkedObject;
}

// Material class of loot: wood burns in the campfire and becomes wood blocks on the workbench, metal
// becomes metal blocks; None is neither.
enum class CraftBlockType : int32_t { None = 0, Wood = 1, Metal = 2 };

class LootableObject : public ew::Component {
  public:
    int ownerActorID = -1;  // actor number of the player who dropped this object last
    CraftBlockType craftBlockType = CraftBlockType::None;
    ItemData itemData;
    int _SpawnBlockCount = 1;
    int _FuelCount = 15;          // fuel this object adds to the campfire (or takes from it when wet)
    ew::Ref<FarmPlot> _FarmPlot;  // the farm plot that grew this object; told when it is picked up
    std::optional<ItemData> _RoastItemData;  // what this object becomes when roasted; cleared by the swap
    ew::Ref<Gun> _Gun;                       // gun on the same object, if any
    ew::Ref<Fleshlight> _Fleshlight;         // light on the same object, if any
    ew::Ref<SeedSpawner> _Spawner;           // the seed spawner whose point holds this object (a berry bush)
    ew::Ref<Woodpile> _Woodpile;             // the woodpile this log is stacked on
    bool _taken = false;  // master only: a pickup has been granted; later requests are ignored

    // Requesting side of a pickup, called by the local player's interaction after its own checks. Without
    // an inventory (or one without a networked player object) it does nothing.
    void PickUp(Inventory* inventory);
    // The same, naming the picker's player object by view id (what PickUp sends).
    void RequestPickup(int invViewId);

    // Called by the inventory right after it network-instantiated this object as a dropped item: takes
    // the dropped record's ammo and wet flag and tells every peer the wet flag and the dropping actor.
    void SetOwner(int actorID, const ItemData& data);

    // Feeds the campfire: a wet item takes `_FuelCount` fuel away, a dry one adds it (the fire applies
    // fuel changes on the master only); then the object is collected everywhere ("RPC_Collect" to all) and
    // a log reports "PutLogsFire" to analytics.
    void DropInFireplace(Fireplace* fireplace);

    void SetFarmPlot(FarmPlot* plot);

    // Asks the master to destroy its copy ("RPC_Remove" with this peer's actor number).
    void Remove();

    // The object's networked view (null without one).
    net::NetworkedObject* View() const;

    void Awake() override;
    void OnDestroy() override;

  private:
    void GrantPickup(int invViewId);  // "RPC_RequestPickup" on the master
    void Collect();                   // "RPC_Collect": destroys the local copy
    void SwapToRoasted();
    // The sender of the call being handled is the peer that created this object or the one that
    // controls it now.
    bool SentByDropper() const;
};
