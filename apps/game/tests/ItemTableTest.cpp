// The item table against the rest of the game: every item has a picture in the client (so no slot shows
// a blank tile), a world object whose loot carries the table's record, and one description of what it
// does when eaten or applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/World.h>

#include "Enviroment/Ghost.h"
#include "Enviroment/LootableObject.h"
#include "Icons.h"
#include "Player/Inventory.h"
#include "content/Content.h"
#include "content/Items.h"

using ew::client::HasIcon;

TEST(ItemIcons, EveryItemIdAndEveryRewardHasAPicture) {
    ASSERT_FALSE(content::ItemIds().empty());
    for (const std::string& id : content::ItemIds()) EXPECT_TRUE(HasIcon(content::ItemIcon(id))) << id;
    // The axe's upgrade variants, and the trader's rewards that are not in the table.
    for (const char* sprite : {"icon_axe_good", "icon_axe_unique"}) EXPECT_TRUE(HasIcon(sprite)) << sprite;
    for (const char* id : {"Good Axe", "Unique Axe", "Armor", "Large Backpack"})
        EXPECT_TRUE(HasIcon(content::ItemIcon(id))) << id;
    // An id the table does not know keeps the plain tile.
    EXPECT_FALSE(HasIcon(content::ItemIcon("Unknown Thing")));
}

// Every item of the table, in one pass: its picture in the client, its world object (a template named
// by the id), the record a loot object of it carries (the table's, so a picked-up item is the same
// item), what the fire roasts it into, and what eating or applying it does, as the player's inventory
// is handed it.
// Items of the table whose world object is not built yet (the farm plot, the bed and the trap are on
// their way); each must have none, so the list cannot outlive them.
const char* const kNotBuiltYet[] = {""};  // every item has its world object now

TEST(ItemTable, EveryItemHasItsPictureItsWorldObjectAndOneRecord) {
    ew::Logger::SetConsole(false);
    ew::World w;
    content::RegisterContent(w);
    ew::World::Scope scope(w);
    std::set<std::string> ids(content::ItemIds().begin(), content::ItemIds().end());
    EXPECT_EQ(ids.size(), content::ItemIds().size()) << "an id stands twice in the table";
    std::vector<ItemUseData> handed;
    if (ew::SceneObject* player = w.Instantiate("Player"))
        if (auto* inv = player->GetComponent<Inventory>()) handed = inv->itemUseDatas;
    EXPECT_EQ(handed.size(), ids.size()) << "the player's inventory is handed a use row per item";
    for (const std::string& id : content::ItemIds()) {
        SCOPED_TRACE(id);
        const ItemData record = content::Item(id);
        const ItemUseData use = content::ItemUse(id);
        EXPECT_TRUE(ew::client::HasIcon(record.icon));
        // Food feeds, cures heal; nothing else does either.
        EXPECT_EQ(use.hunger > 0, record.itemType == ItemType::Food);
        if (record.itemType == ItemType::Heath) {
            EXPECT_GT(use.heal, 0);
        } else if (record.itemType != ItemType::Food) {
            EXPECT_EQ(use.heal, 0);
        }
        auto row = std::find_if(handed.begin(), handed.end(),
                                [&](const ItemUseData& u) { return u.itemName == id; });
        if (row != handed.end()) {
            EXPECT_EQ(row->hunger, use.hunger);
            EXPECT_EQ(row->heal, use.heal);
        } else {
            ADD_FAILURE() << "no use row in the player's inventory";
        }
        // Its world object: a seed pack has none (a click opens it; it cannot be dragged out), a placed
        // item is the object it builds, everything else lies in the world as loot.
        if (record.itemType == ItemType::Seed) {
            EXPECT_FALSE(w.HasTemplate(id)) << "a seed pack with a world object: the rule above is stale";
            continue;
        }
        const bool notBuilt = std::count(std::begin(kNotBuiltYet), std::end(kNotBuiltYet), id) > 0;
        if (notBuilt || !w.HasTemplate(id)) {
            EXPECT_TRUE(notBuilt) << "no template of its world object";
            EXPECT_FALSE(w.HasTemplate(id)) << "has a world object now: take it off kNotBuiltYet";
            continue;
        }
        ew::SceneObject* o = w.Instantiate(id);
        if (!o) {
            ADD_FAILURE() << "its template builds nothing";
            continue;
        }
        auto* loot = o->GetComponentInChildren<LootableObject>(true);
        if (record.itemType == ItemType::Interactive || (!loot && o->GetComponent<Ghost>())) {
            EXPECT_EQ(loot, nullptr) << "a placed item that lies about as loot";
        } else if (loot) {
            EXPECT_EQ(loot->itemData.itemName, id);
            EXPECT_EQ(loot->itemData.itemType, record.itemType);
            EXPECT_EQ(loot->itemData.maxStack, record.maxStack);
            EXPECT_EQ(loot->itemData.icon, record.icon);
            EXPECT_EQ(loot->itemData.isDefault, record.isDefault);
            EXPECT_EQ(loot->itemData.ammo, record.ammo);
            EXPECT_EQ(loot->_RoastItemData ? loot->_RoastItemData->itemName : std::string(),
                      content::RoastsTo(id));
        } else {
            ADD_FAILURE() << "its template carries no loot object";
        }
        w.Destroy(o);
    }
    // What the fire roasts into is an item too.
    for (const std::string& id : content::ItemIds()) {
        const std::string roast = content::RoastsTo(id);
        if (!roast.empty()) {
            EXPECT_TRUE(ids.count(roast)) << roast;
        }
    }
}
