#pragma once
// The random numbers of the creatures' behaviour (patrol points, drops, where the moose shows up, the
// pitch of a cry): a stream of their own per world, seeded from the world's seed, so that creatures
// coming and going leave the world's other draws (the rain, loot, trees) as they would be without them.
#include <engine/Random.h>
#include <engine/World.h>

struct CreatureRandomStream {
    explicit CreatureRandomStream(ew::World& world) : random(world.random.seed() ^ 0xC3EA7E5u) {}
    ew::Random random;
};

inline ew::Random& CreatureRandom(ew::World& world) {
    return world.Service<CreatureRandomStream>().random;
}
