#pragma once
// LootableObject: a world object that can be picked up (a log, a piece of meat, scrap, …), carrying the
// item it stands for.
//
// What exists so far is the part the campfire's trigger works with: the material class, the item's id
// and wet flag, the fuel count, the thrower's actor number, the roast item, feeding the fire
// (DropInFireplace) and the loot's own remote calls that the fire and a drop send ("RPC_Collect",
// "RPC_SwapToRoasted", "RPC_SetOwner", "RPC_SetWet"). The pickup protocol, the workbench, woodpile, seed
// spawner and farm plot links come with the loot's own work and extend this class.
#include <cstdint>
#include <optional>
#include <string>

#include <engine/Component.h>

#include "Player/ItemData.h"

class Fireplace;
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
    int _FuelCount = 15;  // fuel this object adds to the campfire (or takes from it when wet)
    std::optional<ItemData> _RoastItemData;  // what this object becomes when roasted; cleared by the swap

    // Feeds the campfire: a wet item takes `_FuelCount` fuel away, a dry one adds it (the fire applies
    // fuel changes on the master only); then the object is collected everywhere ("RPC_Collect" to all) and
    // a log reports "PutLogsFire" to analytics.
    void DropInFireplace(Fireplace* fireplace);

    // The object's networked view (null without one).
    net::NetworkedObject* View() const;

    void Awake() override;

  private:
    void Collect();  // "RPC_Collect": destroys the local copy
    void SwapToRoasted();
};
