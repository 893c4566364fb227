/*
 * Gathers what happens to the fire, the weather and the local player during a run and turns it
 * into JSON. AfterFrame is the collecting half: it compares the world with the values kept from
 * the previous call and adds the differences to running totals and event lists, so it has to run
 * after each frame with a clock that does not go back. Report and StatusReport are the reading
 * half: they combine those totals with counts taken from the world at the moment they are called.
 * Inventory stands apart and describes just the player it is given.
 */
#include "WorldWatch.h"

#include <algorithm>
#include <cmath>

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>
#include <platform/Analytics.h>
#include <platform/PlatformService.h>

#include "AI/CreatureCensus.h"
#include "Body.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Tree.h"
#include "Player/Inventory.h"
#include "Player/PlayerStatus.h"

namespace sim {

namespace {

// Fuel plus the capacities of every level below the current one: AddFuel keeps the surplus past a
// level's capacity, so this rises by exactly the fuel added and falls by what burns.
double Energy(int level, double fuel) {
    // Suppose level 0 held 100: going from 90 fuel at level 0 to 20 at level 1 gives 90, then 100
    // + 20 = 120, a rise of 30, although the fuel figure itself fell. At level 0 the loop adds
    // nothing.
    double e = fuel;
    for (int l = 0; l < level; ++l) e += Fireplace::ParamsForLevel(l).maxFuel;
    return e;
}

// Rounds to the nearest multiple of `unit`, which must not be zero: Round(1.23456, 0.001) gives
// 1.235.
double Round(double v, double unit) {
    return std::round(v / unit) * unit;
}

}  // namespace

void WorldWatch::AfterFrame(double now) {
    now_ = now;
    ew::World::Scope scope(world_);
    Fireplace* fire = Fireplace::Instance();
    if (fire) {
        int level = fire->_Level;
        double fuel = fire->currentFuel;
        double energy = Energy(level, fuel);
        // The first frame with a fire just sets the baseline. The energy kept from an earlier fire
        // says nothing about this one, so no difference is taken.
        if (!fireSeen_) {
            fireSeen_ = true;
            // The start values belong to the first fire of the run. maxLevel_ takes the fire's
            // level further down, so a fire found after a scene change no longer passes this test.
            if (levelUps_.empty() && maxLevel_ < 0) {
                startLevel_ = level;
                startFuel_ = fuel;
            }
        } else {
            // Wood and the relight reward arrive a few units at a time and raise the level by one at most;
            // a larger jump, or a level that falls or leaps, is a fresh copy of the fire being brought up
            // to date (a join, a rejoin, a resync): neither fuel added nor level-ups.
            bool fed = level >= level_ && level - level_ <= 1 && energy - energy_ <= kMostAddedPerFrame;
            // This is the net gain of the frame: with 10 units added and 0.1 burned, 9.9 is
            // counted. The small margin keeps rounding noise out of the sum.
            if (fed && energy > energy_ + 1e-3) fuelAdded_ += energy - energy_;
            // The test against maxLevel_ records each level once: a fire that drops from 2 to 1
            // and climbs back to 2 adds no second entry.
            if (fed && level > level_ && level > maxLevel_) levelUps_.push_back({now, level});
        }
        // The census counters are summed over all kinds, and the growth of that sum since the last
        // frame is what was drained now.
        double drained = 0;
        for (const auto& [kind, counts] : CreatureCensus::Of(world_).kinds()) drained += counts.fuelDrained;
        if (drained > drainedSeen_ + 1e-6) {
            // Drains no more than kDrainGap apart merge into one entry; a longer pause starts a
            // new one. fuel_ still holds the previous frame's fuel here, which gives the level
            // before the drain, so this must come before fuel_ is updated.
            if (drains_.empty() || now - drains_.back().end > kDrainGap)
                drains_.push_back({now, now, 0, fuel_, fuel});
            Drain& d = drains_.back();
            d.end = now;
            d.drained += drained - drainedSeen_;
            d.fuelAfter = fuel;
        }
        // Assigned even when the sum has fallen, so that counting goes on from the lower value if
        // the counters start over.
        drainedSeen_ = drained;
        maxLevel_ = std::max(maxLevel_, level);
        level_ = level;
        fuel_ = fuel;
        energy_ = energy;
    } else {
        fireSeen_ = false;  // between scenes: the next fire is measured afresh
    }

    DayNightCycle* clock = DayNightCycle::Instance();
    bool raining = clock && clock->IsRaining();
    // An end of -1 marks a shower still going on. Without a clock it counts as dry, which closes
    // an open shower.
    if (raining && !raining_) showers_.push_back({now, -1});
    if (!raining && raining_ && !showers_.empty()) showers_.back().end = now;
    raining_ = raining;

    ew::SceneObject* player = LocalPlayer(world_);
    PlayerStatus* own = player ? player->GetComponent<PlayerStatus>() : nullptr;
    if (own) {
        // The minimums start from the first real reading, so no made-up starting value can end up
        // as the lowest.
        if (!statusSeen_) {
            statusSeen_ = true;
            minHunger_ = own->_Hunger;
            minHealth_ = own->_Health;
        }
        minHunger_ = std::min(minHunger_, own->_Hunger);
        minHealth_ = std::min(minHealth_, own->_Health);
        // Counts the change from up to downed, not the frames spent downed.
        if (own->_Downed && !downed_) ++timesDowned_;
        downed_ = own->_Downed;
        // What the player sees: the HUD's armor bar, in points of the armor's maximum.
        if (const ew::Image* bar = own->_ArmorHeathBar.get()) {
            // The bar's fill is a fraction: half full with a maximum of 50 gives 25 points.
            armor_ = bar->fillAmount() * own->_MaxArmorHeath;
            maxArmor_ = std::max(maxArmor_, armor_);
        }
        if (now >= nextSample_) {
            status_.push_back({now, own->_Hunger, own->_Health, own->_Downed});
            // Counted from this sample and not from a fixed grid, so samples lie at least
            // kStatusEvery apart and a long frame does not cause a burst of them.
            nextSample_ = now + kStatusEvery;
        }
    } else {
        downed_ = false;  // a new player object starts up
    }
}

ew::Json WorldWatch::StatusReport() const {
    ew::Json j = ew::Json::object();
    // Null, not an empty object, tells the reader that no player status was ever seen.
    if (!statusSeen_) return nullptr;
    j["minHunger"] = Round(minHunger_, 0.001);
    j["minHealth"] = Round(minHealth_, 0.001);
    j["timesDowned"] = timesDowned_;
    j["armor"] = Round(armor_, 0.001);
    j["maxArmor"] = Round(maxArmor_, 0.001);
    ew::Json samples = ew::Json::array();
    for (auto& s : status_)
        samples.push_back(ew::Json{{"t", Round(s.t, 1e-6)},
                                   {"hunger", Round(s.hunger, 0.001)},
                                   {"health", Round(s.health, 0.001)},
                                   {"downed", s.downed}});
    j["samples"] = std::move(samples);
    return j;
}

int WorldWatch::day() const {
    ew::World::Scope scope(world_);
    DayNightCycle* clock = DayNightCycle::Instance();
    return clock ? clock->CurrentDay() : 0;
}

// Counts the "put_logs_fire" events in the analytics log, one per entry, independently of the fuel
// measured in AfterFrame. Flush entries are left out.
int WorldWatch::LogsFed() const {
    int n = 0;
    for (auto& a : world_.Service<platform::PlatformService>().analyticsLog().entries())
        if (a.service == platform::AnalyticsServiceA::kName &&
            a.kind != platform::AnalyticsEntry::Kind::Flush && a.name == "put_logs_fire")
            ++n;
    return n;
}

WorldWatch::Trees WorldWatch::CountTrees() const {
    ew::World::Scope scope(world_);
    Trees t;
    for (Tree* tree : world_.FindObjectsOfType<Tree>()) {
        int level = static_cast<int>(tree->_Level);
        // A tree whose level is outside 0 to 3 still counts in the totals, so the per-level counts
        // can add up to less than them.
        bool inRange = level >= 0 && level < 4;
        if (tree->_IsCut) {
            ++t.cut;
            if (inRange) ++t.cutByLevel[level];
        } else {
            ++t.standing;
            if (inRange) ++t.standingByLevel[level];
        }
    }
    return t;
}

ew::Json WorldWatch::Inventory(ew::SceneObject* player) {
    // The leading :: is needed because inside this class the plain name means this method. A
    // missing or disabled inventory gives null, unlike an empty one, which gives an empty list of
    // stacks.
    auto* inv = player ? player->GetComponent<::Inventory>() : nullptr;
    if (!inv || !inv->enabled()) return nullptr;
    ew::Json j = ew::Json::object();
    ew::Json stacks = ew::Json::array();
    for (auto& s : inv->slots) {
        // Empty slots are skipped, so a position in the list is not a slot number. Two stacks of
        // one item stay two entries.
        if (!s || !s->item) continue;
        ew::Json x = ew::Json::object();
        x["id"] = s->item->itemName;
        x["amount"] = s->amount;
        x["wet"] = s->item->IsWet;
        stacks.push_back(std::move(x));
    }
    j["stacks"] = std::move(stacks);
    j["equipped"] = inv->currentEquippedName.empty() ? ew::Json(nullptr) : ew::Json(inv->currentEquippedName);
    j["itemCount"] = inv->_ItemCount;
    return j;
}

ew::Json WorldWatch::Report() const {
    ew::World::Scope scope(world_);
    ew::Json j = ew::Json::object();

    Trees t = CountTrees();
    ew::Json trees = ew::Json::object();
    trees["standing"] = t.standing;
    trees["cut"] = t.cut;
    trees["standingByLevel"] = ew::Json::array(
        {t.standingByLevel[0], t.standingByLevel[1], t.standingByLevel[2], t.standingByLevel[3]});
    trees["cutByLevel"] =
        ew::Json::array({t.cutByLevel[0], t.cutByLevel[1], t.cutByLevel[2], t.cutByLevel[3]});
    j["trees"] = std::move(trees);

    // Loot lying in the world: not held, not stacked, not waiting in a firewood drop.
    int loose = 0, logs = 0, wetLogs = 0;
    for (LootableObject* l : world_.FindObjectsOfType<LootableObject>()) {
        // An object already being destroyed can still turn up in the search and must not count as
        // lying there.
        if (l->gameObject()->destroying() || l->transform().parent()) continue;
        ++loose;
        if (l->itemData.itemName == "Firewood") {
            ++logs;
            // Wet logs are counted within the loose logs, which in turn are within the loose
            // total.
            if (l->itemData.IsWet) ++wetLogs;
        }
    }
    ew::Json loot = ew::Json::object();
    loot["loose"] = loose;
    loot["looseLogs"] = logs;
    loot["wetLogs"] = wetLogs;
    j["loot"] = std::move(loot);

    ew::Json fire = ew::Json::object();
    fire["logsFed"] = LogsFed();
    fire["fuelAdded"] = Round(fuelAdded_, 0.001);
    fire["startLevel"] = startLevel_;
    fire["startFuel"] = Round(startFuel_, 0.001);
    // Level and fuel are those of the last frame that had a fire, so they remain after the fire is
    // gone.
    fire["level"] = level_;
    fire["fuel"] = Round(fuel_, 0.001);
    ew::Json ups = ew::Json::array();
    for (auto& u : levelUps_) ups.push_back(ew::Json{{"t", Round(u.t, 1e-6)}, {"level", u.level}});
    fire["levelUps"] = std::move(ups);
    ew::Json drains = ew::Json::array();
    for (auto& d : drains_)
        drains.push_back(ew::Json{{"start", Round(d.start, 1e-6)},
                                  {"end", Round(d.end, 1e-6)},
                                  {"drained", Round(d.drained, 0.001)},
                                  {"fuelBefore", Round(d.fuelBefore, 0.001)},
                                  {"fuelAfter", Round(d.fuelAfter, 0.001)}});
    fire["drains"] = std::move(drains);
    j["fire"] = std::move(fire);

    ew::Json rain = ew::Json::object();
    double wet = 0;
    ew::Json showers = ew::Json::array();
    for (auto& s : showers_) {
        // A shower still going on counts up to the last AfterFrame: begun at 100 with now_ at 130,
        // it adds 30 seconds while its reported end stays null.
        double end = s.end < 0 ? now_ : s.end;
        wet += end - s.start;
        ew::Json x = ew::Json{{"start", Round(s.start, 1e-6)}};
        x["end"] = s.end < 0 ? ew::Json(nullptr) : ew::Json(Round(s.end, 1e-6));
        showers.push_back(std::move(x));
    }
    rain["showers"] = std::move(showers);
    rain["secondsRaining"] = Round(wet, 0.001);
    j["rain"] = std::move(rain);
    j["day"] = day();
    return j;
}

}  // namespace sim
