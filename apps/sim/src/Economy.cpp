#include "Economy.h"

#include <algorithm>

#include <engine/Camera.h>
#include <engine/SceneObject.h>
#include <engine/World.h>

#include "AI/CreatureTarget.h"
#include "Builder.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fairy.h"
#include "Enviroment/FarmPlot.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/Flower.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/SeedSpawner.h"
#include "Player/Handle.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"
#include "Traider/Trader.h"

namespace sim {

namespace {
constexpr int kTaps = 4;              // pickup taps before a flower or crop is given up
constexpr double kTapWait = 0.8;      // seconds a tap is given to show its effect
constexpr double kWalkGiveUp = 90;    // seconds of walking before a goal is given up
constexpr float kStandFlower = 1.0f;  // metres from a flower or crop when tapping it
constexpr float kStandTrader = 2.2f;  // metres from the trader when dragging the item to it
constexpr float kPlotAhead = 3.0f;    // metres ahead a farm plot is dropped
constexpr float kNoPlotNearFire = 8;  // metres around the campfire where no plot is put
constexpr float kPlotFromFire = 11;   // metres from the campfire a plot carried out of the camp goes
constexpr double kCraftGiveUp = 240;  // seconds of crafting before it is given up
constexpr double kCraftAgain = 300;   // seconds after a craft that came to nothing before the next try
const char* const kPacks[] = {"BerrySeeds", "FlowerSeeds"};
constexpr double kLookAgain = 0.5;  // seconds between two looks for a task when there was none
constexpr float kCloseAtHand = 5;   // metres: what is done without time to spare
constexpr float kFetchReach = 40;   // metres: a wanted item lying about that it goes for
// Metres below its feet: a drop scattered into the ground falls through it and on for ever, out of reach.
constexpr float kFallen = 10;
constexpr float kHuntReach = 90;    // metres: the creature it hunts for the wanted item
constexpr double kHuntGiveUp = 90;  // seconds of hunting before the creature is given up
// Who leaves what the trader wants.
const char* SourceOf(const std::string& id) {
    if (id == "Fur") return "Wolf";
    if (id == "Foot") return "Duck";
    return nullptr;
}
}  // namespace

EconomyTally& EconomyTally::operator+=(const EconomyTally& o) {
    flowersPicked += o.flowersPicked;
    seedsBought += o.seedsBought;
    planted += o.planted;
    harvested += o.harvested;
    trades += o.trades;
    return *this;
}

Economy::Economy(ew::World& world, Hands& hands, Walker& walk, Eyes& eyes, Options options)
    : world_(world), hands_(hands), walk_(walk), eyes_(eyes), options_(options) {}

Economy::~Economy() = default;

int Economy::FlowerCount(const Body& b) const {
    PlayerCanvas* hud = b.inventory ? b.inventory->_CanvasInstance.get() : nullptr;
    return hud ? hud->_FlowersCount : 0;
}

int Economy::SeedUnits(const Body& b) const {
    int n = 0;
    for (const char* id : kPacks) n += Eyes::Units(b, id);
    return n;
}

void Economy::Start(Task t) {
    task_ = t;
    taskStart_ = now_;
    tapAt_ = -1;
    taps_ = 0;
    dropped_ = false;
    leaving_ = false;
    walk_.Reset();
}

void Economy::Release() {
    if (hands_.dragging()) hands_.CancelDrag();
    hands_.StickRelease();
    if (builder_) {
        builder_->Release();
        builder_.reset();
    }
    task_ = Task::None;
    flower_ = nullptr;
    crop_ = nullptr;
}

bool Economy::Finishing(const Body& b) const {
    PlayerCanvas* hud = b.inventory ? b.inventory->_CanvasInstance.get() : nullptr;
    return task_ == Task::Trade && hud && hud->_IsOpenTraderPanel;
}

std::string Economy::What() const {
    switch (task_) {
        case Task::None:
            return "";
        case Task::Flower:
            return "picking a flower";
        case Task::Fairy:
            return "buying seeds at the fairy";
        case Task::Pack:
            return "opening a seed pack";
        case Task::Plot:
            return "placing a farm plot";
        case Task::Harvest:
            return "harvesting";
        case Task::Trade:
            return "trading with the trader";
        case Task::Fetch:
            return "fetching what the trader wants";
        case Task::Hunt:
            return "hunting for what the trader wants";
        case Task::Craft:
            return "crafting a farm plot";
    }
    return "";
}

ew::Json Economy::Report() const {
    ew::Json j = ew::Json::object();
    j["flowersPicked"] = tally_.flowersPicked;
    j["seedsBought"] = tally_.seedsBought;
    j["planted"] = tally_.planted;
    j["harvested"] = tally_.harvested;
    j["trades"] = tally_.trades;
    return j;
}

bool Economy::Frame(Body& b, double now) {
    now_ = now;
    if (!b.inventory || (b.status && b.status->_Downed)) {
        if (busy()) Release();
        return false;
    }
    if (!busy()) {
        // Looking around for something to do is not free: twice a second is often enough.
        if (now_ < restUntil_) return false;
        if (!Choose(b)) {
            restUntil_ = now_ + kLookAgain;
            return false;
        }
        hands_.HoldAttack(b, false);
    }
    bool going = false;
    switch (task_) {
        case Task::None:
            break;
        case Task::Flower:
            going = FlowerFrame(b);
            break;
        case Task::Fairy:
            going = FairyFrame(b);
            break;
        case Task::Pack:
            going = PackFrame(b);
            break;
        case Task::Plot:
            going = PlotFrame(b);
            break;
        case Task::Harvest:
            going = HarvestFrame(b);
            break;
        case Task::Trade:
            going = TradeFrame(b);
            break;
        case Task::Fetch:
            going = HarvestFrame(b);
            break;
        case Task::Hunt:
            going = HuntFrame(b);
            break;
        case Task::Craft:
            going = CraftFrame();
            break;
    }
    if (!going) {
        // A task that could not even begin: no new one for a moment, so the owner gets on with its work.
        if (InTask() <= 0) restUntil_ = now_ + 2;
        Release();
    }
    return true;
}

// What to do next, most pressing first: a trade while the trader is there, packs and plots carried,
// seeds when the flowers pay for them, the harvest, flowers near by.
bool Economy::Choose(Body& b) {
    Trader* trader = Trader::Instance();
    if ((options_.tasks & Trade) && trader && trader->_IsActive && !trader->_CurrentItemName.empty() &&
        trader->_TraderMesh && Eyes::Units(b, trader->_CurrentItemName) > 0 &&
        Horizontal(b.position, trader->_TraderMesh->transform().position()) < options_.traderReach &&
        !eyes_.Skipped(trader)) {
        id_ = trader->_CurrentItemName;
        Start(Task::Trade);
        return true;
    }
    if ((options_.tasks & Trade) && trader && ChooseWanted(b, trader)) return true;
    const bool spare = !options_.spareTime || options_.spareTime();
    const float near = spare ? 1e9f : kCloseAtHand;
    if (options_.tasks & Plant) {
        for (const char* id : kPacks)
            if (Eyes::WidgetOf(b, id)) {
                id_ = id;
                Start(Task::Pack);
                return true;
            }
        if (spare && Eyes::WidgetOf(b, "FarmPlot")) {
            id_ = "FarmPlot";
            Start(Task::Plot);
            // In front of it; from within the camp, a few metres out of it on this side.
            Fireplace* fire = Fireplace::Instance();
            const ew::Vector3 camp = fire ? fire->transform().position() : ew::Vector3::zero();
            ew::Vector3 out = b.position - camp;
            out.y = 0;
            if (out.sqrMagnitude() < 1e-4f) out = {1, 0, 0};
            plotAt_ = Horizontal(b.position, camp) > kNoPlotNearFire
                          ? ew::Vector3{}
                          : camp + out.normalized() * kPlotFromFire;
            return true;
        }
        // A craft is long (wood, the shredder, the bench): by day, when the night moose is away.
        DayNightCycle* clock = DayNightCycle::Instance();
        if (spare && options_.craftPlot && now_ >= craftAgain_ && !(clock && clock->IsNight()) &&
            !AnyPlot() && !Eyes::BackpackFull(b)) {
            Start(Task::Craft);
            builder_ = Builder::Craft(world_, "FarmPlot");
            return true;
        }
    }
    if ((options_.tasks & Seeds) && spare) {
        PlayerCanvas* hud = b.inventory->_CanvasInstance.get();
        Fairy* fairy = nullptr;
        for (Fairy* f : world_.FindObjectsOfType<Fairy>())
            if (f->_FairyCharacter && f->_FairyCharacter->activeInHierarchy() && !eyes_.Skipped(f) &&
                !eyes_.Avoided(f, now_))
                fairy = f;
        // Seeds when what the last packs grew is gone.
        bool grown = false;
        for (LootableObject* l : world_.FindObjectsOfType<LootableObject>())
            if (l->_Spawner && !l->gameObject()->destroying()) grown = true;
        if (hud && fairy && !grown && !Eyes::BackpackFull(b) &&
            Horizontal(b.position, fairy->transform().position()) < options_.fairyReach) {
            // The dearest offer the flowers pay for: berries feed, flowers pay for more seeds.
            const PlayerCanvas::Seed* best = nullptr;
            for (const auto& s : hud->_Seeds)
                if (s._Price <= hud->_FlowersCount && (!best || s._Price > best->_Price) &&
                    (!options_.berriesOnly || s._Name == "BerrySeeds"))
                    best = &s;
            if (best) {
                id_ = best->_Name;
                Start(Task::Fairy);
                return true;
            }
        }
    }
    const int crops = Eyes::Units(b, "Berry") + Eyes::Units(b, "Carrot");
    if ((options_.tasks & Harvest) && !Eyes::BackpackFull(b) &&
        (options_.stockEach || crops < options_.harvestStock)) {
        // The crop it carries less of first (a change of food), else any.
        const std::string fewer = Eyes::Units(b, "Carrot") < Eyes::Units(b, "Berry") ? "Carrot" : "Berry";
        auto crop_of = [&](bool onlyFewer) {
            return eyes_.Nearest<LootableObject>(
                b.position, std::min(options_.harvestReach, near), [&](LootableObject* l) {
                    if (l->gameObject()->destroying()) return false;
                    const std::string& id = l->itemData.itemName;
                    if (onlyFewer && id != fewer) return false;
                    if (options_.stockEach && Eyes::Units(b, id) >= options_.harvestStock) return false;
                    return (id == "Berry" && l->_Spawner) || (id == "Carrot" && l->_FarmPlot);
                });
        };
        LootableObject* crop = options_.stockEach ? crop_of(true) : nullptr;
        if (!crop) crop = crop_of(false);
        if (crop) {
            crop_ = crop;
            id_ = crop->itemData.itemName;
            Start(Task::Harvest);
            return true;
        }
    }
    if ((options_.tasks & Flowers) && FlowerCount(b) < options_.flowerCap) {
        ::Flower* f =
            eyes_.Nearest<::Flower>(b.position, std::min(options_.flowerReach, near), [](::Flower* fl) {
                return !fl->isPicked && !fl->PickRunning() && !fl->gameObject()->destroying();
            });
        if (f) {
            flower_ = f;
            Start(Task::Flower);
            return true;
        }
    }
    return false;
}

bool Economy::ChooseWanted(Body& b, Trader* trader) {
    const std::string wanted = trader->_CurrentItemName;
    const char* source = SourceOf(wanted);
    if (!trader->_IsActive || !source || Eyes::Units(b, wanted) > 0 || Eyes::BackpackFull(b)) return false;
    // Hunting for it, as far as a hunt would go (another player's kill may have left it).
    const float reach = options_.huntWolves ? kHuntReach : kFetchReach;
    LootableObject* lying = eyes_.Nearest<LootableObject>(b.position, reach, [&](LootableObject* l) {
        return !l->gameObject()->destroying() && l->itemData.itemName == wanted &&
               l->transform().position().y > b.position.y - kFallen;
    });
    if (lying) {
        crop_ = lying;
        id_ = wanted;
        Start(Task::Fetch);
        return true;
    }
    if (!b.movement || b.movement->_Handle != Handle::Axe) return false;
    // A wolf bites back: only when asked to, and in good health. Asked to hunt, an owner with other work
    // goes only with time to spare (a hunt is a walk of up to kHuntReach).
    if (std::string(source) == "Wolf" && (!options_.huntWolves || (b.status && b.status->_Health < 80)))
        return false;
    if (options_.huntWolves && options_.spareTime && !options_.spareTime()) return false;
    CreatureTarget* prey = eyes_.NearestCreature(b, kHuntReach, source);
    auto* c = dynamic_cast<ew::Component*>(prey);
    if (!c) return false;
    prey_ = c;
    id_ = wanted;
    Start(Task::Hunt);
    return true;
}

bool Economy::HuntFrame(Body& b) {
    ew::Component* c = prey_.get();
    auto* prey = dynamic_cast<CreatureTarget*>(c);
    if (!prey || !prey->IsAlive()) {
        hands_.HoldAttack(b, false);
        return false;  // what it left lies there now: the next choice fetches it
    }
    if (InTask() > kHuntGiveUp || walk_.stuck() > 12) {
        hands_.HoldAttack(b, false);
        eyes_.Skip(c);
        return false;
    }
    const ew::Vector3 at = Eyes::CentreOf(c);
    if (Horizontal(b.position, at) > 1.8f) {
        hands_.HoldAttack(b, false);
        walk_.Approach(b, now_, at, 1.2f, options_.sprint);
        return true;
    }
    hands_.StickRelease();
    hands_.SwingAt(b, at);
    return true;
}

// Walks up to `at` and taps the use input at it until `now` rises above `before` (true while going on).
bool Economy::Pick(Body& b, ew::Vector3 at, int before, int now, bool gone) {
    if (now > before) return false;
    if (tapAt_ >= 0 && now_ - tapAt_ < kTapWait) {
        hands_.StickRelease();
        return true;
    }
    if (gone || taps_ >= kTaps) return false;
    if (Horizontal(b.position, at) > kStandFlower + 0.6f) {
        if (InTask() > kWalkGiveUp || walk_.stuck() > 8) return false;
        walk_.Approach(b, now_, at, kStandFlower, options_.sprint);
        return true;
    }
    hands_.StickRelease();
    if (!hands_.AimAt(b, at, 4)) return InTask() < kWalkGiveUp;
    hands_.TapAttack(b);
    tapAt_ = now_;
    ++taps_;
    return true;
}

bool Economy::FlowerFrame(Body& b) {
    ::Flower* f = flower_.get();
    const bool gone = !f || f->gameObject()->destroying();
    if (taps_ == 0) before_ = FlowerCount(b);
    const int now = FlowerCount(b);
    if (now > before_) {
        tally_.flowersPicked += now - before_;
        return false;
    }
    // Picked (by this tap or by someone else): the count rises when the animation ends.
    if (f && f->isPicked && f->PickRunning()) return InTask() < kWalkGiveUp;
    ew::Vector3 at = f && f->flowerCenter ? f->flowerCenter->position() : ew::Vector3::zero();
    bool going = Pick(b, at, before_, now, gone);
    if (!going && f && !gone && now <= before_) eyes_.Skip(f);
    return going;
}

bool Economy::HarvestFrame(Body& b) {
    LootableObject* l = crop_.get();
    const bool gone = !l || l->gameObject()->destroying();
    if (taps_ == 0) before_ = Eyes::Units(b, id_);
    const int now = Eyes::Units(b, id_);
    if (now > before_) {
        if (task_ == Task::Harvest) tally_.harvested += now - before_;
        return false;
    }
    bool going = Pick(b, gone ? ew::Vector3::zero() : Eyes::CentreOf(l), before_, now, gone);
    if (!going && l && !gone) eyes_.Skip(l);
    return going;
}

bool Economy::FairyFrame(Body& b) {
    PlayerCanvas* hud = b.inventory->_CanvasInstance.get();
    Fairy* fairy = nullptr;
    for (Fairy* f : world_.FindObjectsOfType<Fairy>())
        if (f->_FairyCharacter && f->_FairyCharacter->activeInHierarchy()) fairy = f;
    if (!hud || !fairy) return false;
    if (taps_ == 0 && tapAt_ < 0 && InTask() <= 0) before_ = Eyes::Units(b, id_);
    if (Eyes::Units(b, id_) > before_) {
        ++tally_.seedsBought;
        return false;
    }
    if (InTask() > kWalkGiveUp + 30 || taps_ >= kTaps) {
        eyes_.Avoid(fairy, now_ + 60);
        return false;
    }
    const ew::Vector3 f = fairy->transform().position();
    if (leaving_) {
        // Out of her reach (her shop closes), then in again: it opens with the offers the flowers pay for.
        if (!hud->_IsOpenFairyPanel) {
            leaving_ = false;
            return true;
        }
        ew::Vector3 away = b.position - f;
        away.y = 0;
        if (away.sqrMagnitude() < 1e-4f) away = {1, 0, 0};
        walk_.To(b, now_, f + away.normalized() * 6.0f, 0.5f, options_.sprint);
        return true;
    }
    if (!hud->_IsOpenFairyPanel) {
        // Up to her: her trigger opens the shop.
        walk_.Approach(b, now_, f, 1.2f, options_.sprint);
        return true;
    }
    hands_.StickRelease();
    if (tapAt_ >= 0 && now_ - tapAt_ < kTapWait) return true;
    for (const auto& s : hud->_Seeds)
        if (s._Name == id_ && s._BuyButton && s._BuyButton->activeInHierarchy()) {
            hands_.Click(s._BuyButton.get());
            tapAt_ = now_;
            ++taps_;
            return true;
        }
    // The shop opened before the flowers paid for it: the offer shows on the next visit.
    bool pays = false;
    for (const auto& s : hud->_Seeds)
        if (s._Name == id_ && s._Price <= hud->_FlowersCount) pays = true;
    if (!pays) return false;
    leaving_ = true;
    return true;
}

bool Economy::PackFrame(Body& b) {
    const int units = Eyes::Units(b, id_);
    if (tapAt_ >= 0) {
        if (units < before_) {
            ++tally_.planted;
            return false;
        }
        if (now_ - tapAt_ < kTapWait) return true;
        if (taps_ >= kTaps) return false;
    }
    InventorySlotUI* w = Eyes::WidgetOf(b, id_);
    if (!w) return false;
    hands_.StickRelease();
    before_ = units;
    hands_.TapSlot(w);
    hands_.CursorToCentre(b);
    tapAt_ = now_;
    ++taps_;
    return true;
}

bool Economy::AnyPlot() const {
    for (FarmPlot* p : world_.FindObjectsOfType<FarmPlot>())
        if (!p->gameObject()->destroying()) return true;
    return false;
}

bool Economy::CraftFrame() {
    if (!builder_) return false;
    const Outcome o = builder_->Frame(now_);
    if (o.kind == Outcome::Waiting && InTask() < kCraftGiveUp) return true;
    // Crafted (the plot is in the slot row now: the next choice places it), or not to be had: no new
    // try for a while.
    if (o.kind != Outcome::Done) craftAgain_ = now_ + kCraftAgain;
    builder_->Release();
    builder_.reset();
    return false;
}

bool Economy::PlotFrame(Body& b) {
    if (plotAt_ != ew::Vector3{} && !hands_.dragging() &&
        Horizontal(b.position, plotAt_) > kPlotAhead + 0.8f) {
        // Out of the camp first.
        if (InTask() > kWalkGiveUp || walk_.stuck() > 8) return false;
        walk_.Approach(b, now_, plotAt_, kPlotAhead, options_.sprint);
        return true;
    }
    hands_.StickRelease();
    if (hands_.dragging()) {
        if (!hands_.DragFrame()) return true;
        if (Eyes::Units(b, id_) < before_) ++tally_.planted;
        return false;
    }
    if (taps_ >= kTaps) return false;
    InventorySlotUI* w = Eyes::WidgetOf(b, id_);
    if (!w || !b.camera) return false;
    ew::Vector3 forward = b.camera->transform().forward();
    forward.y = 0;
    if (forward.sqrMagnitude() < 1e-4f) forward = {0, 0, 1};
    ew::Vector3 at = plotAt_ != ew::Vector3{} ? plotAt_ : b.position + forward.normalized() * kPlotAhead;
    at.y = b.position.y;
    if (!hands_.AimAt(b, at, 4)) return InTask() < 20;
    before_ = Eyes::Units(b, id_);
    ++taps_;
    hands_.BeginSlotDragOnto(b, w, at);
    return true;
}

bool Economy::TradeFrame(Body& b) {
    Trader* trader = Trader::Instance();
    PlayerCanvas* hud = b.inventory->_CanvasInstance.get();
    if (!trader || !hud || !trader->_TraderMesh) return false;
    if (hud->_IsOpenTraderPanel) {
        hands_.StickRelease();
        // The armor when it is offered, else the first reward.
        const auto& offers = hud->TradeOffers();
        if (offers.empty()) return false;
        std::string pick =
            std::find(offers.begin(), offers.end(), "Armor") != offers.end() ? "Armor" : offers.front();
        for (ew::Transform* child : hud->_SlotContainer->children())
            if (child->gameObject()->name == pick && child->gameObject()->activeInHierarchy()) {
                hands_.Click(child->gameObject());
                break;
            }
        if (!hud->_IsOpenTraderPanel) ++tally_.trades;
        return hud->_IsOpenTraderPanel && InTask() < kWalkGiveUp + 30;
    }
    if (dropped_) {
        // The panel follows the drop once the item lands in the trader's trigger.
        if (now_ - tapAt_ < 4) return true;
        dropped_ = false;
        if (taps_ >= kTaps) {
            eyes_.Skip(trader);
            return false;
        }
    }
    if (!trader->_IsActive || trader->_CurrentItemName != id_) return false;
    if (hands_.dragging()) {
        hands_.StickRelease();
        if (!hands_.DragFrame()) return true;
        dropped_ = true;
        tapAt_ = now_;
        return true;
    }
    const ew::Vector3 t = trader->_TraderMesh->transform().position();
    if (Horizontal(b.position, t) > kStandTrader + 0.5f) {
        if (InTask() > kWalkGiveUp * 2 || walk_.stuck() > 12) {
            eyes_.Skip(trader);
            return false;
        }
        walk_.Approach(b, now_, t, kStandTrader, options_.sprint);
        return true;
    }
    hands_.StickRelease();
    InventorySlotUI* w = Eyes::WidgetOf(b, id_);
    if (!w) return false;
    // At its feet, on this side.
    ew::Vector3 toMe = b.position - t;
    toMe.y = 0;
    ew::Vector3 at = t + (toMe.sqrMagnitude() > 1e-4f ? toMe.normalized() : ew::Vector3{0, 0, 1}) * 1.0f;
    at.y = t.y + 0.2f;
    if (!hands_.AimAt(b, at, 4)) return InTask() < kWalkGiveUp * 2;
    ++taps_;
    hands_.BeginSlotDragOnto(b, w, at);
    return true;
}

}  // namespace sim
