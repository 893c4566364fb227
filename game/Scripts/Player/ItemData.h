#pragma once
// The item model: what a stack in the inventory holds, what a loot object carries in the world, and the
// table that links an item id to the template of its world object.
//
// Item ids ("Axe", "Firewood", "MeatRaw", …) compare as exact, case-sensitive strings. The default world's
// records (kind, stack limit, icon, hunger and heal per id) are listed in content/Items.cpp.
#include <cstdint>
#include <memory>
#include <string>

// What a click on a slot does with the item (the inventory acts by kind).
enum class ItemType : int32_t {
    Weapon = 0,       // tool in hand: click equips or holsters it
    Resource = 1,     // material: no click action; can be dragged into the world
    Food = 2,         // click eats one
    Seedling = 3,     // dragging it into the world plants or builds it
    Interactive = 4,  // click starts placing the object in front of the player; cannot be dragged
    Exchange = 5,     // trader goods: no click action; can be dragged into the world
    Seed = 6,         // click opens a seed pack; cannot be dragged
    None = 7,         // no action, except "Ammo" (reload)
    Heath = 8,        // click applies one (heals)
    Light = 9,        // flashlight: click equips or holsters it
};

// One stack's item record. A stack, its slot widget and the inventory share the record by reference
// (ItemDataPtr); a loot object in the world holds its own copy by value.
struct ItemData {
    std::string itemName;  // the item id
    ItemType itemType = ItemType::None;
    bool isDefault = false;   // cannot be dragged out of the inventory (forced for "Axe")
    bool IsSelected = false;  // the equipped stack; rewritten by every highlight refresh
    int ammo = 0;             // revolver rounds, or flashlight battery in seconds; 0 otherwise
    std::string icon;         // sprite name for the slot widget
    int maxStack = 10;        // a stack takes more units only while its amount is below this
    bool IsWet = false;       // got wet in the rain; wet and dry units never share a stack
};
using ItemDataPtr = std::shared_ptr<ItemData>;

// One entry of the inventory's template table: the networked world object of an item (what is dropped,
// planted and held in hand), by template name.
struct ItemTemplateData {
    std::string itemName;
    std::string itemTemplate;  // template name; empty means none
};

// The analytics event eating an item sends.
enum class ItemUseReport : int32_t { None, Berry, FriedMeat };

// One entry of the inventory's use table: what eating or applying one unit of an item does to the player.
// The inventory looks the id up here rather than in the stack's record, so an item acts alike however
// its record was made (picked up, loaded from a save, traded, crafted).
struct ItemUseData {
    std::string itemName;
    float hunger = 0;  // hunger restored by eating one unit
    int heal = 0;      // health restored by one unit; negative: health lost (raw meat eaten raw)
    ItemUseReport report = ItemUseReport::None;
};

// A stack of the inventory: the record and the number of units.
struct InventorySlot {
    ItemDataPtr item;
    int amount = 0;
    bool IsFull() const { return item && amount >= item->maxStack; }
};
using InventorySlotPtr = std::shared_ptr<InventorySlot>;
