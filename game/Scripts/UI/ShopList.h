#pragma once
// ShopList: what a skin slot of the menu shows. 0 is the default skin; 1 is not a skin.
enum class ShopList : int {
    none = 0,
    hooligan = 2,
    coolguy = 3,
    magician = 4,
};
