#include "RenderMath.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace ew::client {

Frustum Frustum::FromViewProjection(const Matrix4x4& m) {
    // Gribb–Hartmann: each plane is row 3 ± row i of the clip matrix.
    Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    auto add = [](Vector4 a, Vector4 b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); };
    auto sub = [](Vector4 a, Vector4 b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); };
    Frustum f;
    f.planes[0] = add(r3, r0);
    f.planes[1] = sub(r3, r0);
    f.planes[2] = add(r3, r1);
    f.planes[3] = sub(r3, r1);
    f.planes[4] = add(r3, r2);
    f.planes[5] = sub(r3, r2);
    for (auto& p : f.planes) {
        float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (len > 1e-12f) p = Vector4(p.x / len, p.y / len, p.z / len, p.w / len);
    }
    return f;
}

bool Frustum::SphereVisible(Vector3 c, float r) const {
    for (const auto& p : planes)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -r) return false;
    return true;
}

BoundingSphere LocalBounds(const Mesh& mesh) {
    Vector3 lo = mesh.boundsMin(), hi = mesh.boundsMax();
    BoundingSphere s;
    s.centre = (lo + hi) * 0.5f;
    s.radius = ((hi - lo) * 0.5f).magnitude();
    return s;
}

BoundingSphere WorldBounds(const BoundingSphere& local, Vector3 position, Quaternion rotation,
                           Vector3 scale) {
    BoundingSphere s;
    Vector3 c(local.centre.x * scale.x, local.centre.y * scale.y, local.centre.z * scale.z);
    s.centre = position + rotation * c;
    float k = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
    s.radius = local.radius * k;
    return s;
}

LocalLight ToLocalLight(const Light& light) {
    LocalLight l;
    const Transform& t = light.transform();
    l.position = t.position();
    l.direction = t.forward();
    l.color = Color(light.color.r * light.intensity, light.color.g * light.intensity,
                    light.color.b * light.intensity);
    l.range = std::max(0.01f, light.range);
    if (light.type == Light::Type::Spot) {
        float outer = std::clamp(light.spotAngle, 1.0f, 179.0f) * 0.5f;
        float inner = std::clamp(light.innerSpotAngle, 0.0f, light.spotAngle) * 0.5f;
        l.cosOuter = std::cos(outer * Mathf::Deg2Rad);
        l.cosInner = std::cos(std::min(inner, outer - 0.5f) * Mathf::Deg2Rad);
    }
    return l;
}

std::vector<LocalLight> PickLights(const std::vector<LocalLight>& all, const Frustum& f, Vector3 eye,
                                   size_t max) {
    std::vector<std::pair<float, const LocalLight*>> seen;
    for (const auto& l : all) {
        if (l.color.r + l.color.g + l.color.b <= 0) continue;
        if (!f.SphereVisible(l.position, l.range)) continue;
        float d = std::max(0.0f, Vector3::Distance(eye, l.position) - l.range);
        seen.push_back({d, &l});
    }
    std::stable_sort(seen.begin(), seen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LocalLight> out;
    for (size_t i = 0; i < seen.size() && i < max; ++i) out.push_back(*seen[i].second);
    return out;
}

bool LightReaches(const LocalLight& l, Vector3 centre, float radius) {
    Vector3 v = centre - l.position;
    float dist2 = v.sqrMagnitude();
    float reach = l.range + radius;
    if (dist2 >= reach * reach) return false;
    if (l.cosOuter <= -1) return true;  // a point light
    // The distance from the sphere's centre to the cone's surface, on the side away from its axis:
    // beyond the radius, the sphere lies wholly outside the cone.
    float along = Vector3::Dot(v, l.direction);
    float across = std::sqrt(std::max(0.0f, dist2 - along * along));
    float sinOuter = std::sqrt(std::max(0.0f, 1 - l.cosOuter * l.cosOuter));
    if (l.cosOuter >= 0 && along < -radius) return false;  // behind a cone narrower than a half space
    return l.cosOuter * across - along * sinOuter <= radius;
}

float RangeFalloff(float d, float range) {
    if (range <= 0) return 0;
    float x = std::clamp(d / range, 0.0f, 1.0f);
    float k = 1 - x * x;
    return k * k;
}

}  // namespace ew::client
