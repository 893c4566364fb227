#pragma once
// The woodcutter: a bot that plays the gathering loop the way a player's fingers would. It walks to the
// nearest standing tree, looks at its trunk, holds the attack input with the axe in hand until the tree
// falls, looks at each dry log the tree released and taps the attack input to pick it up, walks back to
// the campfire and drags each "Firewood" stack widget out of the slot row onto the fire. Then again.
//
// It only reads the world (where trees, logs, the fire and its own player are) and acts through the
// world's input model (stick, look pad and mouse motion, attack button and mouse button, the camera
// switch button, touches) and the event system (pointer down, move and up on the slot widget; a click
// on the HUD's rewarded heal when it is downed), never by setting game state.
//
// Choices a player would make: it plays in first person (a tap on the camera switch), so the aim ray
// starts at the eyes and nothing of its own body is in the way; it does not fell trees while it rains
// (logs released in the rain are wet and take fuel from the fire) and leaves wet logs lying; it skips a
// tree another player stands at, and a tree or log it cannot reach.
//
// It keeps itself fed: when its hunger runs low it taps a ready food's slot (fried meat, berries) to eat
// it; raw meat it carries is dragged into the burning fire, roasted there and handed back as fried meat;
// with nothing to eat it goes for food lying about and picks it up like a log. Raw meat is eaten raw
// (it hurts) only when starving with no burning fire to roast it. Downed, it taps a bandage or a kit
// in its slot row before it asks for the rewarded heal.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <engine/Json.h>
#include <engine/Math.h>
#include <engine/Ref.h>

namespace ew {
class World;
class SceneObject;
class Component;
class Camera;
}  // namespace ew
class Tree;
class LootableObject;
class InventorySlotUI;
class DuckAI;
class DuckSpawner;
class Chest;

namespace sim {

struct WoodcutterOptions {
    int carry = 3;        // dry logs carried before walking back to the fire
    bool revive = true;   // when downed, take the HUD's rewarded heal ("HealthKitAD")
    bool sprint = false;  // sprint between trees, logs and the fire (hunger falls 3.5 times as fast)
};

struct WoodcutterTally {
    int treesFelled = 0;   // trees that fell while this bot was chopping them
    int logsPickedUp = 0;  // dry logs that arrived in the inventory after a pickup tap
    int logsDragged = 0;   // "Firewood" units dragged out of the slot row and released over the fire
    int revives = 0;       // rewarded heals taken while downed
    int treesSkipped = 0;  // trees given up (not reached, not falling, taken by another player)
    int logsSkipped = 0;   // logs given up (not reached, not picked up after several taps)
    int foodPickedUp = 0;  // food units (raw meat, berries, …) that arrived in the inventory after a tap
    int meatRoasted = 0;   // raw meat dragged into the fire that came back fried
    int mealsEaten = 0;    // food slots tapped that used up a unit
    int rawMeals = 0;      // of those, raw meat eaten raw
    int cures = 0;         // bandages and kits tapped that used up a unit
    int ducksKilled = 0;   // ducks that died under its axe
    int chestsOpened = 0;  // chests that opened after it held the chest button
    int lootPickedUp = 0;  // other loot picked up (what fell out of a chest and is neither food nor wood)

    WoodcutterTally& operator+=(const WoodcutterTally& o);
};

class Woodcutter {
  public:
    Woodcutter(ew::World& world, WoodcutterOptions options);
    Woodcutter(const Woodcutter&) = delete;
    Woodcutter& operator=(const Woodcutter&) = delete;

    // Before a frame at clock time `now`: looks at the world and feeds the input for the frame.
    void Frame(double now);
    // Lets go of everything it holds (stick, buttons, a drag in progress).
    void Release();

    const WoodcutterTally& tally() const { return tally_; }
    // What it does now ("walking to a tree", "chopping", …).
    std::string phaseName() const;
    // Why it cannot play at all (no trees, no campfire, no slot row, …); empty while it can.
    const std::string& missing() const { return missing_; }
    std::string Summary() const;
    ew::Json Report() const;

  private:
    enum class Phase {
        WaitPlayer,  // the game scene or the local player is not there yet
        Prepare,     // first person, axe in hand
        FindTree,
        WalkToTree,
        Chop,
        Shelter,   // raining: waits before felling
        WaitLogs,  // the tree falls, the drop releases its logs
        FindLog,
        WalkToLog,
        PickLog,
        WalkToFire,
        Feed,
        Downed,
        NoWork,       // nothing left to fell and nothing to feed
        Eat,          // taps a food slot
        WaitRoast,    // at the fire, waits for the roasted meat to come back
        WalkToDuck,   // to the nearest live duck, or to a duck spawner to wake its ducks
        HitDuck,      // swings the axe at it
        WalkToChest,  // to an unopened chest
        OpenChest,    // holds the chest button, then picks up what fell out
    };

    struct Body;  // the local player's parts, looked up each frame
    bool Look(Body& b);
    void SetPhase(Phase p);
    void Fail(std::string why);

    // Hands.
    void StickTowards(Body& b, ew::Vector3 point, bool sprint);
    void StickRelease();
    // Turns the view towards `point`; true when the camera looks at it within `tolerance` degrees.
    bool AimAt(Body& b, ew::Vector3 point, float tolerance);
    void CursorToCentre(Body& b);
    void HoldAttack(Body& b, bool hold);
    void TapAttack(Body& b);
    void TapButton(const char* name);
    bool ClickObject(ew::SceneObject* object);

    // Walking with a simple way around what blocks it. True on arrival within `radius`.
    bool WalkTo(Body& b, ew::Vector3 goal, float radius, bool sprint);
    void ResetWalk();

    // Eyes.
    Tree* NearestStandingTree(Body& b);
    LootableObject* NearestDryLog(Body& b, float within);
    int DryFirewood(Body& b) const;
    InventorySlotUI* FirewoodWidget(Body& b) const;
    InventorySlotUI* WidgetOf(Body& b, const std::string& id) const;
    // Units carried of `id` (wet ones too unless `dryOnly`).
    int Units(Body& b, const std::string& id, bool dryOnly = false) const;
    // The ready food to eat (fried meat, berries, carrots), or raw meat; nullptr when there is none.
    InventorySlotUI* ReadyFoodWidget(Body& b) const;
    InventorySlotUI* RawMeatWidget(Body& b) const;
    InventorySlotUI* CureWidget(Body& b) const;
    int RawMeat(Body& b) const;
    int FriedMeat(Body& b) const;
    // Food lying loose in the world (not in the fire), nearest first within `within` metres.
    LootableObject* NearestFood(Body& b, float within);
    bool FireBurning() const;
    DuckAI* NearestDuck(Body& b, float within);
    DuckSpawner* NearestDuckSpawner(Body& b);
    Chest* NearestClosedChest(Body& b, float within);
    // Loot lying loose within `radius` of `at` (not firewood when `noWood`).
    LootableObject* LootNear(ew::Vector3 at, float radius, bool noWood);
    bool SeeToChest(Body& b);
    // Before the phase's own work: eats, roasts or goes for food when hunger asks for it. True when it
    // changed the phase.
    bool SeeToFood(Body& b);
    bool Raining() const;
    bool BackpackFull(Body& b) const;
    void Skip(const ew::Component* c);
    bool Skipped(const ew::Component* c) const;

    // The phases.
    void Prepare(Body& b);
    void FindTree(Body& b);
    void WalkToTree(Body& b);
    void Chop(Body& b);
    void WaitLogs(Body& b);
    void FindLog(Body& b);
    void WalkToLog(Body& b);
    void PickLog(Body& b);
    void WalkToFire(Body& b);
    void Feed(Body& b);
    void Downed(Body& b);
    void AfterLogs(Body& b);
    void EatPhase(Body& b);
    void WaitRoast(Body& b);
    void StartEat(InventorySlotUI* w, bool raw);
    void WalkToDuck(Body& b);
    void HitDuck(Body& b);
    void WalkToChest(Body& b);
    void OpenChest(Body& b);
    void ReleaseChestButton();
    void GoPick(Body& b, LootableObject* loot);
    void CountPickedWhileAway(Body& b);

    ew::World& world_;
    WoodcutterOptions options_;
    WoodcutterTally tally_;
    Phase phase_ = Phase::WaitPlayer;
    double now_ = 0;
    double phaseStart_ = 0;
    std::string missing_;

    // What it works on.
    ew::Ref<ew::SceneObject> player_;
    ew::Ref<Tree> tree_;
    ew::Vector3 treeBase_;
    ew::Ref<LootableObject> log_;  // the log or the food it goes to pick up
    std::string lootId_;           // its item id
    int unitsBeforeTap_ = 0;
    int unitsAtGo_ = 0;      // units of it carried when it set out
    std::set<int> skipped_;  // view ids of the trees and logs given up
    int pickTaps_ = 0;
    double tapAt_ = -1;
    int switchTaps_ = 0;
    double lastSwitchTap_ = -10;
    double lastEquipClick_ = -10;
    double lastHealClick_ = -10;

    // Walking.
    ew::Vector3 walkGoal_;
    bool walking_ = false;
    double progressAt_ = 0;
    ew::Vector3 progressFrom_;
    double detourUntil_ = -1;
    int detourSide_ = 1;
    int stuckCount_ = 0;

    // The drag of a slot widget onto the fire.
    int dragStage_ = 0;  // 0 none, 1 pressed, 2 dragging, 3 over the fire
    ew::Vector2 dragFrom_, dragTo_;
    double dragWaitUntil_ = -1;
    int firewoodBeforeDrag_ = 0;
    int failedDrags_ = 0;  // drags in a row that dropped nothing
    std::string dragId_;   // the item id being dragged
    int meatInFire_ = 0;   // raw meat dragged in on this visit to the fire
    int friedBefore_ = 0;  // fried meat carried before it

    // Eating: the slot tapped, what it held before, taps so far.
    std::string eatId_;
    bool eatRaw_ = false;
    int eatBefore_ = 0;
    int eatTaps_ = 0;
    double eatTapAt_ = -10;
    double lastCureClick_ = -10;
    double eatPauseUntil_ = -1;  // taps that ate nothing: no new try before this

    // Hunting and chests.
    ew::Ref<DuckAI> duck_;
    ew::Ref<DuckSpawner> spawner_;
    ew::Vector3 duckAt_;                  // where the duck was last seen
    double huntStart_ = 0;                // when it set out for this duck
    int rawBeforeKill_ = 0;               // raw meat carried while the duck was alive
    std::map<int, double> spawnerRetry_;  // spawner view id -> not visited again before this time
    ew::Ref<Chest> chest_;
    ew::Vector3 chestAt_;
    int holdStage_ = 0;  // 0 none, 1 held
    double holdFrom_ = 0;
    ew::Vector2 holdAt_;
    int holdTries_ = 0;
    double chestOpenedAt_ = -1;

    // What the hands hold.
    bool stickHeld_ = false;
    bool attackHeld_ = false;
    bool tapRelease_ = false;
};

}  // namespace sim
