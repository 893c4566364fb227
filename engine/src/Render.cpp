// Render data helpers: mesh construction and sampling, renderer materials.
#include "engine/Render.h"

#include <algorithm>
#include <cmath>

#include "engine/World.h"

namespace ew {

RenderSettings& RenderSettings::Of(World& world) {
    return world.Service<RenderSettings>();
}

namespace {
std::shared_ptr<Mesh> Make(Mesh::Kind kind, const char* name) {
    auto m = std::make_shared<Mesh>();
    m->kind = kind;
    m->name = name;
    return m;
}
}  // namespace

std::shared_ptr<Mesh> Mesh::Box(Vector3 s) {
    auto m = Make(Kind::Box, "Box");
    m->size = s;
    return m;
}
std::shared_ptr<Mesh> Mesh::Sphere(float r) {
    auto m = Make(Kind::Sphere, "Sphere");
    m->radius = r;
    return m;
}
std::shared_ptr<Mesh> Mesh::Cylinder(float r, float h) {
    auto m = Make(Kind::Cylinder, "Cylinder");
    m->radius = r, m->height = h;
    return m;
}
std::shared_ptr<Mesh> Mesh::Capsule(float r, float h) {
    auto m = Make(Kind::Capsule, "Capsule");
    // The height includes both round caps, so it cannot be less than twice the radius: radius 1
    // with height 1 becomes height 2.
    m->radius = r, m->height = std::max(h, 2 * r);
    return m;
}
std::shared_ptr<Mesh> Mesh::Cone(float r, float h) {
    auto m = Make(Kind::Cone, "Cone");
    m->radius = r, m->height = h;
    return m;
}
std::shared_ptr<Mesh> Mesh::Plane(float x, float z) {
    auto m = Make(Kind::Plane, "Plane");
    m->size = {x, 0, z};
    return m;
}
std::shared_ptr<Mesh> Mesh::Quad(float x, float y) {
    auto m = Make(Kind::Quad, "Quad");
    m->size = {x, y, 0};
    return m;
}
std::shared_ptr<Mesh> Mesh::Terrain(Vector3 s, int columns, int rows, std::vector<float> heights) {
    auto m = Make(Kind::Terrain, "Terrain");
    m->size = s;
    // The grid needs at least one cell and exactly one height per point. Otherwise a flat 2 by 2
    // grid at height 0 takes its place, which SampleHeight can still read.
    if (columns >= 2 && rows >= 2 &&
        heights.size() == static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
        m->columns = columns, m->rows = rows;
        m->heights = std::move(heights);
    } else {
        m->columns = 2, m->rows = 2;
        m->heights.assign(4, 0.0f);
    }
    return m;
}

float Mesh::SampleHeight(float x, float z) const {
    // Anything other than a well-formed terrain grid reads as 0, which also keeps the indexes
    // below in range.
    if (kind != Kind::Terrain || columns < 2 || rows < 2 ||
        heights.size() != static_cast<size_t>(columns * rows))
        return 0;
    // Turns a local position into grid units. With size 100 and 5 columns, x = 30 gives 0.3 * 4 =
    // 1.2: column 1, a fifth of the way to column 2. Positions outside are clamped to the edge.
    float fx = size.x > 0 ? Mathf::Clamp01(x / size.x) * (columns - 1) : 0;
    float fz = size.z > 0 ? Mathf::Clamp01(z / size.z) * (rows - 1) : 0;
    // Converting NaN to int is undefined, so it is replaced before the casts below.
    if (std::isnan(fx)) fx = 0;
    if (std::isnan(fz)) fz = 0;
    // Stopping at the second-last point keeps c0 + 1 and r0 + 1 valid. At the far edge of 5
    // columns, fx = 4 gives c0 = 3 and tx = 1.
    int c0 = std::min(static_cast<int>(fx), columns - 2), r0 = std::min(static_cast<int>(fz), rows - 2);
    float tx = fx - c0, tz = fz - r0;
    // Heights are stored row by row, with z choosing the row and x the column.
    auto h = [&](int c, int r) { return heights[static_cast<size_t>(r) * columns + c]; };
    // Blends along x on the two neighbouring rows, then along z between the results.
    float a = Mathf::LerpUnclamped(h(c0, r0), h(c0 + 1, r0), tx);
    float b = Mathf::LerpUnclamped(h(c0, r0 + 1), h(c0 + 1, r0 + 1), tx);
    return Mathf::LerpUnclamped(a, b, tz);
}

// Lower corner in local space. It depends on where each shape has its origin: most are centred, a
// cone stands on y = 0, and a terrain starts at its x and z corner. boundsMax has to follow the
// same layout.
Vector3 Mesh::boundsMin() const {
    switch (kind) {
        case Kind::Box:
            return size * -0.5f;
        case Kind::Sphere:
            return Vector3(-radius, -radius, -radius);
        case Kind::Cylinder:
        case Kind::Capsule:
            return Vector3(-radius, -height * 0.5f, -radius);
        case Kind::Cone:
            return Vector3(-radius, 0, -radius);
        case Kind::Plane:
            return Vector3(-size.x * 0.5f, 0, -size.z * 0.5f);
        case Kind::Quad:
            return Vector3(-size.x * 0.5f, -size.y * 0.5f, 0);
        case Kind::Terrain: {
            // min_element returns the end iterator for an empty list, which must not be
            // dereferenced.
            float lo = heights.empty() ? 0 : *std::min_element(heights.begin(), heights.end());
            return Vector3(0, lo, 0);
        }
        case Kind::Custom: {
            if (vertices.empty()) return Vector3::zero();
            // Starting from a real vertex instead of zero keeps the origin out of the bounds of a
            // mesh that lies away from it.
            Vector3 lo = vertices.front();
            for (auto& v : vertices) lo = Vector3::Min(lo, v);
            return lo;
        }
    }
    return Vector3::zero();
}

Vector3 Mesh::boundsMax() const {
    switch (kind) {
        case Kind::Box:
            return size * 0.5f;
        case Kind::Sphere:
            return Vector3(radius, radius, radius);
        case Kind::Cylinder:
        case Kind::Capsule:
            return Vector3(radius, height * 0.5f, radius);
        case Kind::Cone:
            return Vector3(radius, height, radius);
        case Kind::Plane:
            return Vector3(size.x * 0.5f, 0, size.z * 0.5f);
        case Kind::Quad:
            return Vector3(size.x * 0.5f, size.y * 0.5f, 0);
        case Kind::Terrain: {
            float hi = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
            // The top comes from the largest stored height, not from size.y.
            return Vector3(size.x, hi, size.z);
        }
        case Kind::Custom: {
            if (vertices.empty()) return Vector3::zero();
            Vector3 hi = vertices.front();
            for (auto& v : vertices) hi = Vector3::Max(hi, v);
            return hi;
        }
    }
    return Vector3::zero();
}

// Changes only the first slot and leaves further materials as they are.
void MeshRenderer::SetSharedMaterial(MaterialPtr m) {
    if (materials.empty())
        materials.push_back(std::move(m));
    else
        materials.front() = std::move(m);
}

// Gives the renderer a material of its own that can be edited without affecting others. own_
// remembers which material that is, so repeated calls return the same one until another is put in
// the first slot.
Material& MeshRenderer::material() {
    if (materials.empty() || !materials.front()) {
        if (materials.empty()) materials.emplace_back();
        materials.front() = Material::Create("Default", Color::white());
        // Recorded as already owned, so the next call does not clone the new default.
        own_ = materials.front();
    } else if (own_.lock() != materials.front()) {
        // The material in the slot is not the one this renderer made, so others may use it too;
        // edits go to a clone.
        materials.front() = materials.front()->Clone();
        own_ = materials.front();
    }
    return *materials.front();
}

}  // namespace ew
