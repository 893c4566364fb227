#pragma once
// A bot's eyes: what it can see of the world and of its own slot row. The nearest-thing queries
// (trees, logs, food, ducks, duck spawners, chests, loot), what the inventory holds and which slot
// widget shows it, and the weather and the fire.
//
// It also remembers what the bot gave up: a skipped thing (a tree it could not reach, a log it could
// not pick up) is left out of every query until ForgetSkipped(); an avoided one (a spawner that woke no
// duck) until its time has passed. Things are remembered by view id: networked objects keep theirs
// for as long as they are around, and a room does not reuse one meanwhile.
//
// A new query: Nearest<T>(from, within, keep) over every object of type T, with `keep` leaving out what
// does not count (see NearestDuck in Eyes.cpp for the pattern).
//
// It sees the orc houses whose campfire level has opened them (a player sees the hut and its totem):
// the ground within a house's presence radius (and a margin) is off limits, so a query leaves out what
// lies there or what the straight way to it crosses (walking in would bring the orcs out). Creature
// queries see everything.
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>

namespace ew {
class Component;
}
class Tree;
class LootableObject;
class InventorySlotUI;
class DuckAI;
class DuckSpawner;
class Chest;
class CreatureTarget;
class OrcHouse;

namespace sim {

struct Body;

class Eyes {
  public:
    static constexpr float kAnywhere = std::numeric_limits<float>::infinity();

    explicit Eyes(ew::World& world) : world_(world) {}
    Eyes(const Eyes&) = delete;
    Eyes& operator=(const Eyes&) = delete;

    // ---- the world ----
    // The nearest object of type T within `within` metres of `from` on the ground that `keep` accepts
    // (skipped ones left out), measured at `where(t)`; nullptr when there is none.
    template <class T, class Keep, class Where>
    T* Nearest(ew::Vector3 from, float within, Keep keep, Where where, bool keepOut = true) const;
    template <class T, class Keep>
    T* Nearest(ew::Vector3 from, float within, Keep keep, bool keepOut = true) const {
        return Nearest<T>(
            from, within, keep, [](T* t) { return AsComponent(t)->transform().position(); }, keepOut);
    }

    // ---- off limits: the open orc houses' ground ----
    struct OffLimits {
        ew::Vector3 centre;
        float radius = 0;
    };
    // The open houses' ground now (the campfire's level opens a house).
    std::vector<OffLimits> OffLimitsGround() const;
    // Whether `to` lies on that ground, or the straight way from `from` to it crosses it (a way that
    // starts on it only counts when it ends on it: leaving is always allowed).
    static bool OffLimitsWay(const std::vector<OffLimits>& ground, ew::Vector3 from, ew::Vector3 to);
    // Whether `at` lies on the open houses' ground.
    bool OnOffLimits(ew::Vector3 at) const;

    // A standing tree to fell, measured at its trunk; not one another player stands at (theirs).
    Tree* NearestStandingTree(const Body& b) const;
    // A dry "Firewood" log lying loose (not held, stacked or in the fire).
    LootableObject* NearestDryLog(const Body& b, float within) const;
    // Food lying loose (ready food or raw meat; not in the fire).
    LootableObject* NearestFood(const Body& b, float within) const;
    // Any loot lying loose within `radius` of `at` (not firewood when `noWood`).
    LootableObject* LootNear(ew::Vector3 at, float radius, bool noWood) const;
    // A live duck (as far as this peer knows: the master owns the health).
    DuckAI* NearestDuck(const Body& b, float within) const;
    // A duck spawner the campfire's level wakes (not one avoided for now).
    DuckSpawner* NearestDuckSpawner(const Body& b, float within, double now) const;
    // A chest not opened yet.
    Chest* NearestClosedChest(const Body& b, float within) const;
    // A live creature (any that offers the hit interface), of `kind` ("Duck", "Wolf", …) unless empty.
    CreatureTarget* NearestCreature(const Body& b, float within, std::string_view kind = {}) const;
    // Every live creature of `kind` (any when empty) within `within` metres, with where it is.
    std::vector<std::pair<CreatureTarget*, ew::Vector3>> Creatures(const Body& b, float within,
                                                                   std::string_view kind = {}) const;
    // Where to aim at a thing: the centre of its (first) collider, else its position.
    static ew::Vector3 CentreOf(const ew::Component* c);

    bool Raining() const;
    // Night as the sky shows it; seconds of game time until the next nightfall (0 while it is night,
    // infinity without a day-night clock), worked out from the clock's sun as a player learns the sky.
    bool Night() const;
    double SecondsToNight() const;
    // Seconds of game time a night lasts (0 without a clock).
    double NightLength() const;
    // Seconds of game time until day breaks (0 by day or without a clock).
    double SecondsToDay() const;
    bool FireBurning() const;
    // The HUD says the backpack is full.
    static bool BackpackFull(const Body& b);

    // ---- the slot row ----
    // Units carried of `id` (wet ones too unless `dryOnly`).
    static int Units(const Body& b, const std::string& id, bool dryOnly = false);
    static int DryFirewood(const Body& b);
    // The shown slot widget that holds `id` (dry units for "Firewood"); nullptr when none does.
    static InventorySlotUI* WidgetOf(const Body& b, const std::string& id);
    static InventorySlotUI* FirewoodWidget(const Body& b);
    // The ready food to eat (fried meat, berries, carrots), raw meat, a cure (a kit, a bandage).
    static InventorySlotUI* ReadyFoodWidget(const Body& b);
    static InventorySlotUI* RawMeatWidget(const Body& b);
    static InventorySlotUI* CureWidget(const Body& b);
    static int RawMeat(const Body& b);
    static int RoastedMeat(const Body& b);

    // ---- items by kind (asked of the item table: kind, hunger, heal) ----
    static bool IsReadyFood(const std::string& id);
    static bool IsRawMeat(const std::string& id);
    static bool IsFood(const std::string& id) { return IsReadyFood(id) || IsRawMeat(id); }
    static bool IsCure(const std::string& id);

    // ---- given up ----
    void Skip(const ew::Component* c);
    bool Skipped(const ew::Component* c) const;
    void ForgetSkipped() { skipped_.clear(); }
    // Left out of the queries that honour it until clock time `until`.
    void Avoid(const ew::Component* c, double until);
    bool Avoided(const ew::Component* c, double now) const;

  private:
    // The component behind `t` (an interface such as CreatureTarget is found through the component
    // that implements it).
    static const ew::Component* AsComponent(const ew::Component* c) { return c; }
    template <class T>
    static const ew::Component* AsComponent(const T* t) {
        return dynamic_cast<const ew::Component*>(t);
    }

    ew::World& world_;
    // The orc houses and the creatures, looked for again only when the world's objects change (an
    // object came or went: the count or the newest one differs); every query asks for them.
    struct Seen {
        size_t objects = static_cast<size_t>(-1);
        const ew::SceneObject* last = nullptr;
        std::vector<ew::Ref<OrcHouse>> houses;
        std::vector<std::pair<ew::Ref<ew::Component>, CreatureTarget*>> creatures;
    };
    mutable Seen seen_;
    const Seen& Refresh() const;
    std::set<int> skipped_;
    std::map<int, double> avoidUntil_;
};

template <class T, class Keep, class Where>
T* Eyes::Nearest(ew::Vector3 from, float within, Keep keep, Where where, bool keepOut) const {
    T* best = nullptr;
    float bestDist = within;
    const std::vector<OffLimits> ground = keepOut ? OffLimitsGround() : std::vector<OffLimits>{};
    for (T* t : world_.FindObjectsOfType<T>()) {
        if (!keep(t) || Skipped(AsComponent(t))) continue;
        ew::Vector3 p = where(t);
        if (!ground.empty() && OffLimitsWay(ground, from, p)) continue;
        ew::Vector3 d = p - from;
        d.y = 0;
        float dist = d.magnitude();
        if (dist < bestDist) {
            best = t;
            bestDist = dist;
        }
    }
    return best;
}

}  // namespace sim
