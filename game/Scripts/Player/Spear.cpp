#include "Player/Spear.h"

// The spear carries no behaviour: its hits are resolved by the PlayerInteractor of the player holding it.
