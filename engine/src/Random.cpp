/*
 * Seedable pseudo-random numbers and shapes built on them. InitState expands a seed into the
 * generator state, Next advances it, and the other functions draw from Next, so equal seeds and
 * equal call sequences give equal results.
 */
#include "engine/Random.h"

#include <cmath>

namespace ew {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) {
    // k must lie between 1 and 63, since shifting by 64 is undefined.
    return (x << k) | (x >> (64 - k));
}
}  // namespace

void Random::InitState(uint64_t seed) {
    seed_ = seed;
    uint64_t x = seed;
    for (auto& s : s_) s = SplitMix(x);
}

// xoshiro256**
uint64_t Random::Next() {
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

uint32_t Random::NextUInt() {
    return static_cast<uint32_t>(Next() >> 32);
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The span is computed in 64 bits because INT_MIN to INT_MAX would overflow an int. Range(2,
    // 5) has span 3 and yields 2, 3 or 4.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<int64_t>(Next() % span));
}

float Random::value() {
    // Both 0 and 1 can come out.
    return static_cast<float>(static_cast<double>(NextUInt()) / 4294967295.0);
}

float Random::Range(float min, float max) {
    return min + (max - min) * value();
}

Vector3 Random::insideUnitSphere() {
    while (true) {
        Vector3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        // Rejecting points outside keeps the distribution uniform; about 52% pass, so the number
        // of draws varies.
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}

Vector2 Random::insideUnitCircle() {
    while (true) {
        Vector2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}

Vector3 Random::onUnitSphere() {
    while (true) {
        Vector3 v = insideUnitSphere();
        float m = v.magnitude();
        // A tiny length would make the division inaccurate.
        if (m > 1e-4f) return v / m;
    }
}

}  // namespace ew
