#pragma once
// Seedable random numbers of a world. The sequence for a seed is the same on every platform (the
// generator and the mapping to ranges are our own, not the standard library's distributions).
#include <cstdint>

#include "engine/Math.h"

namespace ew {

class Random {
  public:
    explicit Random(uint64_t seed = 0x9E3779B97F4A7C15ull) { InitState(seed); }

    void InitState(uint64_t seed);
    uint64_t seed() const { return seed_; }

    // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // Float in [min, max], both ends inclusive.
    float Range(float min, float max);
    // Float in [0, 1], inclusive.
    float value();
    Vector3 insideUnitSphere();
    Vector2 insideUnitCircle();
    Vector3 onUnitSphere();
    uint32_t NextUInt();

  private:
    uint64_t Next();
    uint64_t seed_ = 0;
    uint64_t s_[4] = {};
};

}  // namespace ew
