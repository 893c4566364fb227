#pragma once
// The economy as a player's fingers play it, for the woodcutter (between its other work) and for the
// scenario steps that do one part alone. It uses the hands, walking and eyes of its owner:
//
//   flowers   walks to a flower near by, looks at its head and taps the use input (the HUD counts it)
//   seeds     with the flowers for an offer (berry seeds first), walks up to the fairy by day until her
//             shop opens and presses the offer's buy button
//   plant     taps a seed pack in the slot row (the pack opens and the seed manager grows bushes or
//             flowers), and drags a farm plot out of the slot row onto the ground in front of it (from
//             the camp, a few metres out of it); with `craftPlot`, crafts a farm plot at the workbench
//             first (the Builder: wood gathered, shredded, the recipe crafted) when it has none
//   harvest   picks up berry bushes grown from seeds and carrots a farm plot gave
//   trade     with the item the trader wants (Fur, Foot, …) while it is there, walks up to it, drags the
//             item's widget onto the ground at its feet and, once the trade panel shows, takes a reward
//             (the armor when offered, else the first one); without it, it picks up one lying near by
//             or hunts the creature that leaves it (a wolf for Fur, a duck for Foot) with the axe
//
// Frame() is called once a frame while the owner has nothing else in hand; it returns true while it uses
// the input (a task is going on), false when it has nothing to do. Nothing is set in the game directly.
#include <functional>
#include <memory>
#include <string>

#include <engine/Json.h>
#include <engine/Math.h>
#include <engine/Ref.h>

#include "Body.h"
#include "Eyes.h"
#include "Hands.h"
#include "Walker.h"

class Flower;
class Trader;

namespace sim {

class Builder;

struct EconomyTally {
    int flowersPicked = 0;  // flowers whose pick raised the HUD's count
    int seedsBought = 0;    // seed packs bought at the fairy
    int planted = 0;        // seed packs opened and farm plots placed
    int harvested = 0;      // berries and carrots that arrived in the inventory
    int trades = 0;         // rewards taken from the trader
    EconomyTally& operator+=(const EconomyTally& o);
};

class Economy {
  public:
    enum Tasks : unsigned { Flowers = 1, Seeds = 2, Plant = 4, Harvest = 8, Trade = 16, All = 31 };

    struct Options {
        unsigned tasks = All;
        float flowerReach = 12;   // metres: flowers it passes (a step alone looks farther)
        float harvestReach = 25;  // metres: bushes and carrots it goes for
        float fairyReach = 200;   // metres it walks to the fairy
        float traderReach = 200;  // metres it walks to the trader
        bool sprint = false;
        int flowerCap = 12;  // flowers it gathers before it stops picking them
        // Fights a wolf for the Fur the trader wants (a step alone does); with `spareTime`, every hunt for
        // the trader (wolf or duck) waits for time to spare.
        bool huntWolves = false;
        // Whether the owner can spare the time for a walk (the woodcutter: while the fire is well fed);
        // without it only what is close at hand, the packs and the trades are done.
        std::function<bool()> spareTime;
        bool berriesOnly = false;  // buys berry seeds only (the fairy's flowers grow back by themselves)
        int harvestStock = 1000;   // harvests only while it carries fewer berries and carrots than this
        bool craftPlot = false;    // crafts a farm plot with time to spare while none stands in the world
        bool stockEach = false;    // `harvestStock` counts each crop alone (the scarcer is harvested first)
    };

    Economy(ew::World& world, Hands& hands, Walker& walk, Eyes& eyes, Options options);
    ~Economy();
    Economy(const Economy&) = delete;
    Economy& operator=(const Economy&) = delete;

    bool Frame(Body& b, double now);
    // Lets go of a task (the owner takes the input back).
    void Release();
    bool busy() const { return task_ != Task::None; }
    // The trade panel is open on a trade of its own: the panel has no way out but a reward, and left
    // open it lies over the middle of the screen (where every press of the attack input would land),
    // so the owner lets the reward be taken before anything else.
    bool Finishing(const Body& b) const;
    const EconomyTally& tally() const { return tally_; }
    std::string What() const;
    ew::Json Report() const;

  private:
    enum class Task { None, Flower, Fairy, Pack, Plot, Harvest, Trade, Fetch, Hunt, Craft };
    bool Choose(Body& b);
    void Start(Task t);
    double InTask() const { return now_ - taskStart_; }
    bool Pick(Body& b, ew::Vector3 at, int before, int now, bool gone);
    bool FlowerFrame(Body& b);
    bool FairyFrame(Body& b);
    bool PackFrame(Body& b);
    bool PlotFrame(Body& b);
    bool HarvestFrame(Body& b);
    bool TradeFrame(Body& b);
    bool HuntFrame(Body& b);
    bool CraftFrame();
    // A farm plot stands in the world (one serves everybody: its carrots are anyone's).
    bool AnyPlot() const;
    // The trader wants what a creature leaves (Fur from a wolf, Foot from a duck): fetch it or hunt.
    bool ChooseWanted(Body& b, Trader* trader);
    int FlowerCount(const Body& b) const;
    int SeedUnits(const Body& b) const;

    ew::World& world_;
    Hands& hands_;
    Walker& walk_;
    Eyes& eyes_;
    Options options_;
    EconomyTally tally_;
    Task task_ = Task::None;
    double now_ = 0, taskStart_ = 0, tapAt_ = -1;
    int before_ = 0, taps_ = 0;
    ew::Ref<Flower> flower_;
    ew::Ref<LootableObject> crop_;
    ew::Ref<ew::Component> prey_;
    std::unique_ptr<Builder> builder_;  // crafting a farm plot
    ew::Vector3 plotAt_;                // where the farm plot goes (zero: ahead, where it stands)
    double craftAgain_ = -1;            // no craft before this
    std::string id_;                    // the seed pack, the item traded, the offer bought
    bool dropped_ = false;
    bool leaving_ = false;   // walking out of the fairy's reach to come in again
    double restUntil_ = -1;  // after a task that ended at once: no new one before this
};

}  // namespace sim
