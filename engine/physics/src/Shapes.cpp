// Collider geometry that needs no physics engine: bounds, closest points, triangles for the navigation
// builder, mesh and height-field data; and the small Rigidbody request methods.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Physics.h"

namespace ew {

namespace {

Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
float MaxComp(Vector3 v) {
    return std::max(v.x, std::max(v.y, v.z));
}
// Anything other than 0 or 1 counts as z, so callers bring the index into 0 to 2 first, by
// clamping it or taking it modulo 3.
float Axis(Vector3 v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}
Vector3 UnitAxis(int a) {
    return a == 0 ? Vector3::right() : (a == 1 ? Vector3::up() : Vector3::forward());
}

// Local point (before scale) to world.
Vector3 ToWorld(const Transform& t, Vector3 local) {
    return t.position() + t.rotation() * Vector3::Scale(t.lossyScale(), local);
}

// Turns a local box into a world axis-aligned box by transforming all eight corners, because after
// a rotation any of them can be the extreme one. The result encloses the rotated box and is
// usually larger: a cube from -1 to 1 turned 45 degrees about y reaches about 1.414 along x and z.
Bounds TransformBounds(const Transform& t, const Bounds& local) {
    Vector3 mn = local.min(), mx = local.max();
    Vector3 p = t.position();
    Quaternion q = t.rotation();
    Vector3 s = t.lossyScale();
    Bounds out;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
        // The low three bits of i pick min or max for each axis: i = 5 takes the maximum x, the
        // minimum y and the maximum z.
        Vector3 c{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
        Vector3 w = p + q * Vector3::Scale(s, c);
        // The first corner starts the box with zero size. Growing a default box instead would pull
        // in whatever that box already covers.
        if (first)
            out = Bounds(w, Vector3::zero()), first = false;
        else
            out.Encapsulate(w);
    }
    return out;
}

// Adds triangle (a, b, c) so that its face normal (cross(b - a, c - a)) points along `outward`.
void AddTri(std::vector<Vector3>& v, std::vector<int>& idx, Vector3 a, Vector3 b, Vector3 c,
            Vector3 outward) {
    // Only the sign of the dot product matters, so the normal is left unnormalised. A triangle
    // without area gives 0 and keeps the order a, b, c.
    Vector3 n = Vector3::Cross(b - a, c - a);
    // Each triangle gets three vertices of its own, so base must be read before the pushes, and
    // the arrays may already hold other colliders' triangles.
    int base = static_cast<int>(v.size());
    v.push_back(a);
    if (Vector3::Dot(n, outward) >= 0) {
        v.push_back(b);
        v.push_back(c);
    } else {
        v.push_back(c);
        v.push_back(b);
    }
    idx.push_back(base);
    idx.push_back(base + 1);
    idx.push_back(base + 2);
}

Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    Vector3 ab = b - a;
    float len2 = ab.sqrMagnitude();
    // Both ends coincide for spheres and for capsules too short to have a cylinder; returning a
    // avoids a division by zero.
    if (len2 < 1e-12f) return a;
    // The clamp keeps the result between the ends: for a = (0,0,0), b = (4,0,0) and p = (6,1,0)
    // the ratio is 24 / 16 = 1.5, which becomes 1 and yields b.
    float t = Mathf::Clamp01(Vector3::Dot(p - a, ab) / len2);
    return a + ab * t;
}

// Coarse sphere/capsule surface: latitude rings around `axis`; the upper hemisphere is shifted by +half
// along the axis and the lower one by -half, which leaves a cylinder between them for capsules.
void AppendRoundShape(std::vector<Vector3>& v, std::vector<int>& idx, Vector3 c, Quaternion q, int axisIndex,
                      float r, float half) {
    // An even ring count puts one ring exactly on the equator, at k = rings / 2, where the two
    // hemispheres are split.
    const int seg = 12, rings = 6;  // rings per full sphere, even
    Vector3 axis = q * UnitAxis(axisIndex);
    // Taking the next two axes in cyclic order gives a pair perpendicular to the main axis,
    // whichever index is passed.
    Vector3 u = q * UnitAxis((axisIndex + 1) % 3);
    Vector3 w = q * UnitAxis((axisIndex + 2) % 3);
    struct Level {
        float phi, offset;
    };
    std::vector<Level> levels;
    // The equator ring enters twice, once shifted by +half and once by -half. With 6 rings that
    // makes 4 + 4 = 8 levels and 7 bands, and the middle band is the capsule's cylinder.
    for (int k = 0; k <= rings / 2; ++k) levels.push_back({Mathf::PI * k / rings, half});
    for (int k = rings / 2; k <= rings; ++k) levels.push_back({Mathf::PI * k / rings, -half});
    auto point = [&](const Level& l, int s) {
        float th = 2 * Mathf::PI * s / seg;
        // At phi = 0 the sine is 0, so every s gives the tip at c + axis * (half + r). The
        // vertices lie on the true surface, which puts the flat faces between them slightly inside
        // it.
        return c + axis * (l.offset + r * std::cos(l.phi)) +
               (u * std::cos(th) + w * std::sin(th)) * (r * std::sin(l.phi));
    };
    Vector3 top = c + axis * half, bottom = c - axis * half;
    for (size_t i = 0; i + 1 < levels.size(); ++i)
        for (int s = 0; s < seg; ++s) {
            // The modulo makes the last segment reuse the angle of segment 0, so the ring closes
            // on exactly the same points.
            Vector3 a = point(levels[i], s), b = point(levels[i], (s + 1) % seg);
            Vector3 cc = point(levels[i + 1], (s + 1) % seg), d = point(levels[i + 1], s);
            Vector3 mid = (a + b + cc + d) * 0.25f;
            // The direction from the core segment to the middle of the quad points outward on the
            // caps and the cylinder alike; AddTri uses it to choose the winding.
            Vector3 out = mid - ClosestOnSegment(top, bottom, mid);
            // At a pole, one edge of the quad shrinks to a point. These two tests drop the
            // triangle that would have no area, leaving one per segment there.
            if ((a - b).sqrMagnitude() > 1e-12f) AddTri(v, idx, a, b, cc, out);
            if ((cc - d).sqrMagnitude() > 1e-12f) AddTri(v, idx, a, cc, d, out);
        }
}

}  // namespace

// --- Collider --------------------------------------------------------------------------------------

int Collider::layer() const {
    // A collider without a game object counts as being on layer 0.
    return gameObject() ? gameObject()->layer : 0;
}

Vector3 Collider::worldCenter() const {
    return ToWorld(transform(), center);
}

// Spheres and capsules are measured from their world radius, which gives a tight box whatever the
// rotation. Other shapes go through the eight corners of their local box, which can be looser.
Bounds Collider::bounds() const {
    switch (shape()) {
        case ColliderShape::Sphere: {
            auto* s = static_cast<const SphereCollider*>(this);
            // Bounds takes a full size here, hence twice the radius.
            return Bounds(worldCenter(), Vector3::one() * (2 * s->worldRadius()));
        }
        case ColliderShape::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(this);
            Vector3 a, b;
            cap->WorldSegment(a, b);
            float r = cap->worldRadius();
            Bounds out = Bounds::FromMinMax(Vector3::Min(a, b), Vector3::Max(a, b));
            // The box around the two segment ends has no thickness yet. Extents are half sizes, so
            // adding r moves each face outward by r.
            out.extents += Vector3::one() * r;
            return out;
        }
        default:
            return TransformBounds(transform(), LocalBounds());
    }
}

// Returns p itself when it lies inside a box, sphere or capsule (up to rounding for the box).
// Shapes without a case of their own use their world box, so the answer there can lie off the real
// surface.
Vector3 Collider::ClosestPoint(Vector3 p) const {
    if (!p.IsFinite()) return p;
    switch (shape()) {
        case ColliderShape::Box: {
            auto* b = static_cast<const BoxCollider*>(this);
            Vector3 h = b->worldHalfExtents();
            Quaternion q = transform().rotation();
            Vector3 c = worldCenter();
            // Only the rotation is undone, not the scale, because the half extents are already in
            // world units.
            Vector3 l = Quaternion::Inverse(q) * (p - c);
            l = {Mathf::Clamp(l.x, -h.x, h.x), Mathf::Clamp(l.y, -h.y, h.y), Mathf::Clamp(l.z, -h.z, h.z)};
            return c + q * l;
        }
        case ColliderShape::Sphere: {
            auto* s = static_cast<const SphereCollider*>(this);
            Vector3 c = worldCenter();
            Vector3 d = p - c;
            float r = s->worldRadius();
            float m = d.magnitude();
            // The inside test also covers p at the centre, where m is 0 and the division would
            // fail. With r = 2 and p 5 units from the centre, d is scaled by 0.4 and the result is
            // 2 units away.
            return m <= r ? p : c + d * (r / m);
        }
        case ColliderShape::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(this);
            Vector3 a, b;
            cap->WorldSegment(a, b);
            Vector3 s = ClosestOnSegment(a, b, p);
            Vector3 d = p - s;
            float r = cap->worldRadius();
            float m = d.magnitude();
            return m <= r ? p : s + d * (r / m);
        }
        default:
            return bounds().ClosestPoint(p);
    }
}

// --- Box -------------------------------------------------------------------------------------------

Vector3 BoxCollider::worldHalfExtents() const {
    // Absolute values keep the half extents non-negative under mirrored scales, as the clamp in
    // ClosestPoint needs: size (2,2,2) with scale (-3,1,1) gives (3,1,1).
    return Vector3::Scale(Abs(transform().lossyScale()), Abs(size)) * 0.5f;
}

void BoxCollider::AppendTriangles(std::vector<Vector3>& v, std::vector<int>& idx) const {
    Vector3 c = worldCenter();
    Quaternion q = transform().rotation();
    Vector3 h = worldHalfExtents();
    auto corner = [&](int sx, int sy, int sz) { return c + q * Vector3{sx * h.x, sy * h.y, sz * h.z}; };
    // Each pass builds one face: a is the axis it is perpendicular to, sgn the side, and b and d
    // the two axes that span it. Six faces of two triangles add 36 vertices.
    for (int a = 0; a < 3; ++a)
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            int b = (a + 1) % 3, d = (a + 2) % 3;
            int s[3];
            auto at = [&](int sb, int sd) {
                s[a] = sgn;
                s[b] = sb;
                s[d] = sd;
                return corner(s[0], s[1], s[2]);
            };
            Vector3 out = q * (UnitAxis(a) * static_cast<float>(sgn));
            // The four corners go round the face in order, so both triangles share the diagonal p0
            // to p2. Their direction may come out either way, and AddTri corrects it from out.
            Vector3 p0 = at(-1, -1), p1 = at(1, -1), p2 = at(1, 1), p3 = at(-1, 1);
            AddTri(v, idx, p0, p1, p2, out);
            AddTri(v, idx, p0, p2, p3, out);
        }
}

// --- Sphere ----------------------------------------------------------------------------------------

float SphereCollider::worldRadius() const {
    // A sphere stays a sphere under uneven scale by taking the largest component: radius 0.5 with
    // scale (1,-4,2) gives 2.
    return std::fabs(radius) * MaxComp(Abs(transform().lossyScale()));
}

void SphereCollider::AppendTriangles(std::vector<Vector3>& v, std::vector<int>& idx) const {
    // A half length of 0 reduces the capsule surface to a sphere.
    AppendRoundShape(v, idx, worldCenter(), transform().rotation(), 1, worldRadius(), 0);
}

// --- Capsule ---------------------------------------------------------------------------------------

float CapsuleCollider::worldRadius() const {
    Vector3 s = Abs(transform().lossyScale());
    int d = std::clamp(direction, 0, 2);
    // Only the two scales across the capsule's axis affect its radius. For direction 1 (y) these
    // are z and x.
    float m = std::max(Axis(s, (d + 1) % 3), Axis(s, (d + 2) % 3));
    return std::fabs(radius) * m;
}

// Gives the centres of the two end caps, with a on the positive side of the axis. ClosestPoint,
// bounds and AppendTriangles all build on this segment, so they agree about the capsule's shape.
void CapsuleCollider::WorldSegment(Vector3& a, Vector3& b) const {
    int d = std::clamp(direction, 0, 2);
    float len = std::fabs(height) * std::fabs(Axis(transform().lossyScale(), d));
    // The height includes both caps: at scale 1, height 2 and radius 0.5 leave half = 0.5. A
    // height below the diameter would go negative; it is held at 0 and the capsule becomes a
    // sphere.
    float half = std::max(0.0f, len * 0.5f - worldRadius());
    Vector3 axis = transform().rotation() * UnitAxis(d);
    Vector3 c = worldCenter();
    a = c + axis * half;
    b = c - axis * half;
}

Bounds CapsuleCollider::LocalBounds() const {
    int d = std::clamp(direction, 0, 2);
    Vector3 size = Vector3::one() * (2 * std::fabs(radius));
    // The box is never shorter than the diameter, matching the limit in WorldSegment.
    float h = std::max(std::fabs(height), 2 * std::fabs(radius));
    if (d == 0)
        size.x = h;
    else if (d == 1)
        size.y = h;
    else
        size.z = h;
    return Bounds(center, size);
}

void CapsuleCollider::AppendTriangles(std::vector<Vector3>& v, std::vector<int>& idx) const {
    Vector3 a, b;
    WorldSegment(a, b);
    // Centre and half length are recovered from the segment, so its lower limit of 0 carries over
    // to the triangles.
    AppendRoundShape(v, idx, (a + b) * 0.5f, transform().rotation(), std::clamp(direction, 0, 2),
                     worldRadius(), (a - b).magnitude() * 0.5f);
}

// --- Mesh ------------------------------------------------------------------------------------------

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    // A new mesh object is made on each call, so colliders sharing the old one keep it, and the
    // changed pointer tells LocalBounds to measure again. Indices are not checked here;
    // AppendTriangles skips bad ones.
    auto m = std::make_shared<TriangleMesh>();
    m->vertices = std::move(vertices);
    m->indices = std::move(indices);
    mesh = std::move(m);
}

Bounds MeshCollider::LocalBounds() const {
    if (!mesh || mesh->vertices.empty()) return Bounds(center, Vector3::zero());
    // Meshes are shared and not changed in place (SetMesh makes a new one): the box is worked out once.
    if (boundsOf_ != mesh) {
        // The box starts inside out, so the first finite vertex sets both limits. If no vertex is
        // finite, mn.x stays above mx.x and the default Bounds is cached.
        Vector3 mn = Vector3::one() * Mathf::Infinity, mx = Vector3::one() * -Mathf::Infinity;
        for (auto& p : mesh->vertices)
            if (p.IsFinite()) mn = Vector3::Min(mn, p), mx = Vector3::Max(mx, p);
        localBounds_ = mn.x <= mx.x ? Bounds::FromMinMax(mn, mx) : Bounds();
        boundsOf_ = mesh;
    }
    // The cached box leaves out center, so changing center needs no new pass over the vertices.
    Bounds b = localBounds_;
    b.center += center;
    return b;
}

void MeshCollider::AppendTriangles(std::vector<Vector3>& v, std::vector<int>& idx) const {
    if (!mesh) return;
    int base = static_cast<int>(v.size());
    const Transform& t = transform();
    Vector3 p = t.position(), s = t.lossyScale();
    Quaternion q = t.rotation();
    // All vertices are copied, used or not, so that mesh indices stay valid with just base added.
    for (auto& lv : mesh->vertices) v.push_back(p + q * Vector3::Scale(s, lv + center));
    int n = static_cast<int>(mesh->vertices.size());
    // One or two indices left over at the end are ignored. A triangle with an index outside the
    // mesh is dropped alone, and the rest keep the winding the mesh gave them.
    for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        int a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        idx.push_back(base + a);
        idx.push_back(base + b);
        idx.push_back(base + c);
    }
}

// --- Terrain ---------------------------------------------------------------------------------------

void TerrainCollider::SetHeights(int countX, int countZ, float cellSize, std::vector<float> heights) {
    // Written as !(cellSize > 0), the test also catches NaN. A rejected call returns before any
    // member changes, so the previous height field stays in use.
    if (countX < 2 || countZ < 2 || !(cellSize > 0) || !std::isfinite(cellSize) ||
        heights.size() != static_cast<size_t>(countX) * countZ) {
        if (gameObject())
            gameObject()->world().logger.Write(
                LogLevel::Warning,
                "TerrainCollider.SetHeights: rejected a height field of inconsistent size");
        else
            Log::Warning("TerrainCollider.SetHeights: rejected a height field of inconsistent size");
        return;
    }
    bool replaced = false;
    for (float& h : heights)
        if (!std::isfinite(h)) h = 0, replaced = true;
    if (replaced) {
        const char* text = "TerrainCollider.SetHeights: non-finite heights are taken as 0";
        if (gameObject())
            gameObject()->world().logger.Write(LogLevel::Warning, text);
        else
            Log::Warning(text);
    }
    countX_ = countX;
    countZ_ = countZ;
    cellSize_ = cellSize;
    heights_ = std::move(heights);
    // At least 2 x 2 samples were accepted, so the range is not empty and both iterators can be
    // dereferenced. It must run on heights_, since heights has been moved from.
    auto [mn, mx] = std::minmax_element(heights_.begin(), heights_.end());
    minH_ = *mn;
    maxH_ = *mx;
    // Goes up only when a height field is accepted.
    ++revision_;
}

Bounds TerrainCollider::LocalBounds() const {
    if (countX_ < 2) return Bounds(center, Vector3::zero());
    // The field starts at its corner and is not centred: 5 samples with a cell size of 2 span 0 to
    // 8, as there is one cell fewer than samples.
    return Bounds::FromMinMax(Vector3{0, minH_, 0} + center,
                              Vector3{(countX_ - 1) * cellSize_, maxH_, (countZ_ - 1) * cellSize_} + center);
}

// Returns the world height under or over wp, or NaN when there is no field, the point is not
// finite or outside the grid, or the x or z scale is 0. Callers must test for NaN.
float TerrainCollider::SampleHeight(Vector3 wp) const {
    if (countX_ < 2 || !wp.IsFinite()) return std::numeric_limits<float>::quiet_NaN();
    const Transform& t = transform();
    Vector3 s = t.lossyScale();
    Vector3 o = t.position() + Vector3::Scale(s, center);
    if (s.x == 0 || s.z == 0) return std::numeric_limits<float>::quiet_NaN();
    float fx = (wp.x - o.x) / (s.x * cellSize_), fz = (wp.z - o.z) / (s.z * cellSize_);
    // This test comes before the casts to int, so they only see values within the grid.
    if (fx < 0 || fz < 0 || fx > countX_ - 1 || fz > countZ_ - 1)
        return std::numeric_limits<float>::quiet_NaN();
    // A point on the far edge belongs to the last cell: with 5 samples and fx = 4, x0 is 3 and tx
    // is 1, so x0 + 1 stays inside the array.
    int x0 = std::min(static_cast<int>(fx), countX_ - 2), z0 = std::min(static_cast<int>(fz), countZ_ - 2);
    float tx = fx - x0, tz = fz - z0;
    auto H = [&](int x, int z) { return heights_[static_cast<size_t>(z) * countX_ + x]; };
    // Blends along x on both rows, then along z. Rows 0, 10 and 20, 30 with tx = 0.5 and tz = 0.25
    // give h0 = 5, h1 = 25 and a height of 10. In an uneven cell this can differ a little from the
    // two flat triangles of AppendTriangles.
    float h0 = H(x0, z0) + (H(x0 + 1, z0) - H(x0, z0)) * tx;
    float h1 = H(x0, z0 + 1) + (H(x0 + 1, z0 + 1) - H(x0, z0 + 1)) * tx;
    return o.y + s.y * (h0 + (h1 - h0) * tz);
}

void TerrainCollider::AppendTriangles(std::vector<Vector3>& v, std::vector<int>& idx) const {
    if (countX_ < 2) return;
    const Transform& t = transform();
    Vector3 p = t.position(), s = t.lossyScale();
    Quaternion q = t.rotation();
    int base = static_cast<int>(v.size());
    // Vertices are written in the order of heights_, with x running fastest; the index arithmetic
    // below depends on it.
    for (int z = 0; z < countZ_; ++z)
        for (int x = 0; x < countX_; ++x) {
            Vector3 l{x * cellSize_, heights_[static_cast<size_t>(z) * countX_ + x], z * cellSize_};
            v.push_back(p + q * Vector3::Scale(s, l + center));
        }
    Vector3 up = q * Vector3::up();
    // A negative y scale turns the surface over, so the side its triangles must face turns with
    // it.
    if (s.y < 0) up = -up;
    for (int z = 0; z + 1 < countZ_; ++z)
        for (int x = 0; x + 1 < countX_; ++x) {
            // With base 0 and 3 samples per row, the cell at x = 1, z = 0 has corners 1, 2, 4 and
            // 5.
            int i00 = base + z * countX_ + x, i10 = i00 + 1, i01 = i00 + countX_, i11 = i01 + 1;
            for (auto tri : {std::array<int, 3>{i00, i01, i11}, std::array<int, 3>{i00, i11, i10}}) {
                Vector3 n = Vector3::Cross(v[tri[1]] - v[tri[0]], v[tri[2]] - v[tri[0]]);
                // A mirrored x or z scale reverses the winding, so each triangle is checked
                // against up and swapped where needed.
                if (Vector3::Dot(n, up) < 0) std::swap(tri[1], tri[2]);
                idx.insert(idx.end(), tri.begin(), tri.end());
            }
        }
}

// --- Rigidbody requests ----------------------------------------------------------------------------

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    // A single non-finite value would spoil the running sum, so it is refused before it is added.
    if (!f.IsFinite()) {
        gameObject()->world().logger.Write(
            LogLevel::Warning,
            "Rigidbody.AddForce: rejected a non-finite force on '" + gameObject()->name + "'");
        return;
    }
    // The comparison is false for NaN as well, so a zero, negative or NaN mass becomes 0.001.
    float m = mass > 0 ? mass : 0.001f;
    // Requests add up until a step's SyncBody applies and clears them. Acceleration and
    // VelocityChange are turned into force and impulse with the mass at the time of the call: an
    // acceleration of 10 at mass 2 adds a force of 20.
    switch (mode) {
        case ForceMode::Force:
            pendingForce_ += f;
            break;
        case ForceMode::Acceleration:
            pendingForce_ += f * m;
            break;
        case ForceMode::Impulse:
            pendingImpulse_ += f;
            break;
        case ForceMode::VelocityChange:
            pendingImpulse_ += f * m;
            break;
    }
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (!t.IsFinite()) {
        gameObject()->world().logger.Write(
            LogLevel::Warning,
            "Rigidbody.AddTorque: rejected a non-finite torque on '" + gameObject()->name + "'");
        return;
    }
    // Torques are taken as given; the acceleration modes use mass as a stand-in for inertia.
    float m = mass > 0 ? mass : 0.001f;
    // The sums are kept apart from those of AddForce but are applied and cleared at the same point
    // in SyncBody.
    switch (mode) {
        case ForceMode::Force:
            pendingTorque_ += t;
            break;
        case ForceMode::Acceleration:
            pendingTorque_ += t * m;
            break;
        case ForceMode::Impulse:
            pendingAngularImpulse_ += t;
            break;
        case ForceMode::VelocityChange:
            pendingAngularImpulse_ += t * m;
            break;
    }
}

void Rigidbody::MovePosition(Vector3 p) {
    if (!p.IsFinite()) {
        gameObject()->world().logger.Write(
            LogLevel::Warning,
            "Rigidbody.MovePosition: rejected a non-finite position on '" + gameObject()->name + "'");
        return;
    }
    // The flag is needed because any finite position is a valid request. The last call before a
    // step wins, and syncing for a query leaves the request waiting.
    hasMovePosition_ = true;
    movePosition_ = p;
}

void Rigidbody::MoveRotation(Quaternion q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
        gameObject()->world().logger.Write(
            LogLevel::Warning,
            "Rigidbody.MoveRotation: rejected a non-finite rotation on '" + gameObject()->name + "'");
        return;
    }
    hasMoveRotation_ = true;
    moveRotation_ = q.normalized();
}

// Reads the Transform, so a position asked for through MovePosition shows only after the next step
// has taken it up.
Vector3 Rigidbody::position() const {
    return transform().position();
}
Quaternion Rigidbody::rotation() const {
    return transform().rotation();
}

// --- layer names -----------------------------------------------------------------------------------

namespace {
const char* DefaultLayerName(int layer) {
    switch (layer) {
        case 0:
            return "Default";
        case 1:
            return "TransparentFX";
        case 2:
            return "Ignore Raycast";
        case 4:
            return "Water";
        case 5:
            return "UI";
        default:
            return "";
    }
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // With a current world, its physics service decides the names. The built-in table is searched
    // only without one; the lowest matching layer wins, and -1 means not found.
    if (World* w = World::CurrentPtr()) return w->Service<PhysicsWorld>().NameToLayer(name);
    for (int i = 0; i < 32; ++i)
        if (!name.empty() && name == DefaultLayerName(i)) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (World* w = World::CurrentPtr()) return w->Service<PhysicsWorld>().LayerToName(layer);
    return layer >= 0 && layer < 32 ? DefaultLayerName(layer) : "";
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        // Unknown names are skipped without a warning. With the built-in names, "Default" and
        // "Water" combine Bit(0) and Bit(4).
        if (l >= 0) mask |= Bit(l);
    }
    return mask;
}

namespace physics_detail {
// Makes the table available to other source files, as DefaultLayerName itself is local to this
// one.
const char* DefaultLayerNameOf(int layer) {
    return DefaultLayerName(layer);
}
}  // namespace physics_detail

}  // namespace ew
