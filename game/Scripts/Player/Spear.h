#pragma once
// Spear: marks the spear object. It has no data and no behaviour of its own; a spear swing is resolved
// by the player's PlayerInteractor (20 damage).
#include <engine/Component.h>

class Spear : public ew::Component {};
