#pragma once
// Bounds: an axis-aligned box in world space, as reported by Collider::bounds() and used by the
// navigation builder. Stored as centre and half extents.
#include <algorithm>

#include "engine/Math.h"

namespace ew {

struct Bounds {
    Vector3 center = Vector3::zero();
    Vector3 extents = Vector3::zero();  // half the size along each axis

    constexpr Bounds() = default;
    // From centre and full size.
    constexpr Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(Vector3 mn, Vector3 mx) {
        Bounds b;
        b.SetMinMax(mn, mx);
        return b;
    }

    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    void SetMinMax(Vector3 mn, Vector3 mx) {
        center = (mn + mx) * 0.5f;
        extents = (mx - mn) * 0.5f;
    }
    // Grows the box to contain the point (or the other box).
    void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    void Encapsulate(const Bounds& b) {
        SetMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max()));
    }
    void Expand(float amount) { extents += Vector3::one() * (amount * 0.5f); }

    bool Contains(Vector3 p) const {
        Vector3 a = min(), b = max();
        return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    }
    bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
    // The point of the box nearest to p (p itself when inside).
    Vector3 ClosestPoint(Vector3 p) const {
        Vector3 a = min(), b = max();
        return {std::clamp(p.x, a.x, b.x), std::clamp(p.y, a.y, b.y), std::clamp(p.z, a.z, b.z)};
    }
    float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
    constexpr bool operator==(const Bounds&) const = default;
};

}  // namespace ew
