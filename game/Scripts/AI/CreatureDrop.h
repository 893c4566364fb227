#pragma once
// Where a creature's drop appears. Drops are scattered in a sphere around the creature, and part of
// that sphere lies under the ground: a drop that starts inside or below the floor falls out of the world
// and is lost. Such a point is raised to just above the ground beneath it; a point above the ground,
// or one with no ground under it, is left as it is.
#include <engine/Math.h>

namespace ew {
class World;
}

ew::Vector3 DropPointAboveGround(ew::World& world, ew::Vector3 point);
