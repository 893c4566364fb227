#pragma once
// The builder: the bot behind the scripted steps "craft" and "place". Like the woodcutter it plays
// through the input model and the event system only (stick, look, the use input, taps on the slot row
// and on the workbench's panel, drags out of the slot row), never by setting game state.
//
// craft {"recipe": "Bed"}: it works out what the recipe still needs beyond the blocks on the bench;
// fells trees and picks up their logs as the woodcutter does until it carries the wood, and picks up
// scrap lying about for the metal (opening the nearest closed chests for it when there is none); walks to the
// workbench's shredder and drags each log and scrap out of the slot row onto the hopper, waiting for the
// shredder to take each; then taps the bench's open button, the recipe's slot and the craft button, and
// watches the item arrive in its slot row. It fails with the reason when it cannot (no such recipe, sold out,
// a full backpack, no scrap to be found).
//
// place {"at": [x, z]}: it takes the building it carries (the last one in its slot row): a "Map",
// "Woodpile", "Bed" or "Trap" is placed through its preview: it walks to 2.5 m short of the point,
// turns to face it, taps the building's slot, waits for the preview to settle and presses the use
// input; a refused spot (outside the campfire's zone) ends the step with "refused". A "FarmPlot" is
// built where it is dropped: the bot walks near, looks at the point and drags the slot onto it.
#include <memory>
#include <string>

#include <engine/Math.h>
#include <engine/Ref.h>

#include "Body.h"
#include "Eyes.h"
#include "Hands.h"
#include "MenuDriver.h"
#include "Walker.h"

namespace ew {
class World;
class SceneObject;
}  // namespace ew

namespace sim {

class Woodcutter;

class Builder {
  public:
    // The buildings a player can carry, and the ones that are placed through a preview.
    static bool IsBuilding(const std::string& id);
    static bool IsPreviewed(const std::string& id);

    static std::unique_ptr<Builder> Craft(ew::World& world, std::string recipe);
    static std::unique_ptr<Builder> Place(ew::World& world, ew::Vector2 at);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // One frame at clock time `now`: Waiting while it works, then what came of it.
    Outcome Frame(double now);
    // Lets go of everything it holds.
    void Release();
    std::string phaseName() const;

  private:
    enum class Phase {
        Check,
        GatherWood,
        FindScrap,
        PickScrap,
        WalkToChest,
        OpenChest,
        WalkToBench,
        Shred,
        OpenPanel,
        PickRecipe,
        PressCraft,
        AwaitItem,
        WalkToSpot,
        Face,
        TapSlot,
        Settle,
        Confirm,
        AwaitPlaced,
        DragOnto,
    };
    Builder(ew::World& world, bool crafting);
    Outcome CraftFrame(Body& b);
    Outcome PlaceFrame(Body& b);
    void SetPhase(Phase p);
    double InPhase() const { return now_ - phaseStart_; }
    // Wood and metal blocks the recipe needs beyond the bench's piles; false without bench or recipe.
    bool Missing(int& wood, int& metal) const;
    InventorySlotUI* BuildingWidget(const Body& b) const;
    // Closes the workbench's panel when it is open (its close button).
    void ClosePanel();

    ew::World& world_;
    bool crafting_;
    Hands hands_;
    Walker walk_;
    Eyes eyes_;
    std::unique_ptr<Woodcutter> cutter_;
    Phase phase_ = Phase::Check;
    double now_ = 0, phaseStart_ = 0, waitUntil_ = -1;
    int taps_ = 0, before_ = 0, failures_ = 0;

    // craft
    std::string recipe_;
    ew::Ref<LootableObject> scrap_;
    ew::Ref<Chest> chest_;
    double holdFrom_ = -1, openedAt_ = -1;
    std::string fed_;  // the id being dragged into the shredder
    int pileBefore_ = 0;

    // place
    ew::Vector3 at_;
    std::string item_;
    ew::Ref<ew::SceneObject> placing_;
};

}  // namespace sim
