// Triangle builders: every primitive closes around its volume, with unit normals that agree with the
// winding the renderer culls by.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "client/MeshGen.h"
#include "engine/Render.h"

using namespace ew;
using namespace ew::client;

namespace {
Vector3 P(const Vertex& v) {
    return {v.px, v.py, v.pz};
}
Vector3 N(const Vertex& v) {
    return {v.nx, v.ny, v.nz};
}

struct Case {
    const char* name;
    MeshPtr mesh;
    Vector3 lo, hi;  // expected bounds
    bool closed;     // every edge is shared by two triangles (a watertight solid)
    Vector3 centre;  // normals of a convex solid point away from it
    bool convex;
};

std::vector<Case> Cases() {
    return {
        {"box", Mesh::Box({2, 1, 3}), {-1, -0.5f, -1.5f}, {1, 0.5f, 1.5f}, true, {}, true},
        {"sphere", Mesh::Sphere(0.7f), {-0.7f, -0.7f, -0.7f}, {0.7f, 0.7f, 0.7f}, true, {}, true},
        {"cylinder", Mesh::Cylinder(0.3f, 4), {-0.3f, -2, -0.3f}, {0.3f, 2, 0.3f}, true, {}, true},
        {"capsule", Mesh::Capsule(0.5f, 3), {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}, true, {}, true},
        {"cone", Mesh::Cone(1, 2), {-1, 0, -1}, {1, 2, 1}, true, {0, 0.5f, 0}, true},
        {"plane", Mesh::Plane(10, 6), {-5, 0, -3}, {5, 0, 3}, false, {0, -1, 0}, true},
        {"quad", Mesh::Quad(2, 1), {-1, -0.5f, 0}, {1, 0.5f, 0}, false, {0, 0, 1}, true},
    };
}

// Positions rounded so that seam duplicates compare equal.
std::tuple<long, long, long> Key(Vector3 p) {
    return {std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
}
}  // namespace

TEST(MeshGen, PrimitivesHaveUnitNormalsAndConsistentWinding) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        MeshData m = BuildMesh(*c.mesh);
        ASSERT_GT(m.triangleCount(), 0u);
        ASSERT_EQ(m.indices.size() % 3, 0u);
        for (auto& v : m.vertices) EXPECT_NEAR(N(v).magnitude(), 1.0f, 1e-4f);
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            ASSERT_LT(m.indices[t + 2], m.vertices.size());
            const Vertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]],
                         &d = m.vertices[m.indices[t + 2]];
            Vector3 face = Vector3::Cross(P(b) - P(a), P(d) - P(a));
            ASSERT_GT(face.magnitude(), 0.0f) << "degenerate triangle " << t / 3;
            // Front faces: clockwise seen from outside, so the face normal and the shading normal agree.
            EXPECT_GT(Vector3::Dot(face, N(a) + N(b) + N(d)), 0.0f) << "triangle " << t / 3;
            if (c.convex) {
                Vector3 mid = (P(a) + P(b) + P(d)) / 3.0f;
                EXPECT_GT(Vector3::Dot(face, mid - c.centre), 0.0f)
                    << "triangle " << t / 3 << " faces inwards";
            }
        }
    }
}

TEST(MeshGen, PrimitivesMatchTheEngineBounds) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        MeshData m = BuildMesh(*c.mesh);
        Vector3 lo = P(m.vertices[0]), hi = lo;
        for (auto& v : m.vertices) lo = Vector3::Min(lo, P(v)), hi = Vector3::Max(hi, P(v));
        const Vector3 engineLo = c.mesh->boundsMin(), engineHi = c.mesh->boundsMax();
        for (int i = 0; i < 3; ++i) {
            float got[2] = {(&lo.x)[i], (&hi.x)[i]}, want[2] = {(&c.lo.x)[i], (&c.hi.x)[i]};
            EXPECT_NEAR(got[0], want[0], 1e-4f) << "min axis " << i;
            EXPECT_NEAR(got[1], want[1], 1e-4f) << "max axis " << i;
            // The engine's own idea of the shape (colliders, bounds) must agree with what is drawn.
            EXPECT_NEAR(got[0], (&engineLo.x)[i], 1e-4f);
            EXPECT_NEAR(got[1], (&engineHi.x)[i], 1e-4f);
        }
    }
}

TEST(MeshGen, SolidsAreWatertight) {
    for (const Case& c : Cases()) {
        if (!c.closed) continue;
        SCOPED_TRACE(c.name);
        MeshData m = BuildMesh(*c.mesh);
        // Each directed edge must appear once and its reverse once.
        std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
        for (size_t t = 0; t < m.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                auto a = Key(P(m.vertices[m.indices[t + e]])),
                     b = Key(P(m.vertices[m.indices[t + (e + 1) % 3]]));
                edges[{a, b}]++;
            }
        for (auto& [edge, count] : edges) {
            EXPECT_EQ(count, 1);
            auto rev = edges.find({edge.second, edge.first});
            EXPECT_TRUE(rev != edges.end() && rev->second == 1) << "open edge";
        }
    }
}

TEST(MeshGen, TerrainFollowsTheHeightGrid) {
    std::vector<float> h = {0, 1, 2, 0.5f, 1.5f, 3, 0, 0, 1};
    auto mesh = Mesh::Terrain({20, 0, 10}, 3, 3, h);
    MeshData m = BuildMesh(*mesh);
    EXPECT_EQ(m.triangleCount(), 2u * 2 * 2);
    for (auto& v : m.vertices) {
        // Every vertex lies on the surface the engine samples (which the game walks on).
        EXPECT_NEAR(v.py, mesh->SampleHeight(v.px, v.pz), 1e-4f);
        EXPECT_GT(v.ny, 0.0f) << "terrain faces up";
        EXPECT_NEAR(N(v).magnitude(), 1.0f, 1e-4f);
    }
}

TEST(MeshGen, CustomMeshesSkipBadIndices) {
    Mesh m;
    m.kind = Mesh::Kind::Custom;
    m.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    m.triangles = {0, 1, 2, 0, 2, 3, 0, 9, 1, 0, 1};  // one out of range, one incomplete
    m.colors = {Color::red(), Color::red(), Color::red(), Color::red()};
    MeshData d = BuildMesh(m);
    EXPECT_EQ(d.triangleCount(), 2u);
    for (auto& v : d.vertices) {
        EXPECT_FLOAT_EQ(v.r, 1.0f);
        EXPECT_FLOAT_EQ(v.g, 0.0f);
        EXPECT_NEAR(v.nz, -1.0f, 1e-5f);  // clockwise seen from -Z: faces -Z
    }
}
