// Every item of the game's table has a picture in the client, so no slot shows a blank tile.
#include <gtest/gtest.h>

#include <string>

#include "Icons.h"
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
