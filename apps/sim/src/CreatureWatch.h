#pragma once
// The report's `creatures` section of a peer: what this peer's world holds and saw of its creatures.
//
//   {"byKind": {"Wolf": {"alive", "spawned", "died"}, "Moose": {...}, "Duck": {...}},
//    "live": [{"kind", "viewId", "owner", "state", "health", "position"}],
//    "damageToPlayers": {"Wolf": 40, "Moose": 30}, "fuelDrained": {"Orc": 35}}
//
// Read from the world's CreatureCensus (spawned, died, damage) and from every creature that implements
// CreatureTarget (alive, live), so a new kind appears without a change here. Wolf, Moose, Duck and Orc
// are always listed; other kinds once they were counted; damage always names Wolf, Moose, Orc and
// Arrow; "fuelDrained" (what raiders took from the campfire) always names Orc. "waves" lists the raid waves
// started here: [{"index", "green", "red", "at"}]. "health" is null for a creature without health (the
// moose).
#include <engine/Json.h>

namespace ew {
class World;
}

namespace sim {

ew::Json CreaturesReport(ew::World& world);

}  // namespace sim
