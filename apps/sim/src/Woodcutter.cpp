#include "Woodcutter.h"

#include <algorithm>
#include <cmath>

#include <engine/Camera.h>
#include <engine/Input.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>

#include "AI/DuckAI.h"
#include "AI/DuckSpawner.h"
#include "Enviroment/Chest.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Tree.h"
#include "Managers/ChestManager.h"
#include "Player/CameraController.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

namespace sim {

namespace {

constexpr const char* kFirewood = "Firewood";
constexpr const char* kAxe = "Axe";
constexpr const char* kHealButton = "HealthKitAD";

// Metres between the eyes and the chopping collider's surface when chopping: the swing reaches 2 m in
// first person and sweeps a sphere of 0.35 m, which must not touch the collider where it starts.
constexpr float kChopGap = 1.0f, kChopGapMin = 0.6f, kChopGapMax = 1.5f;
// Metres from the campfire's centre where it stands to feed it.
constexpr float kFeedDistance = 2.2f;
// Seconds of walking after which a target counts as unreachable.
constexpr double kWalkGiveUp = 60;
// Seconds of walking to the fire without coming nearer before it tries a fixed spot beside it, another
// one each time.
constexpr double kFireSpotTime = 8;
// Seconds of chopping after which a tree that does not fall is given up.
constexpr double kChopGiveUp = 20;
// Pickup taps per log before it is given up; frames to wait for the master's answer after a tap.
constexpr int kPickTaps = 4;
// Share of the fire's maximum above which it has time for the economy. Playing the farm or hunting for
// the trader, half: the fire is kept below its maximum now (logs that would level it up wait in the
// backpack until the level-up leaves enough), so 80 % seldom comes.
constexpr float kEconomyFuelShare = 0.8f, kFarmFuelShare = 0.5f;
constexpr int kEconomyFireLevel = 2;      // the fire's level from which it has time for the economy
constexpr int kEconomyFoodStock = 3;      // berries and carrots it keeps at hand from the harvest
constexpr int kEconomyFlowers = 5;        // flowers it gathers: one pack of berry seeds
constexpr float kEconomyHuntHealth = 79;  // health up to which it cures by day when it hunts for Fur
constexpr double kPickWait = 0.8;

// Hunger, as a share of its maximum, at which it eats ready food; walks raw meat to the fire to roast
// it; goes looking for food when it carries none; eats raw meat when no burning fire can roast it.
// Hunger falls 0.2 a second walking, and at 0 health goes (5 a second), so the margins are wide.
constexpr float kEatBelow = 0.45f, kRoastBelow = 0.6f, kForageBelow = 0.75f, kStarving = 0.08f;
// Seconds it waits at the fire for roasted meat to come back.
constexpr double kRoastWait = 6;
// Metres it goes for food lying about.
constexpr float kFoodRange = 200;

// Metres off its way it goes to open a chest.
constexpr float kChestDetour = 15;
// Metres between its feet and a duck when it swings (the swing reaches 2 m from the eyes in first
// person; the duck is on the ground).
constexpr float kDuckStand = 1.1f;
// Seconds of game time before a spawner that woke no duck is visited again.
constexpr double kSpawnerRetry = 120;
// Seconds it chases one duck (it runs off at every hit) before it gives that one up.
constexpr double kHuntGiveUp = 60;
// Defence: a wolf chasing within this reach is fought; below this health the bot runs to the fire
// instead (a wolf gives up 16 m behind a sprinting player). The moose out within kMooseWary sends it to
// the burning fire's warmth, where the moose never strikes; it stays there until the moose is gone or
// far. A kill's drops are picked up within kDropsRadius of where the foe died, for kDropsTime.
constexpr float kWolfWary = 9, kWolfGiveUp = 16;
constexpr float kOrcWary = 10;  // orcs notice players 15 m (raiders 30 m) away: this near, one is on it
// A hurt bot runs from an orc as from a wolf; the orc (a little slower than a sprinting player) gives up
// once the bot is beyond its notice: a house's orc 15 m, a raider 30 m (the margin on top).
constexpr float kOrcPatrolNotice = 15, kOrcRaidNotice = 30, kOrcNoticeMargin = 4;
// Below this health it taps a bandage or a kit it carries (health does not come back by itself).
constexpr float kCureHealth = 50;

constexpr float kFleeHealth = 30;
constexpr float kMooseWary = 40, kMooseGone = 55;
// Sheltering from the moose with nothing to feed the fire: once the fire is this low (a share of its
// maximum) it goes for wood after all (the warmth is gone when the fire is out, and then the moose
// strikes at the camp), unless the moose is closer than kMooseClose; it may be out fetching for
// kFetchTime before the moose sends it back.
constexpr float kFireLow = 0.35f, kMooseClose = 15;
constexpr double kFetchTime = 45;
// The moose is slower than a walking player: at night the bot works on while the moose is farther than
// kMooseClose, and goes out again from the fire once it stands kMooseBack or more away.
constexpr float kMooseBack = 22;
constexpr float kWarmthShare = 0.5f;  // of the fire's radius: where it waits
constexpr float kFightStand = 1.3f;
constexpr double kFightGiveUp = 40;
constexpr float kDropsRadius = 5;
constexpr double kDropsTime = 20;
// Seconds it holds the chest button beyond the hold time.
constexpr double kHoldMargin = 0.3;

// The night. kDusk: seconds before nightfall from which it lays in the night's stock; kDuskWalk: seconds
// it keeps on top of the walk home (at walking pace) when time runs out. The night's fuel is what the
// fire burns in a night plus kNightMargin; a fire that burns down to kNightFetch (seconds of fire left)
// with no log in the backpack sends it for wood after all. Health it cures up to at dusk: a bandage's
// worth below full.
constexpr double kDusk = 40, kDuskWalk = 10;
constexpr float kNightMargin = 30;
constexpr float kNightFetch = 40;
constexpr float kDuskCure = 75;
constexpr float kNightForage = 0.12f;  // hunger share below which it goes for food at night after all
constexpr float kLogFuel = 15;         // fuel of a dry log, as the fire's bar shows it
constexpr float kLevelUpLeft = 30;     // fuel a level-up must leave in the fire
constexpr int kStackLogs = 10;         // logs in one backpack slot
// Dry logs it keeps in the backpack in the afternoon (from kReserveFrom seconds before nightfall) for
// the night: a shower at dusk leaves no dry wood to fell.
constexpr int kNightReserve = 6;
constexpr double kReserveFrom = 100;
constexpr float kWalkSpeed = 5;  // metres a second at walking pace
// Orcs at arm's length: horizontal metres between the feet. An orc's blow reaches 2 m; it backs away
// below kOrcKeep and steps in beyond kOrcReach (the axe's swing, 2 m from the eyes with its sphere,
// reaches an orc's body from about 2.8 m).
constexpr float kOrcKeep = 2.35f, kOrcReach = 2.7f;
constexpr float kOrcCrowd = 6;  // orcs this near are watched while it fights one

// What only the trader takes (a creature's drop that feeds nothing and builds nothing).
bool IsTradeGood(const std::string& id) {
    return id == "Fur" || id == "Foot";
}

}  // namespace

const char* Woodcutter::PhaseText(Phase p) {
    switch (p) {
        case Phase::WaitPlayer:
            return "waiting for the player";
        case Phase::Prepare:
            return "getting ready";
        case Phase::FindTree:
            return "looking for a tree";
        case Phase::WalkToTree:
            return "walking to a tree";
        case Phase::Chop:
            return "chopping";
        case Phase::Shelter:
            return "sheltering from the rain";
        case Phase::WaitLogs:
            return "waiting for the logs";
        case Phase::FindLog:
            return "looking for logs";
        case Phase::WalkToLog:
            return "walking to a log";
        case Phase::PickLog:
            return "picking up a log";
        case Phase::WalkToFire:
            return "walking to the fire";
        case Phase::Feed:
            return "feeding the fire";
        case Phase::Downed:
            return "downed";
        case Phase::NoWork:
            return "no work left";
        case Phase::Eat:
            return "eating";
        case Phase::WaitRoast:
            return "waiting for the meat to roast";
        case Phase::WalkToDuck:
            return "walking to a duck";
        case Phase::HitDuck:
            return "hunting a duck";
        case Phase::WalkToChest:
            return "walking to a chest";
        case Phase::OpenChest:
            return "opening a chest";
        case Phase::Fight:
            return "fighting";
        case Phase::Flee:
            return "sheltering at the fire";
        case Phase::Economy:
            return "playing the economy";
        case Phase::NightWatch:
            return "keeping the fire at night";
    }
    return "?";
}

bool Woodcutter::AwayFromFire(Phase p) {
    return p == Phase::NoWork || p == Phase::WalkToTree || p == Phase::Chop || p == Phase::Shelter ||
           p == Phase::FindLog || p == Phase::WalkToLog || p == Phase::WalkToDuck || p == Phase::HitDuck ||
           p == Phase::WalkToChest || p == Phase::Economy;
}

WoodcutterTally& WoodcutterTally::operator+=(const WoodcutterTally& o) {
    treesFelled += o.treesFelled;
    logsPickedUp += o.logsPickedUp;
    logsDragged += o.logsDragged;
    revives += o.revives;
    treesSkipped += o.treesSkipped;
    logsSkipped += o.logsSkipped;
    foodPickedUp += o.foodPickedUp;
    meatRoasted += o.meatRoasted;
    mealsEaten += o.mealsEaten;
    rawMeals += o.rawMeals;
    cures += o.cures;
    ducksKilled += o.ducksKilled;
    chestsOpened += o.chestsOpened;
    lootPickedUp += o.lootPickedUp;
    for (const auto& [kind, n] : o.kills) kills[kind] += n;
    shelters += o.shelters;
    return *this;
}

Woodcutter::Woodcutter(ew::World& world, WoodcutterOptions options)
    : world_(world),
      options_(options),
      hands_(world),
      walk_(hands_),
      eyes_(world),
      economy_(
          world, hands_, walk_, eyes_,
          Economy::Options{.tasks = options.economy ? unsigned(Economy::All) : 0u,
                           .sprint = options.sprint,
                           .flowerCap = kEconomyFlowers,
                           // Fur for the trader: it goes after a wolf with time to spare (its own
                           // fight and flight take over once the wolf turns on it).
                           .huntWolves = options.hunt,
                           .spareTime =
                               [share = options.farm || options.hunt ? kFarmFuelShare : kEconomyFuelShare] {
                                   // The fire comes first: walks for the economy only once the camp's
                                   // fire has grown and while it is well fed.
                                   Fireplace* fire = Fireplace::Instance();
                                   return fire && fire->_Level >= kEconomyFireLevel &&
                                          fire->currentFuel >= share * fire->maxFuel;
                               },
                           .berriesOnly = true,
                           .harvestStock = kEconomyFoodStock,
                           .craftPlot = options.farm,
                           .stockEach = options.farm}) {}

std::string Woodcutter::phaseName() const {
    return PhaseText(phase_);
}

void Woodcutter::SetPhase(Phase p) {
    if (p == phase_) return;
    phase_ = p;
    phaseStart_ = now_;
    walk_.Reset();
}

bool Woodcutter::AxeAway(Body& b) {
    if (b.movement->_Handle == Handle::Axe) return false;
    hands_.HoldAttack(b, false);
    SetPhase(Phase::Prepare);
    return true;
}

void Woodcutter::Fail(std::string why) {
    if (missing_.empty()) missing_ = std::move(why);
    Release();
}

void Woodcutter::Release() {
    economy_.Release();
    hands_.ReleaseAll();
}

bool Woodcutter::SeeToEconomy(Body& b) {
    if (!options_.economy || !b.inventory) return false;
    if (!economy_.Frame(b, now_)) return false;
    SetPhase(Phase::Economy);
    return true;
}

std::string Woodcutter::Summary() const {
    return std::to_string(tally_.treesFelled) + " trees felled, " + std::to_string(tally_.logsPickedUp) +
           " logs picked up, " + std::to_string(tally_.logsDragged) + " logs dragged onto the fire, " +
           std::to_string(tally_.mealsEaten) + " meals eaten";
}

ew::Json Woodcutter::Report() const {
    ew::Json j = ew::Json::object();
    j["phase"] = phaseName();
    j["treesFelled"] = tally_.treesFelled;
    j["logsPickedUp"] = tally_.logsPickedUp;
    j["logsDragged"] = tally_.logsDragged;
    j["revives"] = tally_.revives;
    j["treesSkipped"] = tally_.treesSkipped;
    j["logsSkipped"] = tally_.logsSkipped;
    j["foodPickedUp"] = tally_.foodPickedUp;
    j["meatRoasted"] = tally_.meatRoasted;
    j["mealsEaten"] = tally_.mealsEaten;
    j["rawMeals"] = tally_.rawMeals;
    j["cures"] = tally_.cures;
    j["ducksKilled"] = tally_.ducksKilled;
    j["chestsOpened"] = tally_.chestsOpened;
    j["lootPickedUp"] = tally_.lootPickedUp;
    ew::Json kills = ew::Json::object();
    for (const auto& [kind, n] : tally_.kills) kills[kind] = n;
    j["kills"] = std::move(kills);
    j["shelters"] = tally_.shelters;
    j["economy"] = economy_.Report();
    if (!missing_.empty()) j["missing"] = missing_;
    return j;
}

// ---- the loop ----------------------------------------------------------------------------------

void Woodcutter::Frame(double now) {
    now_ = now;
    hands_.BeginFrame();
    if (!missing_.empty()) return;
    ew::World::Scope scope(world_);
    Body b;
    if (!b.Find(world_)) {
        if (phase_ != Phase::WaitPlayer) Release();
        SetPhase(Phase::WaitPlayer);
        return;
    }
    if (const bool night = eyes_.Night(); night != wasNight_) {
        wasNight_ = night;
        if (night) ++nights_;
    }
    // A new player object (a new game, a rejoin): first person and the axe again.
    if (b.player != player_.get()) {
        if (player_) Release();
        player_ = b.player;
        switchTaps_ = 0;
        lastSwitchTap_ = -10;
        tree_ = nullptr;
        pick_.loot = nullptr;
        pick_.tapAt = -1;
        SetPhase(Phase::Prepare);
    }
    if (b.status && b.status->_Downed) {
        if (phase_ != Phase::Downed) {
            Release();
            SetPhase(Phase::Downed);
        }
        Downed(b);
        return;
    }
    // Danger comes before anything but a flight, a fight or a drag at the fire: a wolf on its heels or
    // the moose closing in.
    switch (phase_) {
        case Phase::WaitPlayer:
        case Phase::Prepare:
        case Phase::Downed:
        case Phase::Fight:
        case Phase::Flee:
        case Phase::Feed:
        case Phase::WaitRoast:
            break;
        default:
            if (phase_ == Phase::WalkToLog) CountPickedWhileAway(b);
            if (phase_ == Phase::Economy && economy_.Finishing(b)) break;  // the reward first
            if (const bool economy = phase_ == Phase::Economy; SeeToDanger(b)) {
                // Playing the farm too, a task is chosen afresh after the danger (a craft's hands let go).
                if (economy && options_.farm) economy_.Release();
                hands_.HoldAttack(b, false);
                hands_.StickRelease();
                hands_.ReleaseHold();
                return;
            }
            break;
    }
    // Dusk and the night come before work away from the fire (a hunt, a chest, the economy included).
    if (AwayFromFire(phase_) && !(phase_ == Phase::Economy && economy_.Finishing(b)) && NightPlan(b)) {
        economy_.Release();
        hands_.HoldAttack(b, false);
        hands_.StickRelease();
        return;
    }
    // Hunger comes before the work, between its steps (not in the middle of a pickup tap or a drag).
    switch (phase_) {
        case Phase::FindTree:
        case Phase::NoWork:
        case Phase::WalkToTree:
        case Phase::Chop:
        case Phase::Shelter:
        case Phase::FindLog:
        case Phase::WalkToLog:
        case Phase::WalkToFire:
        case Phase::NightWatch:
            if (SeeToFood(b) || SeeToChest(b)) {
                hands_.HoldAttack(b, false);
                hands_.StickRelease();
                return;
            }
            // Hunting for Fur wants good health (a wolf only at 80 or more): a bandage first.
            if (options_.hunt && !NightComing()) TapCure(b, kEconomyHuntHealth);
            if (phase_ != Phase::Chop && !NightComing() && SeeToEconomy(b)) return;
            break;
        default:
            break;
    }
    switch (phase_) {
        case Phase::WaitPlayer:
        case Phase::Prepare:
            Prepare(b);
            break;
        case Phase::FindTree:
        case Phase::NoWork:
            FindTree(b);
            break;
        case Phase::WalkToTree:
            WalkToTree(b);
            break;
        case Phase::Chop:
        case Phase::Shelter:
            Chop(b);
            break;
        case Phase::WaitLogs:
            WaitLogs(b);
            break;
        case Phase::FindLog:
            FindLog(b);
            break;
        case Phase::WalkToLog:
            WalkToLog(b);
            break;
        case Phase::PickLog:
            PickLog(b);
            break;
        case Phase::WalkToFire:
            WalkToFire(b);
            break;
        case Phase::Feed:
            Feed(b);
            break;
        case Phase::Downed:
            Downed(b);
            break;
        case Phase::Eat:
            EatPhase(b);
            break;
        case Phase::WaitRoast:
            WaitRoast(b);
            break;
        case Phase::WalkToDuck:
            WalkToDuck(b);
            break;
        case Phase::HitDuck:
            HitDuck(b);
            break;
        case Phase::WalkToChest:
            WalkToChest(b);
            break;
        case Phase::OpenChest:
            OpenChest(b);
            break;
        case Phase::Fight:
            Fight(b);
            break;
        case Phase::Flee:
            Flee(b);
            break;
        case Phase::Economy:
            if (!economy_.Frame(b, now_)) SetPhase(Phase::FindTree);
            break;
        case Phase::NightWatch:
            NightWatch(b);
            break;
    }
}

void Woodcutter::Prepare(Body& b) {
    hands_.StickRelease();
    if (world_.FindObjectsOfType<Tree>().empty()) return Fail("the world has no trees");
    if (!Fireplace::Instance()) return Fail("the world has no campfire");
    if (!b.inventory) return Fail("the player has no inventory");
    if (!b.interactor) return Fail("the player has no interactor (nothing acts on the attack input)");
    // First person: a tap on the camera switch, again after a second if it did not take.
    if (!b.rig->isFirstPerson) {
        if (now_ - lastSwitchTap_ >= 1.0) {
            if (switchTaps_ >= 3) return Fail("the camera switch does not switch to first person");
            hands_.TapButton("CameraSwitch");
            lastSwitchTap_ = now_;
            ++switchTaps_;
        }
        return;
    }
    // The axe in hand: the inventory equips it at set-up; otherwise a tap on its slot.
    if (b.movement->_Handle != Handle::Axe) {
        if (InPhase() > 10) return Fail("no axe in hand (no \"Axe\" slot takes a tap)");
        if (now_ - lastEquipClick_ >= 1.0) {
            hands_.TapSlot(eyes_.WidgetOf(b, kAxe));
            lastEquipClick_ = now_;
        }
        return;
    }
    SetPhase(Phase::FindTree);
}

void Woodcutter::FindTree(Body& b) {
    hands_.HoldAttack(b, false);
    if (NightPlan(b)) return;
    if (eyes_.DryFirewood(b) >= CarryGoal(b) || (eyes_.BackpackFull(b) && LogsToFeed(b) > 0)) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    Tree* t = eyes_.NearestStandingTree(b);
    // Dry logs lying about first when they are not much farther than the next tree (logs left at an
    // earlier tree, a tree someone else felled, a log that rolled away).
    float treeDist = t ? Horizontal(b.position, t->_CapsuleCollider->bounds().center) : 1e9f;
    if (LootableObject* l = eyes_.NearestDryLog(b, std::min(treeDist + 8, 150.0f))) {
        GoPick(b, l);
        return;
    }
    if (!t) {
        if (LogsToFeed(b) > 0) {
            SetPhase(Phase::WalkToFire);
            return;
        }
        hands_.StickRelease();
        SetPhase(Phase::NoWork);
        // Trees given up may be reachable from elsewhere: try them again now and then.
        if (InPhase() > 30) {
            eyes_.ForgetSkipped();
            phaseStart_ = now_;
        }
        return;
    }
    tree_ = t;
    SetPhase(Phase::WalkToTree);
}

void Woodcutter::WalkToTree(Body& b) {
    Tree* t = tree_.get();
    if (!t || t->_IsCut) {
        SetPhase(Phase::FindLog);  // someone else felled it: its logs are near
        return;
    }
    ew::Bounds bounds = t->_CapsuleCollider->bounds();
    float trunk = std::min(bounds.extents.x, bounds.extents.z);
    float stand = trunk + kChopGap;
    if (InPhase() > kWalkGiveUp || walk_.stuck() > 8) {
        eyes_.Skip(t);
        ++tally_.treesSkipped;
        SetPhase(Phase::FindTree);
        return;
    }
    // Someone else got there first.
    for (ew::SceneObject* o : world_.FindObjectsWithTag("Player"))
        if (o != b.player && Horizontal(o->transform().position(), bounds.center) < 2.5f &&
            Horizontal(b.position, bounds.center) > 4) {
            eyes_.Skip(t);
            SetPhase(Phase::FindTree);
            return;
        }
    if (Horizontal(b.position, bounds.center) <= stand + 0.3f ||
        walk_.Approach(b, now_, bounds.center, stand, options_.sprint)) {
        hands_.StickRelease();
        SetPhase(Phase::Chop);
    }
}

void Woodcutter::Chop(Body& b) {
    Tree* t = tree_.get();
    if (!t) {
        hands_.HoldAttack(b, false);
        SetPhase(Phase::FindLog);
        return;
    }
    if (t->_IsCut) {
        hands_.HoldAttack(b, false);
        if (phase_ == Phase::Chop) ++tally_.treesFelled;
        SetPhase(Phase::WaitLogs);
        return;
    }
    ew::Bounds bounds = t->_CapsuleCollider->bounds();
    float trunk = std::min(bounds.extents.x, bounds.extents.z);
    ew::Vector3 eye = b.camera->transform().position();
    float eyeGap = Horizontal(eye, bounds.center) - trunk;
    // Pushed away (another player, a log): back to the trunk.
    if (eyeGap > kChopGapMax + 0.8f) {
        hands_.HoldAttack(b, false);
        SetPhase(Phase::WalkToTree);
        return;
    }
    // The swing's sphere must not touch the trunk where it starts (a sweep does not report what it
    // starts in): a step back when too close.
    if (eyeGap < kChopGapMin) {
        ew::Vector3 away = b.position - bounds.center;
        away.y = 0;
        if (away.magnitude() < 1e-3f) away = ew::Vector3(0, 0, -1);
        hands_.StickTowards(b, b.position + away.normalized() * 2.0f, false);
    } else {
        hands_.StickRelease();
    }
    // The trunk at eye height (within the collider).
    float y = ew::Mathf::Clamp(eye.y - 0.2f, bounds.min().y + 0.2f, bounds.max().y - 0.2f);
    bool onTarget = hands_.AimAt(b, ew::Vector3(bounds.center.x, y, bounds.center.z), 6);
    if (eyes_.Raining()) {
        // Logs released in the rain are wet and would take fuel from the fire.
        hands_.HoldAttack(b, false);
        if (LogsToFeed(b) > 0) {
            SetPhase(Phase::WalkToFire);
            return;
        }
        if (phase_ != Phase::Shelter) {
            phase_ = Phase::Shelter;
            phaseStart_ = now_;
        }
        return;
    }
    if (phase_ == Phase::Shelter) {
        phase_ = Phase::Chop;
        phaseStart_ = now_;
    }
    if (InPhase() > kChopGiveUp) {
        hands_.HoldAttack(b, false);
        eyes_.Skip(t);
        ++tally_.treesSkipped;
        SetPhase(Phase::FindTree);
        return;
    }
    hands_.HoldAttack(b, onTarget && b.movement->_Handle == Handle::Axe);
    if (b.movement->_Handle != Handle::Axe) SetPhase(Phase::Prepare);
}

void Woodcutter::WaitLogs(Body& b) {
    hands_.StickRelease();
    Tree* t = tree_.get();
    // The fall takes 1.2 s; the master then spawns the drop and the logs drop to the ground.
    if (t && t->IsFalling()) return;
    if (InPhase() < 2.0) return;
    if (eyes_.NearestDryLog(b, 10) || InPhase() > 5.0) SetPhase(Phase::FindLog);
}

void Woodcutter::FindLog(Body& b) {
    hands_.StickRelease();
    // The HUD says the backpack is full: nothing more can be picked up before the fire takes some.
    if (eyes_.BackpackFull(b) && LogsToFeed(b) > 0) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    if (eyes_.DryFirewood(b) >= CarryGoal(b)) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    if (LootableObject* l = eyes_.NearestDryLog(b, 10)) {
        GoPick(b, l);
        return;
    }
    SetPhase(Phase::FindTree);
}

void Woodcutter::CountPicked(const std::string& id, int units) {
    (id == kFirewood    ? tally_.logsPickedUp
     : Eyes::IsFood(id) ? tally_.foodPickedUp
                        : tally_.lootPickedUp) += units;
}

void Woodcutter::CountPickedWhileAway(Body& b) {
    // The swing that killed a duck, held a moment longer, may already have picked up the meat it
    // dropped (the attack input also loots what the view is aimed at).
    if (pick_.id.empty() || pick_.id == kFirewood) return;
    int now = eyes_.Units(b, pick_.id);
    if (now > pick_.unitsAtGo) CountPicked(pick_.id, now - pick_.unitsAtGo);
    pick_.unitsAtGo = now;
}

void Woodcutter::WalkToLog(Body& b) {
    LootableObject* l = pick_.loot.get();
    if (!l || l->gameObject()->destroying() || l->transform().parent()) {
        CountPickedWhileAway(b);
        SetPhase(Phase::FindLog);
        return;
    }
    if (InPhase() > kWalkGiveUp / 2 || walk_.stuck() > 6) {
        eyes_.Skip(l);
        ++tally_.logsSkipped;
        SetPhase(Phase::FindLog);
        return;
    }
    // Close enough to look down at it within the pitch limit and within reach.
    ew::Vector3 p = l->transform().position();
    float eyeHeight = std::max(0.5f, b.camera->transform().position().y - p.y);
    float stand = std::max(1.0f, eyeHeight / std::tan(50 * ew::Mathf::Deg2Rad));
    float d = Horizontal(b.position, p);
    if (d <= stand + 0.4f && d >= 0.5f) {
        hands_.StickRelease();
        SetPhase(Phase::PickLog);
        return;
    }
    walk_.Approach(b, now_, p, stand, options_.sprint);
}

void Woodcutter::PickLog(Body& b) {
    hands_.StickRelease();
    LootableObject* l = pick_.loot.get();
    bool gone = !l || l->gameObject()->destroying();
    const bool wood = pick_.id == kFirewood;
    if (pick_.tapAt >= 0) {
        // After a tap: the master grants the pickup, the log goes away and the inventory holds one more.
        int now = eyes_.Units(b, pick_.id, wood);
        if (now > pick_.unitsBefore) {
            CountPicked(pick_.id, now - pick_.unitsBefore);
            pick_.tapAt = -1;
            SetPhase(Phase::FindLog);
            return;
        }
        if (gone) {  // someone else took it, or it went into the fire
            CountPickedWhileAway(b);
            pick_.tapAt = -1;
            SetPhase(Phase::FindLog);
            return;
        }
        if (now_ - pick_.tapAt < kPickWait) return;
        pick_.tapAt = -1;
    }
    if (gone) {
        CountPickedWhileAway(b);
        SetPhase(Phase::FindLog);
        return;
    }
    if (pick_.taps >= kPickTaps) {
        eyes_.Skip(l);
        ++tally_.logsSkipped;
        SetPhase(Phase::FindLog);
        return;
    }
    ew::Vector3 p = Eyes::CentreOf(l);
    if (Horizontal(b.position, p) > 3.0f) {
        // Out of reach from where the walk stopped: walks on, a few times at most (a tap's worth each).
        ++pick_.taps;
        SetPhase(Phase::WalkToLog);
        return;
    }
    if (!hands_.AimAt(b, p, 4)) {
        if (InPhase() > 5) {
            eyes_.Skip(l);  // cannot look at it from here (too close below the eyes)
            ++tally_.logsSkipped;
            SetPhase(Phase::FindLog);
        }
        return;
    }
    pick_.unitsBefore = eyes_.Units(b, pick_.id, wood);
    hands_.TapAttack(b);
    pick_.tapAt = now_;
    ++pick_.taps;
}

void Woodcutter::WalkToFire(Body& b) {
    hands_.HoldAttack(b, false);
    Fireplace* fire = Fireplace::Instance();
    if (!fire) return Fail("the campfire went away");
    if (LogsToFeed(b) == 0 && (eyes_.RawMeat(b) == 0 || !fire->IsBurning())) {
        SetPhase(Phase::FindTree);
        return;
    }
    ew::Vector3 c = fire->transform().position();
    float d = Horizontal(b.position, c);
    if (d <= kFeedDistance + 0.4f && d >= 1.4f) {
        hands_.StickRelease();
        feed_.meatInFire = 0;
        feed_.roastedBefore = eyes_.RoastedMeat(b);
        defend_.fetchUntil = -1;  // fed: the shelter holds again
        SetPhase(Phase::Feed);
        return;
    }
    // Only meat to roast: something in the way is given up (it roasts the next time it feeds logs).
    if ((options_.farm || options_.hunt) && LogsToFeed(b) == 0 &&
        (InPhase() > kWalkGiveUp / 2 || walk_.stuck() > 6)) {
        SetPhase(Phase::FindTree);
        return;
    }
    if (InPhase() > kWalkGiveUp * 2) phaseStart_ = now_;  // keeps trying: there is nowhere else
    // Straight at the fire first. The spot on its own side moves as it steps aside, so the walk's
    // detours never add up against something in the way (the children's board, a player, a plot): once
    // it has come no nearer for a while, a fixed spot beside the fire, a quarter round each time.
    if (feed_.walkFrom != phaseStart_) {
        feed_.walkFrom = phaseStart_;
        feed_.nearest = d;
        feed_.nearerAt = now_;
        feed_.spotTurn = 0;
    }
    if (d < feed_.nearest - 0.5f) {
        feed_.nearest = d;
        feed_.nearerAt = now_;
    }
    if (now_ - feed_.nearerAt > kFireSpotTime || feed_.spotTurn > 0) {
        if (now_ - feed_.nearerAt > kFireSpotTime) {
            ++feed_.spotTurn;
            feed_.nearerAt = now_;
            ew::Vector3 out = b.position - c;
            out.y = 0;
            if (out.sqrMagnitude() < 1e-4f) out = {1, 0, 0};
            const float a = std::atan2(out.z, out.x) + ew::Mathf::PI * 0.5f;
            feed_.spot = c + ew::Vector3(std::cos(a), 0, std::sin(a)) * kFeedDistance;
        }
        walk_.To(b, now_, feed_.spot, 0.3f, options_.sprint);
        return;
    }
    walk_.Approach(b, now_, c, kFeedDistance, options_.sprint);
}

void Woodcutter::Feed(Body& b) {
    hands_.StickRelease();
    hands_.HoldAttack(b, false);
    Fireplace* fire = Fireplace::Instance();
    if (!fire) return Fail("the campfire went away");
    ew::Vector3 c = fire->transform().position();
    if (hands_.dragging()) {
        if (!hands_.DragFrame()) return;
        // Let go over the fire: the stack is shorter by what the fire took.
        int left = eyes_.Units(b, feed_.id, feed_.id == kFirewood);
        if (left < feed_.before) {
            (feed_.id == kFirewood ? tally_.logsDragged : feed_.meatInFire) += feed_.before - left;
            feed_.failedDrags = 0;
        } else if (++feed_.failedDrags >= 3) {
            return Fail("dragging the \"" + feed_.id +
                        "\" widget onto the fire drops nothing (the widget does not take the "
                        "drag, or the drop stays in the slot row)");
        }
        feed_.waitUntil = now_ + 0.15;
        return;
    }
    if (feed_.waitUntil >= 0 && now_ < feed_.waitUntil) return;  // the slot row is rebuilt after a drop
    feed_.waitUntil = -1;
    // Logs first (those the fire takes now), then raw meat into the burning fire (it roasts there and
    // comes back fried).
    const int logs = LogsToFeed(b);
    bool meat = logs == 0 && eyes_.RawMeat(b) > 0 && fire->IsBurning();
    if (logs == 0 && !meat) {
        SetPhase(feed_.meatInFire > 0 ? Phase::WaitRoast
                 : NightComing()      ? Phase::NightWatch
                                      : Phase::FindTree);
        return;
    }
    if (Horizontal(b.position, c) > kFeedDistance + 1.0f) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    // The view on the fire, the widget in the slot row.
    if (!hands_.AimAt(b, c + ew::Vector3(0, 0.1f, 0), 3)) {
        if (InPhase() > 10) Fail("cannot look at the campfire from beside it");
        return;
    }
    InventorySlotUI* w = meat ? eyes_.RawMeatWidget(b) : eyes_.FirewoodWidget(b);
    if (!w || !w->GetComponent<ew::RectTransform>()) {
        if (InPhase() > 5)
            Fail(meat ? "no raw meat widget in the slot row to drag"
                      : "no \"Firewood\" widget in the slot row to drag");
        return;
    }
    feed_.id = w->_Name;
    feed_.before = eyes_.Units(b, feed_.id, feed_.id == kFirewood);
    if (!hands_.BeginSlotDragOnto(b, w, c + ew::Vector3(0, 0.1f, 0))) {
        if (InPhase() > 10) Fail("the campfire is behind the slot row on the screen");
    }
}

void Woodcutter::Downed(Body& b) {
    if (!b.status->_Downed) {
        ++tally_.revives;
        SetPhase(Phase::Prepare);
        return;
    }
    // What it carries first: food when hunger is what keeps taking its health, then a bandage or a kit
    // (a heal brings a downed player up).
    if (now_ - lastCureClick_ >= 1.0) {
        float max = b.status->_MaxHunger > 0 ? b.status->_MaxHunger : 100;
        InventorySlotUI* food = eyes_.ReadyFoodWidget(b);
        if (!food && b.status->_Hunger <= 0) food = eyes_.RawMeatWidget(b);
        InventorySlotUI* w = b.status->_Hunger / max <= kEatBelow && food ? food : eyes_.CureWidget(b);
        if (w) {
            const std::string id = w->_Name;
            const bool cure = Eyes::IsCure(id);
            int before = eyes_.Units(b, id);
            hands_.TapSlot(w);
            lastCureClick_ = now_;
            if (eyes_.Units(b, id) < before) {
                if (cure) {
                    ++tally_.cures;
                } else {
                    ++tally_.mealsEaten;
                    if (Eyes::IsRawMeat(id)) ++tally_.rawMeals;
                }
            }
            return;
        }
    }
    if (!options_.revive || now_ - lastHealClick_ < 3.0) return;
    if (hands_.ClickNamed(kHealButton)) lastHealClick_ = now_;
}

void Woodcutter::GoPick(Body& b, LootableObject* loot) {
    pick_.loot = loot;
    pick_.id = loot->itemData.itemName;
    pick_.unitsAtGo = eyes_.Units(b, pick_.id);
    pick_.taps = 0;
    pick_.tapAt = -1;
    SetPhase(Phase::WalkToLog);
}

// ---- food --------------------------------------------------------------------------------------

bool Woodcutter::SeeToFood(Body& b) {
    if (!b.status || !b.inventory || now_ < eat_.pauseUntil) return false;
    float max = b.status->_MaxHunger > 0 ? b.status->_MaxHunger : 100;
    float hunger = b.status->_Hunger / max;
    InventorySlotUI* ready = eyes_.ReadyFoodWidget(b);
    if (hunger <= kEatBelow && ready) {
        StartEat(ready, false);
        return true;
    }
    const int raw = eyes_.RawMeat(b);
    const bool burning = eyes_.FireBurning();
    // Raw meat hurts: eaten only when starving with no fire to roast it, or at no hunger left at all
    // (health is going then, faster than the meat's hurt).
    if (raw > 0 && ((hunger <= kStarving && !burning) || b.status->_Hunger <= 0)) {
        if (InventorySlotUI* w = eyes_.RawMeatWidget(b)) {
            StartEat(w, true);
            return true;
        }
    }
    if (raw > 0 && burning && hunger <= kRoastBelow && phase_ != Phase::WalkToFire) {
        SetPhase(Phase::WalkToFire);
        return true;
    }
    // At dusk and at night it stays by the fire unless hunger gets pressing.
    if (!ready && raw == 0 && hunger <= (NightComing() ? kNightForage : kForageBelow)) {
        bool onFood = phase_ == Phase::WalkToLog && pick_.id != kFirewood && pick_.loot;
        if (!onFood) {
            if (LootableObject* food = eyes_.NearestFood(b, kFoodRange)) {
                GoPick(b, food);
                return true;
            }
            // A duck to hunt, or a spawner whose ducks wake when a player comes near.
            if (DuckAI* d = eyes_.NearestDuck(b, kFoodRange)) {
                hunt_.duck = d;
                hunt_.spawner = nullptr;
                hunt_.start = now_;
                SetPhase(Phase::WalkToDuck);
                return true;
            }
            if (DuckSpawner* sp = eyes_.NearestDuckSpawner(b, kFoodRange, now_)) {
                hunt_.duck = nullptr;
                hunt_.spawner = sp;
                hunt_.start = now_;
                SetPhase(Phase::WalkToDuck);
                return true;
            }
            if (Chest* c = eyes_.NearestClosedChest(b, kFoodRange)) {
                chest_.chest = c;
                SetPhase(Phase::WalkToChest);
                return true;
            }
        }
    }
    return false;
}

void Woodcutter::StartEat(InventorySlotUI* w, bool raw) {
    eat_.id = w->_Name;
    eat_.raw = raw;
    eat_.taps = 0;
    eat_.tapAt = -1;
    SetPhase(Phase::Eat);
}

void Woodcutter::EatPhase(Body& b) {
    hands_.StickRelease();
    hands_.HoldAttack(b, false);
    if (eat_.tapAt >= 0) {
        // The tap eats one unit: the stack is one shorter.
        if (eyes_.Units(b, eat_.id) < eat_.before) {
            ++tally_.mealsEaten;
            if (eat_.raw) ++tally_.rawMeals;
            eat_.tapAt = -1;
            SetPhase(Phase::FindTree);
            return;
        }
        if (now_ - eat_.tapAt < 0.5) return;
        eat_.tapAt = -1;
    }
    InventorySlotUI* w = eyes_.WidgetOf(b, eat_.id);
    if (!w || eat_.taps >= 3) {
        // Taps that eat nothing: back to work, and no new try for a while.
        if (w) eat_.pauseUntil = now_ + 30;
        SetPhase(Phase::FindTree);
        return;
    }
    eat_.before = eyes_.Units(b, eat_.id);
    hands_.TapSlot(w);
    eat_.tapAt = now_;
    ++eat_.taps;
}

void Woodcutter::WaitRoast(Body& b) {
    hands_.StickRelease();
    hands_.HoldAttack(b, false);
    int back = eyes_.RoastedMeat(b) - feed_.roastedBefore;
    if (back >= feed_.meatInFire || InPhase() > kRoastWait) {
        tally_.meatRoasted += std::max(0, back);
        feed_.meatInFire = 0;
        SetPhase(Phase::FindTree);
    }
}

bool Woodcutter::SeeToChest(Body& b) {
    if (phase_ != Phase::FindTree && phase_ != Phase::NoWork && phase_ != Phase::FindLog) return false;
    Chest* c = eyes_.NearestClosedChest(b, kChestDetour);
    if (!c) return false;
    chest_.chest = c;
    SetPhase(Phase::WalkToChest);
    return true;
}

void Woodcutter::WalkToDuck(Body& b) {
    hands_.HoldAttack(b, false);
    if (InPhase() > kWalkGiveUp || walk_.stuck() > 8) {
        if (hunt_.duck) eyes_.Skip(hunt_.duck.get());
        if (hunt_.spawner) eyes_.Avoid(hunt_.spawner.get(), now_ + kSpawnerRetry);
        SetPhase(Phase::FindTree);
        return;
    }
    DuckAI* d = hunt_.duck.get();
    if (!d || d->gameObject()->destroying() || !d->gameObject()->activeInHierarchy()) {
        // The duck went away (someone else's kill, hidden); or it walks to a spawner: a duck there now?
        hunt_.duck = eyes_.NearestDuck(b, kFoodRange);
        if (hunt_.duck) {
            hunt_.spawner = nullptr;
            hunt_.start = now_;
            return;
        }
        DuckSpawner* sp = hunt_.spawner.get();
        if (!sp) {
            SetPhase(Phase::FindTree);
            return;
        }
        ew::Vector3 at = sp->transform().position();
        float radius = sp->sphereCollider ? std::max(1.0f, sp->sphereCollider->radius * 0.5f) : 3.0f;
        if (walk_.To(b, now_, at, radius, options_.sprint)) {
            // There and no duck woke: its ducks are dead (it refills later) or it needs a bigger fire.
            if (InPhase() > 0 && !eyes_.NearestDuck(b, 60)) {
                eyes_.Avoid(sp, now_ + kSpawnerRetry);
                hunt_.spawner = nullptr;
                SetPhase(Phase::FindTree);
            }
        }
        return;
    }
    if (now_ - hunt_.start > kHuntGiveUp) {
        eyes_.Skip(d);
        hunt_.duck = nullptr;
        SetPhase(Phase::FindTree);
        return;
    }
    hunt_.duckAt = d->transform().position();
    float dist = Horizontal(b.position, hunt_.duckAt);
    if (dist <= kDuckStand + 0.4f && dist >= 0.5f) {
        hands_.StickRelease();
        SetPhase(Phase::HitDuck);
        return;
    }
    walk_.Approach(b, now_, hunt_.duckAt, kDuckStand, options_.sprint);
}

void Woodcutter::HitDuck(Body& b) {
    DuckAI* d = hunt_.duck.get();
    if (!d || d->gameObject()->destroying()) {
        // It died (it drops its meat a metre above where it stood): pick up the meat.
        hands_.HoldAttack(b, false);
        ++tally_.ducksKilled;
        ++tally_.kills["Duck"];
        hunt_.duck = nullptr;
        // The held swing may have picked up the meat already (the attack input loots what it aims at).
        if (eyes_.RawMeat(b) > hunt_.rawBeforeKill)
            tally_.foodPickedUp += eyes_.RawMeat(b) - hunt_.rawBeforeKill;
        if (LootableObject* meat = eyes_.LootNear(hunt_.duckAt, 5, true)) {
            GoPick(b, meat);
            return;
        }
        SetPhase(Phase::FindTree);
        return;
    }
    if (!d->gameObject()->activeInHierarchy()) {
        hands_.HoldAttack(b, false);
        SetPhase(Phase::FindTree);
        return;
    }
    hunt_.duckAt = d->transform().position();
    hunt_.rawBeforeKill = eyes_.RawMeat(b);
    if (Horizontal(b.position, hunt_.duckAt) > kDuckStand + 1.2f) {  // it ran off
        hands_.HoldAttack(b, false);
        SetPhase(Phase::WalkToDuck);
        return;
    }
    if (InPhase() > kChopGiveUp || now_ - hunt_.start > kHuntGiveUp) {
        hands_.HoldAttack(b, false);
        eyes_.Skip(d);
        hunt_.duck = nullptr;
        SetPhase(Phase::FindTree);
        return;
    }
    if (AxeAway(b)) return;
    hands_.SwingAt(b, Eyes::CentreOf(d), 6);
}

void Woodcutter::WalkToChest(Body& b) {
    hands_.HoldAttack(b, false);
    Chest* c = chest_.chest.get();
    if (!c || c->IsOpened()) {
        SetPhase(Phase::FindTree);
        return;
    }
    if (InPhase() > kWalkGiveUp || walk_.stuck() > 8) {
        eyes_.Skip(c);
        SetPhase(Phase::FindTree);
        return;
    }
    chest_.at = c->transform().position();
    // Inside its trigger the chest shows the panel; a step closer than the radius.
    float stand = std::max(1.0f, c->interactRadius * 0.5f);
    ChestManager* panel = ChestManager::Instance();
    bool shown = panel && panel->current.get() == c && panel->panel && panel->panel->activeInHierarchy();
    if ((shown && Horizontal(b.position, chest_.at) <= c->interactRadius) ||
        walk_.To(b, now_, chest_.at, stand, false)) {
        hands_.StickRelease();
        chest_.tries = 0;
        chest_.openedAt = -1;
        SetPhase(Phase::OpenChest);
    }
}

void Woodcutter::OpenChest(Body& b) {
    hands_.StickRelease();
    hands_.HoldAttack(b, false);
    Chest* c = chest_.chest.get();
    if (chest_.openedAt >= 0) {
        // Open: what fell out lies on or beside it.
        if (LootableObject* l = eyes_.LootNear(chest_.at, 3, false)) {
            chest_.chest = nullptr;
            GoPick(b, l);
            return;
        }
        if (now_ - chest_.openedAt > 2.0) {
            chest_.chest = nullptr;
            SetPhase(Phase::FindTree);
        }
        return;
    }
    if (!c) {
        hands_.ReleaseHold();
        SetPhase(Phase::FindTree);
        return;
    }
    if (c->IsOpened()) {
        bool mine = hands_.holding();
        hands_.ReleaseHold();
        if (mine) ++tally_.chestsOpened;
        chest_.openedAt = now_;
        eyes_.Skip(c);
        return;
    }
    ChestManager* m = ChestManager::Instance();
    ew::SceneObject* panel = m ? m->panel.get() : nullptr;
    if (hands_.holding()) {
        double held = now_ - chest_.holdFrom;
        double need = (m ? m->holdTime : 1.5) + kHoldMargin;
        if (held < need + 1.0) return;  // the master's answer takes a frame or two after the hold
        hands_.ReleaseHold();
        if (++chest_.tries >= 3) {
            eyes_.Skip(c);
            SetPhase(Phase::FindTree);
        }
        return;
    }
    if (!m || !panel || !panel->activeInHierarchy() || m->current.get() != c) {
        // Not shown for this chest: a step closer, and then give up.
        if (InPhase() > 5) {
            eyes_.Skip(c);
            SetPhase(Phase::FindTree);
            return;
        }
        walk_.To(b, now_, chest_.at, 0.8f, false);
        return;
    }
    // The panel's button: the part of the panel that takes a press.
    ew::RectTransform* rect = Hands::PressableRect(panel);
    if (!rect) {
        Fail("the chest panel has no button to hold");
        return;
    }
    hands_.PressHold(rect->GetWorldRect().center());
    chest_.holdFrom = now_;
}

// ---- the night -----------------------------------------------------------------------------------

float Woodcutter::NightFuel(const Fireplace& fire) const {
    const double toMorning =
        eyes_.Night() ? eyes_.SecondsToDay() : eyes_.SecondsToNight() + eyes_.NightLength();
    return static_cast<float>(toMorning) * fire.burnRate + kNightMargin;
}

bool Woodcutter::NightComing() const {
    if (eyes_.Night()) return nights_ >= 2;
    return eyes_.SecondsToNight() <= kDusk;
}

bool Woodcutter::NightPlan(Body& b) {
    if (!NightComing()) return false;
    Fireplace* fire = Fireplace::Instance();
    if (!fire) return false;
    const int logs = eyes_.DryFirewood(b);
    const bool night = eyes_.Night();
    // Out for wood (the fire burns down, or the moose keeps off): until it carries what it went for.
    if (now_ < defend_.fetchUntil && logs < CarryGoal(b)) return false;
    const float stock = fire->currentFuel + kLogFuel * static_cast<float>(logs);
    const double walkHome = Horizontal(b.position, fire->transform().position()) / kWalkSpeed + kDuskWalk;
    const bool home = night || stock >= NightFuel(*fire) || eyes_.SecondsToNight() <= walkHome ||
                      eyes_.BackpackFull(b) || logs >= kStackLogs;
    if (!home) return false;  // more logs first (CarryGoal asks for them)
    defend_.fetchUntil = -1;
    SetPhase(LogsToFeed(b) > 0 ? Phase::WalkToFire : Phase::NightWatch);
    return true;
}

int Woodcutter::CarryGoal(const Body& b) const {
    Fireplace* fire = Fireplace::Instance();
    if (!fire) return options_.carry;
    int goal = options_.carry;
    if (NightComing()) {
        const float need = NightFuel(*fire) - fire->currentFuel;
        goal = std::max(goal, static_cast<int>(std::ceil(need / kLogFuel)));
    } else {
        if (fire->currentFuel + kLogFuel * static_cast<float>(goal) > fire->maxFuel) {
            // These logs would level the fire up: enough of them to leave it burning after the level-up.
            const float need = fire->maxFuel - fire->currentFuel + kLevelUpLeft;
            goal = std::max(goal, static_cast<int>(std::ceil(need / kLogFuel)));
        }
        goal += Reserve();
    }
    (void)b;
    return std::clamp(goal, 1, kStackLogs);
}

int Woodcutter::LogsToFeed(const Body& b) const {
    const int logs = eyes_.DryFirewood(b);
    Fireplace* fire = Fireplace::Instance();
    if (!fire || logs == 0) return logs;
    const float room = fire->maxFuel - fire->currentFuel;
    const int fit = std::clamp(static_cast<int>(std::floor(room / kLogFuel)), 0, logs);
    const bool night = NightComing();
    // In the afternoon the night's reserve stays in the backpack; what is spare goes in, level-up or
    // not, once the backpack is full (it cannot carry more).
    const int spare = night ? logs : std::max(0, logs - Reserve());
    if (!night && eyes_.BackpackFull(b)) return spare;
    // A level-up leaves the fire only what went past its maximum: enough for a while in the morning, and
    // from the afternoon on enough (with the reserve) to see it to the morning.
    const float left =
        night ? NightFuel(*fire)
        : Reserve() > 0
            ? std::max(kLevelUpLeft, NightFuel(*fire) - kLogFuel * static_cast<float>(logs - spare))
            : kLevelUpLeft;
    if (kLogFuel * static_cast<float>(spare) - room >= left) return spare;
    return std::min(fit, spare);
}

int Woodcutter::Reserve() const {
    return eyes_.SecondsToNight() <= kReserveFrom ? kNightReserve : 0;
}

bool Woodcutter::MooseClose(const Body& b, float within) const {
    return eyes_.NearestCreature(b, within, "Moose") != nullptr;
}

bool Woodcutter::TapCure(Body& b, float below) {
    if (!b.status || b.status->_Health > below || now_ - lastCureClick_ < 1.0) return false;
    InventorySlotUI* w = eyes_.CureWidget(b);
    if (!w) return false;
    const std::string id = w->_Name;
    const int before = eyes_.Units(b, id);
    hands_.TapSlot(w);
    lastCureClick_ = now_;
    if (eyes_.Units(b, id) >= before) return false;
    ++tally_.cures;
    return true;
}

void Woodcutter::NightWatch(Body& b) {
    hands_.HoldAttack(b, false);
    Fireplace* fire = Fireplace::Instance();
    if (!fire || !NightComing()) {
        SetPhase(Phase::FindTree);  // the day: back to work
        return;
    }
    // Logs the fire has room for go in as it burns down.
    if (LogsToFeed(b) > 0) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    // Nothing left to feed and the fire burning down (wood, now), or the moose far enough: out for
    // wood (a log lying about, else a tree) until the moose comes close.
    // Only for logs it still lacks: with its stock carried, the next tree would send it straight home
    // again (NightPlan), one phase change a frame with the stick still held from the last walk, and
    // that walk would carry it on in a straight line off the edge of the world.
    const bool burningDown = fire->currentFuel < kNightFetch * fire->burnRate;
    const bool stocked = eyes_.DryFirewood(b) >= CarryGoal(b);
    if ((eyes_.DryFirewood(b) == 0 && burningDown) ||
        (!burningDown && !stocked && !MooseClose(b, kMooseBack))) {
        defend_.fetchUntil = now_ + kFetchTime;
        SetPhase(Phase::FindTree);
        return;
    }
    // The night ahead may bring a fight: healed up first.
    TapCure(b, kDuskCure);
    const ew::Vector3 camp = fire->transform().position();
    const float wait = std::max(kFeedDistance + 0.5f, fire->_Radius * kWarmthShare - 1);
    if (Horizontal(b.position, camp) > wait) {
        walk_.To(b, now_, camp, wait - 0.5f, false);
        return;
    }
    hands_.StickRelease();
}

// ---- defence -------------------------------------------------------------------------------------

bool Woodcutter::SeeToDanger(Body& b) {
    if (!b.status) return false;
    // Hurt: a bandage or a kit it carries, before the next blow (a tap does not stop the work).
    TapCure(b, kCureHealth);
    Fireplace* fire = Fireplace::Instance();
    const bool warmth = fire && fire->IsBurning();
    const float fromFire = fire ? Horizontal(b.position, fire->transform().position()) : 1e9f;
    // The moose hunts at night and never strikes a player within a burning fire's radius. Its stare is
    // no danger yet (on the first night it only stares); once it closes in, the bot runs (it is faster).
    CreatureTarget* moose = eyes_.NearestCreature(b, kMooseWary, "Moose");
    const bool hunting = moose && (moose->StateName() == "Stalk" || moose->StateName() == "Chase");
    const bool fetching =
        now_ < defend_.fetchUntil &&
        !(moose &&
          Horizontal(b.position, dynamic_cast<ew::Component*>(moose)->transform().position()) < kMooseClose);
    if (warmth && hunting && !fetching && fromFire > fire->_Radius * kWarmthShare) {
        Shelter("Moose");
        return true;
    }
    if (CreatureTarget* foe = Attacker(b)) {
        defend_.kind = std::string(foe->CreatureKind());
        // Orcs are fought at arm's length whatever its health (running from raiders at night would be
        // running to the moose).
        if (b.status->_Health <= kFleeHealth && defend_.kind != "Orc") {
            Shelter(defend_.kind);
            return true;
        }
        defend_.foe = dynamic_cast<ew::Component*>(foe);
        SetPhase(Phase::Fight);
        return true;
    }
    if (now_ < defend_.dropsUntil && b.inventory && !Eyes::BackpackFull(b)) {
        LootableObject* drop = eyes_.LootNear(defend_.dropsAt, kDropsRadius, true);
        // Fur and Foot buy only from the trader: a bot that plays no economy leaves them lying for one
        // that does.
        while (drop && !options_.economy && IsTradeGood(drop->itemData.itemName)) {
            eyes_.Skip(drop);
            drop = eyes_.LootNear(defend_.dropsAt, kDropsRadius, true);
        }
        if (drop) {
            GoPick(b, drop);
            return true;
        }
    }
    return false;
}

CreatureTarget* Woodcutter::Attacker(Body& b) {
    if (CreatureTarget* wolf = eyes_.NearestCreature(b, kWolfWary, "Wolf");
        wolf && wolf->StateName() == "Chase")
        return wolf;
    return eyes_.NearestCreature(b, kOrcWary, "Orc");
}

void Woodcutter::Shelter(const std::string& from) {
    defend_.kind = from;
    // One shelter lasts until the danger has passed, feeding the fire on the way included.
    if (!defend_.sheltering) ++tally_.shelters;
    defend_.sheltering = true;
    SetPhase(Phase::Flee);
}

void Woodcutter::Fight(Body& b) {
    if (defend_.kind == "Orc") return FightOrc(b);
    ew::Component* c = defend_.foe.get();
    auto* foe = dynamic_cast<CreatureTarget*>(c);
    if (!foe || c->gameObject()->destroying() || !foe->IsAlive()) {
        // It died: its meat and fur lie where it fell.
        hands_.HoldAttack(b, false);
        ++tally_.kills[defend_.kind];
        defend_.foe = nullptr;
        defend_.dropsAt = defend_.at;
        defend_.dropsUntil = now_ + kDropsTime;
        SetPhase(Phase::FindTree);
        return;
    }
    defend_.at = c->transform().position();
    const float d = Horizontal(b.position, defend_.at);
    if (b.status && b.status->_Health <= kFleeHealth) {
        hands_.HoldAttack(b, false);
        Shelter(defend_.kind);
        return;
    }
    if (InPhase() > kFightGiveUp || d > 16 || foe->StateName() == "Return") {
        // It gave up (or this does): back to work.
        hands_.HoldAttack(b, false);
        defend_.foe = nullptr;
        SetPhase(Phase::FindTree);
        return;
    }
    if (AxeAway(b)) return;
    if (d > kFightStand + 0.8f) {
        walk_.Approach(b, now_, defend_.at, kFightStand, options_.sprint);
    } else {
        hands_.StickRelease();
    }
    hands_.SwingAt(b, Eyes::CentreOf(c), 6);
}

void Woodcutter::FightOrc(Body& b) {
    ew::Component* c = defend_.foe.get();
    auto* foe = dynamic_cast<CreatureTarget*>(c);
    if (!foe || c->gameObject()->destroying() || !foe->IsAlive()) {
        ++tally_.kills["Orc"];
        defend_.foe = nullptr;
        defend_.dropsAt = defend_.at;
        defend_.dropsUntil = now_ + kDropsTime;
        // The next one that comes at it, if any.
        if (CreatureTarget* next = eyes_.NearestCreature(b, kOrcWary, "Orc")) {
            defend_.foe = dynamic_cast<ew::Component*>(next);
            phaseStart_ = now_;
            return;
        }
        hands_.HoldAttack(b, false);
        hands_.StickRelease();
        SetPhase(Phase::FindTree);
        return;
    }
    defend_.at = c->transform().position();
    const float d = Horizontal(b.position, defend_.at);
    if (d > kOrcRaidNotice) {  // it went off (back to its house): back to work
        hands_.HoldAttack(b, false);
        defend_.foe = nullptr;
        SetPhase(Phase::FindTree);
        return;
    }
    if (AxeAway(b)) return;
    // Away from every orc within its reach (the nearer, the harder), and at night not out of the fire's
    // reach, where the moose hunts.
    ew::Vector3 away(0, 0, 0);
    for (const auto& [orc, at] : eyes_.Creatures(b, kOrcCrowd, "Orc")) {
        ew::Vector3 off = b.position - at;
        off.y = 0;
        const float od = off.magnitude();
        if (od >= kOrcKeep) continue;
        if (od < 1e-3f) off = b.position - defend_.at, off.y = 0;
        away += off.normalized() * (kOrcKeep + 0.3f - od);
    }
    Fireplace* fire = Fireplace::Instance();
    if (away.sqrMagnitude() > 1e-6f && fire && eyes_.Night()) {
        ew::Vector3 home = fire->transform().position() - b.position;
        home.y = 0;
        if (home.magnitude() > fire->_Radius * 0.7f) away += home.normalized() * away.magnitude() * 0.7f;
    }
    if (away.sqrMagnitude() > 1e-6f) {
        hands_.StickTowards(b, b.position + away.normalized() * 3.0f, false);
    } else if (d > kOrcReach) {
        hands_.StickTowards(b, defend_.at, false);
    } else {
        hands_.StickRelease();
    }
    // The chest, so the swing's sphere meets the body rather than passing over a shoulder.
    hands_.SwingAt(b, Eyes::CentreOf(c) + ew::Vector3(0, 0.3f, 0), 6);
}

void Woodcutter::Flee(Body& b) {
    hands_.HoldAttack(b, false);
    Fireplace* fire = Fireplace::Instance();
    if (!fire) {
        SetPhase(Phase::FindTree);
        return;
    }
    const ew::Vector3 camp = fire->transform().position();
    // Orcs: a house's orc gives up 15 m behind, so it runs for the fire as from a wolf; raiders make for
    // the fire themselves, so from them it runs away from the orc, whichever way that is.
    if (defend_.kind == "Orc") {
        CreatureTarget* orc = eyes_.NearestCreature(b, kOrcRaidNotice + kOrcNoticeMargin, "Orc");
        const bool raider = orc && orc->StateName() == "Raid";
        const float notice = (raider ? kOrcRaidNotice : kOrcPatrolNotice) + kOrcNoticeMargin;
        if (orc) {
            const ew::Vector3 from = dynamic_cast<ew::Component*>(orc)->transform().position();
            if (Horizontal(b.position, from) < notice) {
                ew::Vector3 away = b.position - from;
                away.y = 0;
                if (away.sqrMagnitude() < 1e-4f) away = camp - b.position;
                const bool toCamp = !raider && Horizontal(b.position, camp) > fire->_Radius;
                walk_.To(b, now_, toCamp ? camp : b.position + away.normalized() * notice, 1, true);
                return;
            }
        }
        if (raider) {
            // Out of the raiders' notice: it waits here (it cannot win; the fire is theirs for now).
            hands_.StickRelease();
            if (!eyes_.NearestCreature(b, kOrcRaidNotice + 2 * kOrcNoticeMargin, "Orc")) {
                defend_.sheltering = false;
                SetPhase(Phase::FindTree);
            }
            return;
        }
    }
    // Wolves do not mind the fire: a hurt bot keeps running, past the fire away from the wolf, until the
    // wolf gives up (16 m behind; the bot sprints faster than a wolf runs).
    if (defend_.kind == "Wolf") {
        CreatureTarget* wolf = eyes_.NearestCreature(b, kWolfGiveUp, "Wolf");
        if (wolf && wolf->StateName() == "Chase") {
            const ew::Vector3 from = dynamic_cast<ew::Component*>(wolf)->transform().position();
            ew::Vector3 away = b.position - from;
            away.y = 0;
            if (away.sqrMagnitude() < 1e-4f) away = camp - b.position;
            const ew::Vector3 goal = Horizontal(b.position, camp) > fire->_Radius
                                         ? camp
                                         : b.position + away.normalized() * kWolfGiveUp;
            walk_.To(b, now_, goal, 1, true);
            return;
        }
    }
    const bool inWarmth = Horizontal(b.position, camp) <= fire->_Radius * kWarmthShare;
    if (!inWarmth) {
        walk_.To(b, now_, camp, std::max(2.2f, fire->_Radius * kWarmthShare - 1), true);
        return;
    }
    hands_.StickRelease();
    // At the fire: feed it what it carries (the warmth lasts only while it burns), then wait out the
    // danger.
    if (LogsToFeed(b) > 0) {
        SetPhase(Phase::Feed);
        return;
    }
    CreatureTarget* moose = eyes_.NearestCreature(b, kMooseGone, "Moose");
    const bool mooseNear = moose != nullptr;
    CreatureTarget* foe = Attacker(b);
    if (!foe && mooseNear && fire->IsBurning() &&
        (fire->currentFuel < fire->maxFuel * kFireLow || !MooseClose(b, kMooseBack))) {
        // The fire is going out and it has nothing to feed it, or the moose holds off far enough (it
        // stands while its prey is in the fire's reach): wood, now (a log lying about, else a tree).
        defend_.fetchUntil = now_ + kFetchTime;  // the shelter goes on (one shelter)
        SetPhase(Phase::FindTree);
        return;
    }
    const bool foeOn = foe != nullptr;
    if (foeOn && b.status && (b.status->_Health > kFleeHealth || foe->CreatureKind() == "Orc")) {
        defend_.foe = dynamic_cast<ew::Component*>(foe);
        defend_.kind = std::string(foe->CreatureKind());
        SetPhase(Phase::Fight);
        return;
    }
    if (!mooseNear && !foeOn) {
        defend_.sheltering = false;
        SetPhase(Phase::FindTree);
    }
    // Hungry while waiting: eat what it carries.
    else if (SeeToFood(b))
        return;
}

}  // namespace sim
