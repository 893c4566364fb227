#include "Eyes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureTarget.h"
#include "AI/DuckAI.h"
#include "AI/DuckSpawner.h"
#include "AI/OrcHouse.h"
#include "Body.h"
#include "Enviroment/Chest.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Tree.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "content/Items.h"

namespace sim {

namespace {

constexpr const char* kFirewood = "Firewood";
// A log lying this close to the campfire's centre is already in it.
constexpr float kInFire = 1.2f;
// Metres from a tree's trunk within which another player has it.
constexpr float kTakenTree = 3.0f;
// Metres beyond an open orc house's presence radius that the bot keeps away (its walk swerves a little
// around stumps, and a duck or a log at the edge is not worth the orcs).
constexpr float kOffLimitsMargin = 5.0f;

// Horizontal distance from `c` to the segment from `a` to `b`.
float DistanceToSegment(ew::Vector3 c, ew::Vector3 a, ew::Vector3 b) {
    const float abx = b.x - a.x, abz = b.z - a.z;
    const float len2 = abx * abx + abz * abz;
    float t = len2 > 1e-6f ? ((c.x - a.x) * abx + (c.z - a.z) * abz) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = a.x + abx * t - c.x, dz = a.z + abz * t - c.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The item table's ids by what they are to a hungry or hurt player, asked of each item's kind and use:
// food that feeds and does not hurt (eaten as it is), food that hurts (raw meat: roasted in the fire
// first), what raw meat roasts into, and cures (the strongest first). In table order otherwise.
struct Kinds {
    std::vector<std::string> ready, raw, roasted, cures;
};

const Kinds& ItemKinds() {
    static const Kinds kinds = [] {
        Kinds k;
        for (const std::string& id : content::ItemIds()) {
            const ItemType type = content::Item(id).itemType;
            const ItemUseData use = content::ItemUse(id);
            if (type == ItemType::Food && use.hunger > 0) (use.heal < 0 ? k.raw : k.ready).push_back(id);
            if (type == ItemType::Heath && use.heal > 0) k.cures.push_back(id);
        }
        for (const std::string& id : k.raw)
            if (std::string roast = content::RoastsTo(id); !roast.empty()) k.roasted.push_back(roast);
        std::stable_sort(k.cures.begin(), k.cures.end(), [](const std::string& a, const std::string& b) {
            return content::ItemUse(a).heal > content::ItemUse(b).heal;
        });
        return k;
    }();
    return kinds;
}

bool OneOf(const std::string& id, const std::vector<std::string>& ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

InventorySlotUI* FirstWidget(const Body& b, const std::vector<std::string>& ids) {
    for (const std::string& id : ids)
        if (InventorySlotUI* w = Eyes::WidgetOf(b, id)) return w;
    return nullptr;
}

int UnitsOf(const Body& b, const std::vector<std::string>& ids) {
    int n = 0;
    for (const std::string& id : ids) n += Eyes::Units(b, id);
    return n;
}

int ViewIdOf(const ew::Component* c) {
    auto* view = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
    return view ? view->viewId() : 0;
}

bool Loose(const LootableObject* l) {
    return !l->gameObject()->destroying() && !l->transform().parent();
}

}  // namespace

// ---- the world ---------------------------------------------------------------------------------

Tree* Eyes::NearestStandingTree(const Body& b) const {
    // Other players' positions: a tree someone else stands at is theirs.
    std::vector<ew::Vector3> others;
    for (ew::SceneObject* o : world_.FindObjectsWithTag("Player"))
        if (o != b.player) others.push_back(o->transform().position());
    return Nearest<Tree>(
        b.position, kAnywhere,
        [&](Tree* t) {
            if (t->_IsCut || !t->_IsLog || !t->_CapsuleCollider || !t->_CapsuleCollider->enabled())
                return false;
            ew::Vector3 base = t->_CapsuleCollider->bounds().center;
            return std::none_of(others.begin(), others.end(),
                                [&](ew::Vector3 p) { return Horizontal(p, base) < kTakenTree; });
        },
        [](Tree* t) { return t->_CapsuleCollider->bounds().center; });
}

LootableObject* Eyes::NearestDryLog(const Body& b, float within) const {
    Fireplace* fire = Fireplace::Instance();
    return Nearest<LootableObject>(b.position, within, [&](LootableObject* l) {
        if (l->itemData.itemName != kFirewood || l->itemData.IsWet || !Loose(l)) return false;
        return !fire || Horizontal(l->transform().position(), fire->transform().position()) >= kInFire;
    });
}

LootableObject* Eyes::NearestFood(const Body& b, float within) const {
    return Nearest<LootableObject>(
        b.position, within, [](LootableObject* l) { return IsFood(l->itemData.itemName) && Loose(l); });
}

LootableObject* Eyes::LootNear(ew::Vector3 at, float radius, bool noWood) const {
    return Nearest<LootableObject>(at, radius, [&](LootableObject* l) {
        return Loose(l) && !(noWood && l->itemData.itemName == kFirewood);
    });
}

DuckAI* Eyes::NearestDuck(const Body& b, float within) const {
    return Nearest<DuckAI>(b.position, within, [](DuckAI* d) {
        if (d->gameObject()->destroying() || !d->gameObject()->activeInHierarchy()) return false;
        // The health is the master's: other peers see every duck at full health until it is gone.
        return !(d->currentHealth <= 0 && d->_serverDeathHandled);
    });
}

DuckSpawner* Eyes::NearestDuckSpawner(const Body& b, float within, double now) const {
    Fireplace* fire = Fireplace::Instance();
    int level = fire ? fire->_Level : 0;
    return Nearest<DuckSpawner>(b.position, within, [&](DuckSpawner* sp) {
        return !sp->gameObject()->destroying() && sp->_FireplaceLevel <= level && !Avoided(sp, now);
    });
}

Chest* Eyes::NearestClosedChest(const Body& b, float within) const {
    return Nearest<Chest>(b.position, within,
                          [](Chest* c) { return !c->IsOpened() && !c->gameObject()->destroying(); });
}

const Eyes::Seen& Eyes::Refresh() const {
    const auto& objects = world_.objects();
    const ew::SceneObject* last = objects.empty() ? nullptr : objects.back().get();
    if (seen_.objects != objects.size() || seen_.last != last) {
        seen_.objects = objects.size();
        seen_.last = last;
        seen_.houses.clear();
        for (OrcHouse* h : world_.FindObjectsOfType<OrcHouse>(true)) seen_.houses.emplace_back(h);
        seen_.creatures.clear();
        for (CreatureTarget* t : world_.FindObjectsOfType<CreatureTarget>(true))
            if (const ew::Component* c = AsComponent(t))
                seen_.creatures.emplace_back(const_cast<ew::Component*>(c), t);
    }
    return seen_;
}

// As Nearest<CreatureTarget> over the world, from the creatures seen (in world order, so ties go the same
// way); the ground of the orc houses does not matter here.
CreatureTarget* Eyes::NearestCreature(const Body& b, float within, std::string_view kind) const {
    CreatureTarget* best = nullptr;
    float bestDist = within;
    for (const auto& [t, at] : Creatures(b, within, kind)) {
        const float dist = Horizontal(b.position, at);
        if (dist < bestDist) {
            best = t;
            bestDist = dist;
        }
    }
    return best;
}

std::vector<std::pair<CreatureTarget*, ew::Vector3>> Eyes::Creatures(const Body& b, float within,
                                                                     std::string_view kind) const {
    std::vector<std::pair<CreatureTarget*, ew::Vector3>> out;
    for (const auto& [ref, t] : Refresh().creatures) {
        ew::Component* c = ref.get();
        if (!c || c->gameObject()->destroying() || !c->gameObject()->activeInHierarchy()) continue;
        if (!t->IsAlive() || !(kind.empty() || t->CreatureKind() == kind) || Skipped(c)) continue;
        const ew::Vector3 at = c->transform().position();
        if (Horizontal(b.position, at) < within) out.emplace_back(t, at);
    }
    return out;
}

std::vector<Eyes::OffLimits> Eyes::OffLimitsGround() const {
    std::vector<OffLimits> ground;
    Fireplace* fire = Fireplace::Instance();
    const int level = fire ? fire->_Level : 0;
    for (const ew::Ref<OrcHouse>& ref : Refresh().houses) {
        OrcHouse* h = ref.get();
        if (h && !h->gameObject()->destroying() && h->gameObject()->activeInHierarchy() &&
            h->_FireplaceLevel <= level)
            ground.push_back({h->transform().position(), h->deactivateRadius + kOffLimitsMargin});
    }
    return ground;
}

bool Eyes::OffLimitsWay(const std::vector<OffLimits>& ground, ew::Vector3 from, ew::Vector3 to) {
    for (const OffLimits& g : ground) {
        if (Horizontal(to, g.centre) < g.radius) return true;
        if (Horizontal(from, g.centre) >= g.radius && DistanceToSegment(g.centre, from, to) < g.radius)
            return true;
    }
    return false;
}

bool Eyes::OnOffLimits(ew::Vector3 at) const {
    for (const OffLimits& g : OffLimitsGround())
        if (Horizontal(at, g.centre) < g.radius) return true;
    return false;
}

ew::Vector3 Eyes::CentreOf(const ew::Component* c) {
    if (auto* collider = c->GetComponentInChildren<ew::Collider>()) return collider->bounds().center;
    return c->transform().position();
}

bool Eyes::Raining() const {
    DayNightCycle* clock = DayNightCycle::Instance();
    return clock && clock->IsRaining();
}

bool Eyes::Night() const {
    DayNightCycle* clock = DayNightCycle::Instance();
    return clock && clock->IsNight();
}

namespace {

constexpr float kSkyStep = 0.5f;  // seconds between two looks at where the clock's sun will be

// How far the sun is above the horizon at time `t` of the clock's cycle (the clock's own measure: the
// dot product of the sunlight's direction and straight down, negative by night).
float SunUp(const DayNightCycle& clock, float t) {
    return -std::cos(DayNightCycle::SunAngle(t, clock.dayLength, clock.nightLength) * ew::Mathf::Deg2Rad);
}

}  // namespace

double Eyes::SecondsToNight() const {
    DayNightCycle* clock = DayNightCycle::Instance();
    if (!clock) return std::numeric_limits<double>::infinity();
    if (clock->IsNight()) return 0;
    // Night falls once the sun is a band below the horizon.
    const float total = clock->TotalDuration();
    for (float ahead = 0; ahead <= total; ahead += kSkyStep)
        if (SunUp(*clock, std::fmod(clock->timeOfDay + ahead, total)) < -DayNightCycle::NIGHT_BAND)
            return ahead;
    return std::numeric_limits<double>::infinity();
}

double Eyes::SecondsToDay() const {
    DayNightCycle* clock = DayNightCycle::Instance();
    if (!clock || !clock->IsNight()) return 0;
    // Day breaks once the sun is a band above the horizon.
    const float total = clock->TotalDuration();
    for (float ahead = 0; ahead <= total; ahead += kSkyStep)
        if (SunUp(*clock, std::fmod(clock->timeOfDay + ahead, total)) > DayNightCycle::NIGHT_BAND)
            return ahead;
    return 0;
}

double Eyes::NightLength() const {
    DayNightCycle* clock = DayNightCycle::Instance();
    if (!clock) return 0;
    // The sun is below the horizon for this part of a cycle (the band's delays at both ends cancel).
    const float total = clock->TotalDuration();
    double dark = 0;
    for (float t = 0; t < total; t += kSkyStep)
        if (SunUp(*clock, t) < 0) dark += kSkyStep;
    return dark;
}

bool Eyes::FireBurning() const {
    Fireplace* fire = Fireplace::Instance();
    return fire && fire->IsBurning();
}

bool Eyes::BackpackFull(const Body& b) {
    return b.movement && b.movement->_PlayerCanvas && b.movement->_PlayerCanvas->_IsFullBackpack;
}

// ---- the slot row ------------------------------------------------------------------------------

int Eyes::Units(const Body& b, const std::string& id, bool dryOnly) {
    if (!b.inventory) return 0;
    int n = 0;
    for (auto& s : b.inventory->slots)
        if (s && s->item && s->item->itemName == id && (!dryOnly || !s->item->IsWet)) n += s->amount;
    return n;
}

int Eyes::DryFirewood(const Body& b) {
    return Units(b, kFirewood, true);
}

InventorySlotUI* Eyes::WidgetOf(const Body& b, const std::string& id) {
    if (!b.inventory) return nullptr;
    for (auto& ref : b.inventory->slotsUI) {
        InventorySlotUI* w = ref.get();
        if (!w || w->gameObject()->destroying() || !w->gameObject()->activeInHierarchy()) continue;
        const InventorySlotPtr& slot = w->Slot();
        if (w->_Name == id && slot && slot->item && slot->amount > 0 &&
            (id != kFirewood || !slot->item->IsWet))
            return w;
    }
    return nullptr;
}

InventorySlotUI* Eyes::FirewoodWidget(const Body& b) {
    return WidgetOf(b, kFirewood);
}

InventorySlotUI* Eyes::ReadyFoodWidget(const Body& b) {
    return FirstWidget(b, ItemKinds().ready);
}

InventorySlotUI* Eyes::RawMeatWidget(const Body& b) {
    return FirstWidget(b, ItemKinds().raw);
}

InventorySlotUI* Eyes::CureWidget(const Body& b) {
    return FirstWidget(b, ItemKinds().cures);
}

int Eyes::RawMeat(const Body& b) {
    return UnitsOf(b, ItemKinds().raw);
}

int Eyes::RoastedMeat(const Body& b) {
    return UnitsOf(b, ItemKinds().roasted);
}

// ---- items by kind -----------------------------------------------------------------------------

bool Eyes::IsReadyFood(const std::string& id) {
    return OneOf(id, ItemKinds().ready);
}

bool Eyes::IsRawMeat(const std::string& id) {
    return OneOf(id, ItemKinds().raw);
}

bool Eyes::IsCure(const std::string& id) {
    return OneOf(id, ItemKinds().cures);
}

// ---- given up ----------------------------------------------------------------------------------

void Eyes::Skip(const ew::Component* c) {
    if (int id = ViewIdOf(c)) skipped_.insert(id);
}

bool Eyes::Skipped(const ew::Component* c) const {
    int id = ViewIdOf(c);
    return id != 0 && skipped_.count(id) > 0;
}

void Eyes::Avoid(const ew::Component* c, double until) {
    avoidUntil_[ViewIdOf(c)] = until;
}

bool Eyes::Avoided(const ew::Component* c, double now) const {
    auto it = avoidUntil_.find(ViewIdOf(c));
    return it != avoidUntil_.end() && now < it->second;
}

}  // namespace sim
