#pragma once
// CraftData: one workbench recipe as its slot holds it: the crafted item's name (also the recipe's key in
// the save and its title on the panel), its icon and description, and the recipe's remaining stock. The
// cost in blocks lives on the slot (CraftSlotUI), the stock here.
#include <string>

#include "Managers/LanguageSetup.h"
#include "Player/ItemData.h"

struct CraftData {
    std::string _Name;                // item id of the crafted item
    ItemType _Type = ItemType::None;  // not read by the crafting logic
    LanguageSetup _Description;       // the description in each language (its text element is unused)
    std::string _Icon;                // sprite of the recipe and of the crafted item
    bool _IsSoldOut = false;          // the recipe can no longer be crafted
    int _SpawnCount = 0;              // how many more times the recipe can be crafted
    int _MaxStack = 1;                // stack size given to the crafted item
};
