// CPU triangle builders for the engine's shape data.
#include "client/MeshGen.h"

#include <algorithm>
#include <cmath>

#include "engine/Render.h"

namespace ew::client {

namespace {
constexpr float kTau = 6.28318530718f;

Vector3 Pos(const Vertex& v) {
    return {v.px, v.py, v.pz};
}
Vector3 Nrm(const Vertex& v) {
    return {v.nx, v.ny, v.nz};
}

// Adds (a, b, c) wound so that its face normal agrees with the vertex normals; drops degenerate ones.
void Oriented(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
    Vector3 pa = Pos(m.vertices[a]), pb = Pos(m.vertices[b]), pc = Pos(m.vertices[c]);
    Vector3 face = Vector3::Cross(pb - pa, pc - pa);
    // The cross product is twice the triangle's area long, so this drops areas below about 5e-8.
    // Callers rely on it where corners coincide, as at the top of a sphere.
    if (face.sqrMagnitude() < 1e-14f) return;
    Vector3 n = Nrm(m.vertices[a]) + Nrm(m.vertices[b]) + Nrm(m.vertices[c]);
    // Swapping two corners reverses the winding. Builders can therefore pass corners in either
    // direction, as long as the vertex normals already point outwards.
    if (Vector3::Dot(face, n) < 0) std::swap(b, c);
    m.Triangle(a, b, c);
}

// The corners must follow the outline, because the quad is split along a-c. Each half is oriented
// and tested for zero area separately, so a quad with two coinciding corners still yields one
// triangle.
void OrientedQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Oriented(m, a, b, c);
    Oriented(m, a, c, d);
}

// A faceted triangle: three fresh vertices sharing the face normal (wound clockwise from the front).
void FlatTriangle(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Color ca, Color cb, Color cc) {
    // Here the corner order decides which side is the front, unlike in Oriented, where the normals
    // decide. The area test must come before normalizing, since a zero-length normal has no
    // direction.
    Vector3 n = Vector3::Cross(b - a, c - a);
    if (n.sqrMagnitude() < 1e-14f) return;
    n = n.normalized();
    uint32_t i = m.Add(a, n, ca), j = m.Add(b, n, cb), k = m.Add(c, n, cc);
    m.Triangle(i, j, k);
}

// A latitude-longitude band from rows of (y offset, latitude angle) pairs.
void SphereRows(MeshData& m, float radius, const std::vector<std::pair<float, float>>& rows, int segments) {
    std::vector<uint32_t> start;
    for (auto [yOff, lat] : rows) {
        start.push_back(static_cast<uint32_t>(m.vertices.size()));
        // The angle is measured from +Y: 0 is the top pole, a quarter turn the equator and half a
        // turn the bottom pole.
        float y = std::cos(lat), s = std::sin(lat);
        // Each row stores segments + 1 vertices, the last one repeating the first position, so
        // that j + 1 below never has to wrap around.
        for (int j = 0; j <= segments; ++j) {
            float phi = kTau * j / segments;
            Vector3 n(s * std::cos(phi), y, s * std::sin(phi));
            // The row offset moves the position but not the normal, which lets a capsule pull its
            // two halves apart and keep smooth shading.
            m.Add(n * radius + Vector3(0, yOff, 0), n);
        }
    }
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        for (int j = 0; j < segments; ++j) {
            uint32_t a = start[i] + j, b = start[i] + j + 1, c = start[i + 1] + j + 1, d = start[i + 1] + j;
            OrientedQuad(m, a, b, c, d);
        }
}

// A fan around a centre vertex. The disc adds its own rim vertices instead of reusing those of a
// side wall, so the edge between cap and wall stays sharp. Oriented turns the same fan over for a
// downward normal.
void Disc(MeshData& m, float radius, float y, bool up, int segments) {
    Vector3 n = up ? Vector3::up() : Vector3::down();
    uint32_t centre = m.Add({0, y, 0}, n);
    uint32_t first = static_cast<uint32_t>(m.vertices.size());
    for (int j = 0; j <= segments; ++j) {
        float phi = kTau * j / segments;
        m.Add({radius * std::cos(phi), y, radius * std::sin(phi)}, n);
    }
    for (int j = 0; j < segments; ++j) Oriented(m, centre, first + j, first + j + 1);
}
}  // namespace

// Appends without merging equal vertices and returns the new index, which stays valid as long as
// vertices are only appended.
uint32_t MeshData::Add(Vector3 p, Vector3 n, Color c) {
    vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, c.r, c.g, c.b, c.a});
    return static_cast<uint32_t>(vertices.size() - 1);
}
void MeshData::Triangle(uint32_t a, uint32_t b, uint32_t c) {
    indices.insert(indices.end(), {a, b, c});
}
// Splits along a-c and keeps the given winding, with no check against the normals.
void MeshData::QuadFace(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
}

MeshData MakeBox(Vector3 size) {
    MeshData m;
    Vector3 h = size * 0.5f;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        // Two axes spanning the face.
        Vector3 u = std::fabs(n.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        // The first axis must not be parallel to the normal, or this product would be zero; hence
        // X for the top and bottom faces and Y for the others.
        Vector3 v = Vector3::Cross(n, u);
        Vector3 c = Vector3::Scale(n, h);
        // For size (2, 4, 6) the +X face has its centre at (1, 0, 0) and half axes (0, 2, 0) and
        // (0, 0, 3). Each face gets four vertices of its own, which keeps the box edges hard.
        Vector3 hu = Vector3::Scale(u, h), hv = Vector3::Scale(v, h);
        uint32_t a = m.Add(c - hu - hv, n), b = m.Add(c + hu - hv, n), d = m.Add(c + hu + hv, n),
                 e = m.Add(c - hu + hv, n);
        OrientedQuad(m, a, b, d, e);
    }
    return m;
}

MeshData MakeSphere(float radius, MeshDetail d) {
    MeshData m;
    int rings = std::max(3, d.rings), seg = std::max(3, d.segments);
    std::vector<std::pair<float, float>> rows;
    // With 4 rings this gives five rows, at 0, 45, 90, 135 and 180 degrees from the top.
    for (int i = 0; i <= rings; ++i) rows.push_back({0.0f, kTau * 0.5f * i / rings});
    SphereRows(m, radius, rows, seg);
    return m;
}

MeshData MakeCapsule(float radius, float height, MeshDetail d) {
    MeshData m;
    int half = std::max(2, d.rings / 2), seg = std::max(3, d.segments);
    // Distance from the middle to each cap's centre. Radius 0.5 and height 2 give 0.5, so the top
    // ends at y = 1. A height below the diameter clamps to 0 and leaves a plain sphere.
    float c = std::max(0.0f, height * 0.5f - radius);
    std::vector<std::pair<float, float>> rows;
    for (int i = 0; i <= half; ++i) rows.push_back({c, kTau * 0.25f * i / half});
    // The equator appears twice, once at c and once at -c. The band between these two rows forms
    // the straight side, and collapses to nothing when c is 0.
    for (int i = 0; i <= half; ++i) rows.push_back({-c, kTau * 0.25f + kTau * 0.25f * i / half});
    SphereRows(m, radius, rows, seg);
    return m;
}

MeshData MakeCylinder(float radius, float height, MeshDetail d) {
    MeshData m;
    int seg = std::max(3, d.segments);
    float h = height * 0.5f;
    uint32_t first = static_cast<uint32_t>(m.vertices.size());
    for (int j = 0; j <= seg; ++j) {
        float phi = kTau * j / seg;
        Vector3 n(std::cos(phi), 0, std::sin(phi));
        m.Add(n * radius + Vector3(0, -h, 0), n);
        m.Add(n * radius + Vector3(0, h, 0), n);
    }
    for (int j = 0; j < seg; ++j) {
        // Columns hold the bottom vertex at the even index and the top one at the odd. For j = 1
        // the outline is 2, 3, 5, 4: up one column and down the next.
        uint32_t a = first + 2 * j;
        OrientedQuad(m, a, a + 1, a + 3, a + 2);
    }
    Disc(m, radius, h, true, seg);
    Disc(m, radius, -h, false, seg);
    return m;
}

MeshData MakeCone(float radius, float height, MeshDetail d) {
    MeshData m;
    int seg = std::max(3, d.segments);
    float slant = std::sqrt(radius * radius + height * height);
    auto sideNormal = [&](float phi) {
        // The normal is perpendicular to the slope. Radius 3 and height 4 give slant 5 and, at
        // angle 0, the normal (0.8, 0.6, 0). A cone of zero size would divide by zero, so it gets
        // an up normal.
        return slant > 0
                   ? Vector3(std::cos(phi) * height / slant, radius / slant, std::sin(phi) * height / slant)
                   : Vector3::up();
    };
    for (int j = 0; j < seg; ++j) {
        float p0 = kTau * j / seg, p1 = kTau * (j + 1) / seg, pm = (p0 + p1) * 0.5f;
        uint32_t a = m.Add({radius * std::cos(p0), 0, radius * std::sin(p0)}, sideNormal(p0));
        uint32_t b = m.Add({radius * std::cos(p1), 0, radius * std::sin(p1)}, sideNormal(p1));
        // The tip is repeated for each segment with the normal of the segment's middle angle,
        // since no single normal fits all sides. The base lies at y = 0, so the cone is not
        // centred on the origin as the cylinder is.
        uint32_t apex = m.Add({0, height, 0}, sideNormal(pm));
        Oriented(m, a, b, apex);
    }
    Disc(m, radius, 0, false, seg);
    return m;
}

MeshData MakePlane(float sx, float sz) {
    MeshData m;
    Vector3 n = Vector3::up();
    float x = sx * 0.5f, z = sz * 0.5f;
    uint32_t a = m.Add({-x, 0, -z}, n), b = m.Add({x, 0, -z}, n), c = m.Add({x, 0, z}, n),
             e = m.Add({-x, 0, z}, n);
    OrientedQuad(m, a, b, c, e);
    return m;
}

MeshData MakeQuad(float sx, float sy) {
    MeshData m;
    Vector3 n = Vector3::back();
    float x = sx * 0.5f, y = sy * 0.5f;
    uint32_t a = m.Add({-x, -y, 0}, n), b = m.Add({x, -y, 0}, n), c = m.Add({x, y, 0}, n),
             e = m.Add({-x, y, 0}, n);
    OrientedQuad(m, a, b, c, e);
    return m;
}

MeshData MakeTerrain(Vector3 size, int columns, int rows, const std::vector<float>& heights) {
    MeshData m;
    // Sizes that don't match the height list fall back to a flat 2 by 2 grid of the same extent.
    // That call passes this test with its four heights, so it recurses only once.
    if (columns < 2 || rows < 2 ||
        heights.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
        columns = rows = 2;
        static const std::vector<float> flat(4, 0.0f);
        return MakeTerrain(size, 2, 2, flat);
    }
    // Heights are stored row by row and used as they are; size.y has no effect. The grid starts at
    // the origin corner: size.x = 10 with 5 columns places points every 2.5 units.
    auto at = [&](int c, int r) {
        return Vector3(size.x * c / (columns - 1), heights[static_cast<size_t>(r) * columns + c],
                       size.z * r / (rows - 1));
    };
    // A small per-cell brightness jitter keeps large flat areas from looking like one sheet.
    auto shade = [](int c, int r) {
        // Unsigned overflow wraps by definition, so a cell gets the same shade on every build.
        // Cell (1, 0) hashes to 73856093, whose remainder 93 gives a brightness of 0.9093.
        unsigned h = static_cast<unsigned>(c) * 73856093u ^ static_cast<unsigned>(r) * 19349663u;
        float v = 0.9f + 0.1f * static_cast<float>(h % 1000u) / 1000.0f;
        return Color(v, v, v, 1);
    };
    // Two triangles per cell with three unshared vertices each: a 3 by 3 grid has 4 cells and
    // needs 24.
    m.vertices.reserve(static_cast<size_t>(columns - 1) * (rows - 1) * 6);
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            Vector3 p00 = at(c, r), p10 = at(c + 1, r), p01 = at(c, r + 1), p11 = at(c + 1, r + 1);
            Color s = shade(c, r);
            // Seen from above (+Y), clockwise is z+ then x+ : p00 -> p01 -> p11.
            FlatTriangle(m, p00, p01, p11, s, s, s);
            FlatTriangle(m, p00, p11, p10, s, s, s);
        }
    return m;
}

MeshData MakeCustom(const std::vector<Vector3>& v, const std::vector<int>& tris,
                    const std::vector<Color>& colors) {
    MeshData m;
    int n = static_cast<int>(v.size());
    // Colours count only when there is exactly one per vertex; otherwise the whole mesh is white.
    bool hasColors = colors.size() == v.size();
    // One or two leftover indices at the end of the list are ignored.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        int a = tris[i], b = tris[i + 1], c = tris[i + 2];
        // A triangle with an index out of range is skipped by itself, and the rest of the mesh is
        // still built.
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        Color white = Color::white();
        FlatTriangle(m, v[a], v[b], v[c], hasColors ? colors[a] : white, hasColors ? colors[b] : white,
                     hasColors ? colors[c] : white);
    }
    return m;
}

MeshData BuildMesh(const ew::Mesh& mesh, MeshDetail d) {
    switch (mesh.kind) {
        case Mesh::Kind::Box:
            return MakeBox(mesh.size);
        case Mesh::Kind::Sphere:
            return MakeSphere(mesh.radius, d);
        case Mesh::Kind::Cylinder:
            return MakeCylinder(mesh.radius, mesh.height, d);
        case Mesh::Kind::Capsule:
            return MakeCapsule(mesh.radius, std::max(mesh.height, 2 * mesh.radius), d);
        case Mesh::Kind::Cone:
            return MakeCone(mesh.radius, mesh.height, d);
        case Mesh::Kind::Plane:
            return MakePlane(mesh.size.x, mesh.size.z);
        case Mesh::Kind::Quad:
            return MakeQuad(mesh.size.x, mesh.size.y);
        case Mesh::Kind::Terrain:
            return MakeTerrain(mesh.size, mesh.columns, mesh.rows, mesh.heights);
        case Mesh::Kind::Custom:
            return MakeCustom(mesh.vertices, mesh.triangles, mesh.colors);
    }
    // Reached only when kind holds a value outside the cases above; the result is an empty mesh.
    return {};
}

}  // namespace ew::client
