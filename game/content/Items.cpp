/*
 * Keeps one constant table of item ids and answers questions about them by building new records
 * from its rows. Item, ItemUse and RoastsTo share one lookup, which gives null for an unknown id,
 * and each turns that null into a default or empty result instead of failing. Icon names are
 * computed from the id and need no row. ItemIds lists the table in order, so a new row also
 * reaches the loops in AddInventoryParts that fill the inventory's template and use lists.
 */
#include "content/Items.h"

#include <algorithm>
#include <cctype>

namespace content {

namespace {

// Table rows fill these fields by position, so reordering them breaks the rows. A row may stop
// after maxStack: "Fur" then gets hunger 0, heal 0, no report and a null roastsTo.
struct ItemRow {
    const char* id;
    ItemType type;
    int maxStack;
    float hunger = 0;  // hunger restored by eating one unit
    int heal = 0;      // health restored by one unit; negative: lost (raw meat hurts)
    ItemUseReport report = ItemUseReport::None;  // the analytics event eating it sends
    const char* roastsTo = nullptr;              // what the burning campfire turns it into
};

// clang-format off
const ItemRow kItems[] = {
    // id               kind                  stack hunger heal  eating reports            roasts to
    {"Axe",            ItemType::Weapon,       1},
    {"Firewood",       ItemType::Resource,    10},
    {"Scrap",          ItemType::Resource,    10},
    {"MeatRaw",        ItemType::Food,         5, 200,  -10, ItemUseReport::None,       "MeatFried"},
    {"SteakRaw",       ItemType::Food,         5, 300,  -10, ItemUseReport::None,       "SteakFried"},
    {"MeatFried",      ItemType::Food,         5, 200,    0, ItemUseReport::FriedMeat,  nullptr},
    {"SteakFried",     ItemType::Food,         5, 300,    0, ItemUseReport::FriedMeat,  nullptr},
    {"Berry",          ItemType::Food,         5, 100,    0, ItemUseReport::Berry,      nullptr},
    {"Carrot",         ItemType::Food,         5, 100,    0, ItemUseReport::None,       nullptr},
    {"Fur",            ItemType::Exchange,     5},
    {"Foot",           ItemType::Exchange,     5},
    {"Bandage",        ItemType::Heath,        5,   0,   25, ItemUseReport::None,       nullptr},
    {"HeathKit",       ItemType::Heath,        5,   0,  100, ItemUseReport::None,       nullptr},
    {"Ammo",           ItemType::None,        10},
    {"Revolver",       ItemType::Weapon,       1},
    {"Spear",          ItemType::Weapon,       1},
    {"Bow",            ItemType::Weapon,       1},
    {"Old Flashlight", ItemType::Light,        1},
    {"Big Flashlight", ItemType::Light,        1},
    {"TreeSprout",     ItemType::Seedling,     5},
    {"FarmPlot",       ItemType::Seedling,     1},
    {"Map",            ItemType::Interactive,  1},
    {"Woodpile",       ItemType::Interactive,  1},
    {"Bed",            ItemType::Interactive,  1},
    {"Trap",           ItemType::Interactive,  1},
    {"BerrySeeds",     ItemType::Seed,         1},
    {"FlowerSeeds",    ItemType::Seed,         1},
    {"Key_1",          ItemType::Resource,     1},
    {"Key_2",          ItemType::Resource,     1},
    {"Key_3",          ItemType::Resource,     1},
    {"Key_4",          ItemType::Resource,     1},
};
// clang-format on

// Starting battery of the flashlights, in seconds of light.
constexpr int kOldFlashlightBattery = 60;
constexpr int kBigFlashlightBattery = 180;
// A revolver found in the world comes loaded.
constexpr int kRevolverRounds = 12;

// Scans linearly for an exact, case-sensitive match; with duplicate ids the first row would win.
// The pointer refers to the static table, so callers don't free it.
const ItemRow* Row(const std::string& id) {
    auto row =
        std::find_if(std::begin(kItems), std::end(kItems), [&](const ItemRow& r) { return id == r.id; });
    return row == std::end(kItems) ? nullptr : row;
}

}  // namespace

std::string ItemIcon(const std::string& id) {
    std::string icon = "icon_";
    // "Old Flashlight" becomes "icon_old_flashlight". The cast to unsigned char matters because
    // std::tolower is undefined for negative char values.
    for (char c : id) icon += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return icon;
}

ItemData Item(const std::string& id) {
    ItemData data;
    data.itemName = id;
    data.icon = ItemIcon(id);
    const ItemRow* row = Row(id);
    // Name and icon are already set here, so an unknown id still carries both.
    if (!row) return data;
    data.itemType = row->type;
    data.maxStack = row->maxStack;
    data.isDefault = id == "Axe";
    // The ammo field holds seconds of light for flashlights but rounds for the revolver. These ids
    // must match the table's spelling, spaces included.
    if (id == "Old Flashlight") data.ammo = kOldFlashlightBattery;
    if (id == "Big Flashlight") data.ammo = kBigFlashlightBattery;
    if (id == "Revolver") data.ammo = kRevolverRounds;
    return data;
}

ItemUseData ItemUse(const std::string& id) {
    ItemUseData use;
    use.itemName = id;
    if (const ItemRow* row = Row(id)) {
        use.hunger = row->hunger;
        use.heal = row->heal;
        use.report = row->report;
    }
    return use;
}

std::string RoastsTo(const std::string& id) {
    const ItemRow* row = Row(id);
    // The null check on roastsTo is needed because building a std::string from a null pointer is
    // undefined. "MeatRaw" gives "MeatFried", while "MeatFried" gives an empty string.
    return row && row->roastsTo ? row->roastsTo : std::string();
}

const std::vector<std::string>& ItemIds() {
    // Built once, on the first call; the returned reference stays valid for later callers.
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> v;
        for (const ItemRow& r : kItems) v.emplace_back(r.id);
        return v;
    }();
    return ids;
}

}  // namespace content
