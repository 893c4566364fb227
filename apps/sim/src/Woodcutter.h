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
// tree another player stands at, and a tree or log it cannot reach. It keeps off the ground of the orc
// houses the fire's level has opened (Eyes leave out what lies there), and runs from an orc, as from a
// wolf, when it is too hurt to win; hurt, it taps a bandage or a kit it carries.
//
// It keeps itself fed: when its hunger runs low it taps a ready food's slot (fried meat, berries) to eat
// it; raw meat it carries is dragged into the burning fire, roasted there and handed back as fried meat;
// with nothing to eat it goes for food lying about and picks it up like a log. Raw meat is eaten raw
// (it hurts) only when starving with no burning fire to roast it. Downed, it taps a bandage or a kit
// in its slot row before it asks for the rewarded heal.
//
// It is a phase machine over three helpers it owns: its hands (Hands: stick, look, attack, taps, drags),
// its walking (Walker) and its eyes (Eyes: the nearest-thing queries and the slot row). Frame() looks
// the body up, runs the checks that come before any work (downed, hungry, a chest close by) and then the
// current phase's function; a phase ends by SetPhase() to the next.
#include <map>
#include <string>

#include <engine/Json.h>
#include <engine/Math.h>
#include <engine/Ref.h>

#include "Body.h"
#include "Economy.h"
#include "Eyes.h"
#include "Hands.h"
#include "Walker.h"

// Tree, LootableObject, InventorySlotUI, DuckAI, DuckSpawner and Chest are declared by Eyes.h.
class Fireplace;

namespace sim {

struct WoodcutterOptions {
    int carry = 3;        // dry logs carried before walking back to the fire
    bool revive = true;   // when downed, take the HUD's rewarded heal ("HealthKitAD")
    bool sprint = false;  // sprint between trees, logs and the fire (hunger falls 3.5 times as fast)
    bool economy = true;  // also plays the economy between its work (flowers, seeds, harvest, trades)

    // With the economy: crafts and places a farm plot while none stands (and keeps a stock of each crop);
    // goes after a wolf for the Fur the trader wants.
    bool farm = false;
    bool hunt = false;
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
    std::map<std::string, int> kills;  // creatures that died under its axe, by kind ("Wolf", "Duck")
    int shelters = 0;                  // times it ran to the fire from a creature (each until it passed)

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
    const EconomyTally& economyTally() const { return economy_.tally(); }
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
        WalkToLog,  // to a log, or to food or loot lying about
        PickLog,    // taps the attack input at it
        WalkToFire,
        Feed,  // drags firewood (then raw meat) from the slot row onto the fire
        Downed,
        NoWork,       // nothing left to fell and nothing to feed
        Eat,          // taps a food slot
        WaitRoast,    // at the fire, waits for the roasted meat to come back
        WalkToDuck,   // to the nearest live duck, or to a duck spawner to wake its ducks
        HitDuck,      // swings the axe at it
        WalkToChest,  // to an unopened chest
        OpenChest,    // holds the chest button, then picks up what fell out
        Fight,        // turns on a wolf that chases it and swings until the wolf dies
        Flee,         // runs to the fire's warmth from the moose (or from a wolf when hurt) and waits there
        Economy,      // flowers, seeds, planting, the harvest or a trade (Economy)
        NightWatch,   // at the fire through the night with its stock of logs, feeding it as it burns down
    };
    static const char* PhaseText(Phase p);
    // Work away from the fire, which dusk and the night break off (FindTree asks NightPlan itself).
    static bool AwayFromFire(Phase p);

    void SetPhase(Phase p);
    // Something else than the axe in hand: lets go of the swing and goes back to take the axe out.
    bool AxeAway(Body& b);
    void Fail(std::string why);
    // Phase time so far.
    double InPhase() const { return now_ - phaseStart_; }

    // Before the phase's own work: eats, roasts or goes for food when hunger asks for it, or opens a
    // chest close by. True when it changed the phase.
    bool SeeToFood(Body& b);
    bool SeeToChest(Body& b);
    // Before anything else: a wolf that chases it (fight, or flee when hurt), the night moose out and
    // near (shelter at the burning fire), the drops of a wolf it killed (pick them up). True when it
    // changed the phase.
    bool SeeToDanger(Body& b);
    // The creature that comes at it: a wolf chasing it within reach, else an orc within reach (an orc
    // that near has noticed it); null when none.
    CreatureTarget* Attacker(Body& b);
    void Fight(Body& b);
    void Flee(Body& b);
    void Shelter(const std::string& from);
    // Between its steps: a task of the economy (a flower it passes, seeds, packs, the harvest, a trade).
    bool SeeToEconomy(Body& b);
    // Sets out to pick up `loot` (a log, food, loot) and counts what a held swing picked up meanwhile.
    void GoPick(Body& b, LootableObject* loot);
    void CountPickedWhileAway(Body& b);
    void CountPicked(const std::string& id, int units);
    void StartEat(InventorySlotUI* w, bool raw);

    // ---- the night: the fire and a stock of logs (Woodcutter.cpp, "the night") ----
    // From the second night on the moose hunts whoever is out of the burning fire's reach, and the raids
    // come at nightfall: the bot lays in a stock of dry logs at dusk and spends the night at the fire.
    // True at dusk (kDusk seconds before nightfall) and through a night after the first one.
    bool NightComing() const;
    // Fuel (in the fire and in the logs carried) that sees a night through.
    float NightFuel(const Fireplace& fire) const;
    // Before the next tree at dusk and at night: home with the stock once it is enough (or time is up),
    // or to the fire to wait. True when it changed the phase.
    bool NightPlan(Body& b);
    // Dry logs to carry before walking back to the fire: `carry`, more at dusk for the night's stock and
    // when its logs would level the fire up without enough left after the level-up (LogsToFeed).
    int CarryGoal(const Body& b) const;
    // How many of the dry logs carried go into the fire now. Fuel past the fire's maximum raises its
    // level and starts the new level almost empty, so a level-up is made only with logs enough to leave
    // kLevelUpLeft fuel after it by day (or with a full backpack: the logs beyond the night's reserve), and
    // at dusk and at night enough to see
    // the fire to the morning; otherwise only what the fire has room for (the rest waits in the
    // backpack). In the afternoon the night's reserve (Reserve) stays in the backpack.
    int LogsToFeed(const Body& b) const;
    // Dry logs kept back for the night by day: none in the morning, a reserve in the afternoon.
    int Reserve() const;
    void NightWatch(Body& b);
    // The moose is out and within `within` metres.
    bool MooseClose(const Body& b, float within) const;
    // Taps a bandage or a kit it carries when its health is at `below` or less (not more than once a
    // second); true when a unit was used.
    bool TapCure(Body& b, float below);

    // ---- orcs: at arm's length (Woodcutter.cpp, "defence") ----
    // An orc stops to strike once within 3 m but its blow lands only on a player within 2 m, and the
    // swing of a first-person axe reaches further than that: the bot keeps every orc beyond that reach,
    // backs away from one that walks at it and swings at the one it fights from there.
    void FightOrc(Body& b);

    // The phases, one function each (some serve two).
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
    void EatPhase(Body& b);
    void WaitRoast(Body& b);
    void WalkToDuck(Body& b);
    void HitDuck(Body& b);
    void WalkToChest(Body& b);
    void OpenChest(Body& b);

    ew::World& world_;
    WoodcutterOptions options_;
    Hands hands_;
    Walker walk_;
    Eyes eyes_;
    Economy economy_;
    WoodcutterTally tally_;
    Phase phase_ = Phase::WaitPlayer;
    double now_ = 0;
    double phaseStart_ = 0;
    std::string missing_;
    ew::Ref<ew::SceneObject> player_;

    // Getting ready.
    int switchTaps_ = 0;
    double lastSwitchTap_ = -10;
    double lastEquipClick_ = -10;

    // The tree it fells.
    ew::Ref<Tree> tree_;

    // The log (or food, or loot) it goes to pick up.
    struct Pick {
        ew::Ref<LootableObject> loot;
        std::string id;       // its item id
        int unitsAtGo = 0;    // units of it carried when it set out
        int unitsBefore = 0;  // before the last tap
        int taps = 0;
        double tapAt = -1;  // the last tap, while its answer is awaited
    } pick_;

    // Feeding the fire: a drag of a slot widget onto it at a time.
    struct Feeding {
        std::string id;         // the item id being dragged
        int before = 0;         // units of it before the drop
        int failedDrags = 0;    // drags in a row that dropped nothing
        double waitUntil = -1;  // the slot row is rebuilt after a drop
        int meatInFire = 0;     // raw meat dragged in on this visit to the fire
        int roastedBefore = 0;  // roasted meat carried before it
        // The walk to the fire: when it last came nearer, and the spot beside the fire it walks to
        // instead when the way in is blocked.
        double walkFrom = -1, nearerAt = 0;
        float nearest = 0;
        int spotTurn = 0;
        ew::Vector3 spot;
    } feed_;

    // Eating: the slot tapped, what it held before, taps so far.
    struct Eating {
        std::string id;
        bool raw = false;
        int before = 0;
        int taps = 0;
        double tapAt = -10;
        double pauseUntil = -1;  // taps that ate nothing: no new try before this
    } eat_;
    double lastCureClick_ = -10;
    double lastHealClick_ = -10;

    // Hunting.
    struct Hunt {
        ew::Ref<DuckAI> duck;
        ew::Ref<DuckSpawner> spawner;
        ew::Vector3 duckAt;     // where the duck was last seen
        double start = 0;       // when it set out for this duck
        int rawBeforeKill = 0;  // raw meat carried while the duck was alive
    } hunt_;

    // Fights and flights.
    struct Defend {
        ew::Ref<ew::Component> foe;  // the creature fought (a CreatureTarget)
        std::string kind;            // what it fights or flees from
        ew::Vector3 at;              // where the foe was last seen
        ew::Vector3 dropsAt;         // where the last kill's drops lie
        double dropsUntil = -1;      // picks them up until then
        bool sheltering = false;     // one shelter lasts until the danger has passed (feeding included)
        double fetchUntil = -1;      // out of a shelter for wood for the dying fire until then
    } defend_;

    // Nights seen so far (the one a game starts in is the first, when the moose only stares).
    int nights_ = 0;
    bool wasNight_ = false;

    // Chests.
    struct ChestRun {
        ew::Ref<Chest> chest;
        ew::Vector3 at;
        double holdFrom = 0;
        int tries = 0;
        double openedAt = -1;
    } chest_;
};

}  // namespace sim
