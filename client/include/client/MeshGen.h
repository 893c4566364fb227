#pragma once
// Triangle meshes for the engine's shape data (ew::Mesh): the primitives, terrain grids and custom
// meshes, built on the CPU so they can be checked without a GPU.
//
// Conventions: the engine's left-handed world (Y up, Z forward). Front faces are wound clockwise seen
// from the front, which for a triangle (a, b, c) means Cross(b - a, c - a) points out of the surface;
// the renderer draws them with glFrontFace(GL_CW).
#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace ew {
struct Mesh;
}

namespace ew::client {

struct Vertex {
    float px, py, pz;
    float nx, ny, nz;
    float r, g, b, a;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // three per triangle

    size_t triangleCount() const { return indices.size() / 3; }
    // Adds a vertex and returns its index.
    uint32_t Add(Vector3 p, Vector3 n, Color c = Color::white());
    void Triangle(uint32_t a, uint32_t b, uint32_t c);
    // Two triangles a-b-c, a-c-d (corners clockwise seen from the front).
    void QuadFace(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
};

// Detail of the round shapes: segments around the Y axis. Low numbers keep the faceted look.
struct MeshDetail {
    int segments = 12;
    int rings = 8;  // sphere and capsule caps
};

MeshData MakeBox(Vector3 size);
MeshData MakeSphere(float radius, MeshDetail d = {});
MeshData MakeCylinder(float radius, float height, MeshDetail d = {});  // centred, along Y
MeshData MakeCapsule(float radius, float height, MeshDetail d = {});   // centred, tip to tip along Y
MeshData MakeCone(float radius, float height, MeshDetail d = {});      // base at y = 0, apex at height
MeshData MakePlane(float sizeX, float sizeZ);                          // y = 0, facing up
MeshData MakeQuad(float sizeX, float sizeY);                           // z = 0, facing -Z
// Grid of columns x rows heights (row-major, row 0 at z = 0), origin at its (0, 0) corner, faceted
// (one normal per triangle) for the low-poly look. Vertex colours shade by slope and height.
MeshData MakeTerrain(Vector3 size, int columns, int rows, const std::vector<float>& heights);
// Custom triangle lists with optional per-vertex colours; faceted normals.
MeshData MakeCustom(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                    const std::vector<Color>& colors);

// The triangles of any engine mesh.
MeshData BuildMesh(const ew::Mesh& mesh, MeshDetail d = {});

}  // namespace ew::client
