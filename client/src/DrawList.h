#pragma once
// The CPU side of instanced drawing, kept free of GL so it can be tested and measured: grouping what a
// pass draws into batches of one mesh and one material, and the per-instance data the lit shader reads
// (the model matrix and the normal matrix, column-major).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Matrix4x4.h"

namespace ew {
class World;
class MeshFilter;
class MeshRenderer;
class Billboard;
class Light;
class DecalProjector;
class ParticleSystem;
class TextMesh;
}  // namespace ew

namespace ew::client {

// What must be equal for two items to share a draw call.
struct BatchKey {
    const void* mesh = nullptr;
    const void* material = nullptr;
    int pattern = 0;
    uint32_t flags = 0;  // face culling, drawn over another material, …
    bool operator==(const BatchKey&) const = default;
};

struct Batch {
    BatchKey key;
    int first = 0;  // into the pass's instance order
    int count = 0;
};

// Groups items into batches of equal keys. The items come in drawing order (near to far); batches are
// ordered by their first item, and keep their items in order, so near things still go first and the
// depth test can reject what they hide. `order` receives item indices batch by batch.
// With `consecutiveOnly` (transparent surfaces, drawn back to front) only neighbours are joined and the
// order is kept exactly.
void GroupIntoBatches(const std::vector<BatchKey>& keys, std::vector<int>& order, std::vector<Batch>& batches,
                      bool consecutiveOnly = false);

// Floats per instance: a 4 × 4 model matrix, then a 3 × 3 normal matrix.
constexpr int kInstanceFloats = 25;
// Writes the instance data of a translation-rotation-scale into out[0 .. kInstanceFloats).
void WriteInstance(float* out, Vector3 position, Quaternion rotation, Vector3 scale);
// The same with a model matrix of its own (the normal matrix still from rotation and scale).
void WriteInstance(float* out, const Matrix4x4& model, Quaternion rotation, Vector3 scale);

// The components a frame draws, found in one walk over the world's objects rather than one search per
// kind (a world holds thousands of components, and every search tries each against its kind). Each list
// is in the order World::FindObjectsOfType gives it: active objects first to last, and each object's
// components in order, those being destroyed left out.
struct Drawables {
    struct Shape {
        MeshRenderer* renderer;
        MeshFilter* filter;    // the object's first mesh filter, as GetComponent finds it (or null)
        Billboard* billboard;  // the object's first billboard (or null)
    };
    std::vector<Shape> shapes;
    std::vector<MeshFilter*> filters;
    std::vector<Light*> lights;
    std::vector<DecalProjector*> decals;
    std::vector<ParticleSystem*> particles;
    std::vector<TextMesh*> texts;
};
Drawables FindDrawables(const World& world);

// Ground surfaces (terrains, planes, floor slabs) found by the cells of a grid over x and z that their
// bounds cover, so that looking for the ground under a point tries only the few surfaces around it (the
// world's floor is hundreds of blocks). Made for one frame: the surfaces must not move while it is used.
class GroundIndex {
  public:
    explicit GroundIndex(const std::vector<const MeshFilter*>& grounds);
    // Ground height under a point: the highest ground surface below `top` (within maxDrop) over (x, z).
    bool Below(Vector3 top, float maxDrop, float& y) const;

  private:
    static constexpr float kCell = 8;
    struct Entry {
        const MeshFilter* mf;
        float x0, z0, x1, z1;  // the bounds over x and z in the world
    };
    static long Cell(float v);
    static long long Key(long cx, long cz) {
        return (static_cast<long long>(cx) << 32) ^ (cz & 0xffffffffLL);
    }
    std::vector<Entry> entries_;
    std::vector<int> wide_;  // too wide for the grid (a whole-world slab): tried for every point
    std::unordered_map<long long, std::vector<int>> cells_;
};

}  // namespace ew::client
