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
    // Unit normals turn the plane equation into a distance in world units, which SphereVisible
    // needs to compare with a radius. A plane with almost no normal is left as it is.
    for (auto& p : f.planes) {
        float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (len > 1e-12f) p = Vector4(p.x / len, p.y / len, p.z / len, p.w / len);
    }
    return f;
}

// Errs towards visible: a sphere near a frustum corner can pass the six plane tests while lying
// just outside.
bool Frustum::SphereVisible(Vector3 c, float r) const {
    for (const auto& p : planes)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -r) return false;
    return true;
}

BoundingSphere LocalBounds(const Mesh& mesh) {
    Vector3 lo = mesh.boundsMin(), hi = mesh.boundsMax();
    BoundingSphere s;
    s.centre = (lo + hi) * 0.5f;
    // Half the diagonal of the box, so its corners lie on the sphere: a 2 × 2 × 2 cube gives about
    // 1.73.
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

bool RingBand(const Vector3 corners[4], float ringWidth, const Matrix4x4& viewProj, float viewportWidth,
              float viewportHeight, std::vector<RingPoint>& triangles) {
    triangles.clear();
    constexpr int kSegments = 64;
    // Pixels beyond each edge of the ring. The shader's soft edge is half its fwidth wide, at most
    // 0.71 / s pixels for s the fewest pixels a unit of the quad's -1..1 square spans on the screen in
    // any direction; two are kept, for the change of s along a segment and across the band.
    constexpr float kPixels = 2.0f;
    const Vector3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const Vector3 ex = (corners[1] - corners[0] + corners[2] - corners[3]) * 0.25f;
    const Vector3 ey = (corners[3] - corners[0] + corners[2] - corners[1]) * 0.25f;
    const Vector4 cx = viewProj * Vector4(ex.x, ex.y, ex.z, 0), cy = viewProj * Vector4(ey.x, ey.y, ey.z, 0);
    const float inner = 1 - ringWidth;
    // The margin (in the quad's units) a point of the ring needs, or -1 behind the camera.
    auto margin = [&](float x, float y) {
        Vector3 p = centre + ex * x + ey * y;
        Vector4 c = viewProj * Vector4(p.x, p.y, p.z, 1);
        if (c.w <= 1e-3f) return -1.0f;
        // The screen's pixels per unit of the quad along its two axes (the projection's derivatives).
        float k = 1 / (c.w * c.w);
        float jxx = 0.5f * viewportWidth * (cx.x * c.w - c.x * cx.w) * k;
        float jyx = 0.5f * viewportHeight * (cx.y * c.w - c.y * cx.w) * k;
        float jxy = 0.5f * viewportWidth * (cy.x * c.w - c.x * cy.w) * k;
        float jyy = 0.5f * viewportHeight * (cy.y * c.w - c.y * cy.w) * k;
        // The smaller singular value of that 2 × 2 map.
        float a = jxx * jxx + jyx * jyx, b = jxx * jxy + jyx * jyy, d = jxy * jxy + jyy * jyy;
        float h = 0.5f * (a - d);
        float s2 = 0.5f * (a + d) - std::sqrt(h * h + b * b);
        if (!(s2 > 1e-12f)) return 1e9f;
        return kPixels / std::sqrt(s2);
    };
    float out[kSegments], in[kSegments], cosA[kSegments], sinA[kSegments];
    float widest = -1;
    for (int i = 0; i < kSegments; ++i) {
        float a = 2 * Mathf::PI * static_cast<float>(i) / kSegments;
        cosA[i] = std::cos(a), sinA[i] = std::sin(a);
        out[i] = margin(cosA[i], sinA[i]);
        in[i] = margin(cosA[i] * inner, sinA[i] * inner);
        widest = std::max({widest, out[i], in[i]});
    }
    if (widest < 0) return true;  // all of the ring behind the camera: nothing of it shows
    if (widest > 0.5f) return false;
    // Behind the camera a point takes the widest margin (the part of the band that shows, near the
    // camera, needs less); each point also the widest of its neighbours', for the segments between.
    float outM[kSegments], inM[kSegments];
    for (int i = 0; i < kSegments; ++i) {
        int p = (i + kSegments - 1) % kSegments, n = (i + 1) % kSegments;
        auto at = [&](const float* m, int j) { return m[j] < 0 ? widest : m[j]; };
        outM[i] = std::max({at(out, p), at(out, i), at(out, n)});
        inM[i] = std::max({at(in, p), at(in, i), at(in, n)});
    }
    // The outer points stand off the circle so that the chords between them stay outside it; the inner
    // chords lie inside their circle as they are.
    const float chord = 1 / std::cos(Mathf::PI / kSegments);
    auto point = [&](int i, float r) {
        float x = cosA[i] * r, y = sinA[i] * r;
        return RingPoint{centre + ex * x + ey * y, Vector2(x, y)};
    };
    triangles.reserve(kSegments * 6);
    for (int i = 0; i < kSegments; ++i) {
        int n = (i + 1) % kSegments;
        RingPoint o0 = point(i, (1 + outM[i]) * chord), o1 = point(n, (1 + outM[n]) * chord);
        RingPoint i0 = point(i, std::max(0.0f, inner - inM[i])),
                  i1 = point(n, std::max(0.0f, inner - inM[n]));
        triangles.insert(triangles.end(), {o0, o1, i1, o0, i1, i0});
    }
    return true;
}

float RangeFalloff(float d, float range) {
    if (range <= 0) return 0;
    float x = std::clamp(d / range, 0.0f, 1.0f);
    float k = 1 - x * x;
    return k * k;
}

}  // namespace ew::client
