#pragma once
// Handle: the kind of item in the character's hand, for the animator and the interactor.
enum class Handle : int {
    None = 0,        // nothing in hand, or any item without a pose of its own
    Axe = 1,         // "Axe"
    Pistol = 2,      // "Revolver"
    Spear = 3,       // "Spear"
    Bow = 4,         // "Bow"
    Fleshlight = 5,  // "Old Flashlight", "Big Flashlight"
};
