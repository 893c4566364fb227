/*
 * Gathers what a frame draws, joins it into instanced batches, and answers ground height queries.
 * FindDrawables walks the world once and hands back raw pointers to components the world still
 * owns, so its lists hold only as long as those components do. GroupIntoBatches works on keys
 * alone and returns index ranges, and WriteInstance fills one instance's floats. GroundIndex
 * stands apart from these: its constructor files each surface's world bounds into grid cells, and
 * Below then reads them without changing anything.
 */
#include "DrawList.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/Particles.h"
#include "engine/Render.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace ew::client {

namespace {
enum DrawnKind : unsigned {
    kRendererKind = 1,
    kFilterKind = 2,
    kBillboardKind = 4,
    kLightKind = 8,
    kDecalKind = 16,
    kParticlesKind = 32,
    kTextKind = 64,
};
// The kinds a component's class is (a bit each), worked out once per class: a failed dynamic_cast
// costs a walk of the class's bases and a comparison of type names, for every component and kind.
unsigned KindsOf(const Component& c) {
    // One map per thread, so no lock is needed. The keys are type_info addresses, which live as
    // long as the program.
    static thread_local std::unordered_map<const std::type_info*, unsigned> known;
    auto [at, added] = known.try_emplace(&typeid(c), 0u);
    // A class of no drawn kind stays in the map with 0, so the casts are not tried again for it
    // either.
    if (added) {
        const Component* p = &c;
        at->second = (dynamic_cast<const MeshRenderer*>(p) ? kRendererKind : 0u) |
                     (dynamic_cast<const MeshFilter*>(p) ? kFilterKind : 0u) |
                     (dynamic_cast<const Billboard*>(p) ? kBillboardKind : 0u) |
                     (dynamic_cast<const Light*>(p) ? kLightKind : 0u) |
                     (dynamic_cast<const DecalProjector*>(p) ? kDecalKind : 0u) |
                     (dynamic_cast<const ParticleSystem*>(p) ? kParticlesKind : 0u) |
                     (dynamic_cast<const TextMesh*>(p) ? kTextKind : 0u);
    }
    return at->second;
}
}  // namespace

Drawables FindDrawables(const World& world) {
    Drawables d;
    for (const auto& o : world.objects()) {
        if (o->destroying() || !o->activeInHierarchy()) continue;
        // Shapes from this index on belong to the current object; the loop after the components
        // fills in their filter and billboard.
        const size_t shapesBefore = d.shapes.size();
        MeshFilter* filter = nullptr;
        Billboard* billboard = nullptr;
        for (const auto& owned : o->components()) {
            Component* c = owned.get();
            // A destroyed component is passed over before it can become the object's first filter
            // or billboard.
            if (c->destroyed()) continue;
            const unsigned kinds = KindsOf(*c);
            if (!kinds) continue;
            // The kind bits come from dynamic_cast, so these downcasts are sound.
            if (kinds & kRendererKind) d.shapes.push_back({static_cast<MeshRenderer*>(c), nullptr, nullptr});
            if (kinds & kFilterKind) {
                d.filters.push_back(static_cast<MeshFilter*>(c));
                if (!filter) filter = static_cast<MeshFilter*>(c);
            }
            if ((kinds & kBillboardKind) && !billboard) billboard = static_cast<Billboard*>(c);
            if (kinds & kLightKind) d.lights.push_back(static_cast<Light*>(c));
            if (kinds & kDecalKind) d.decals.push_back(static_cast<DecalProjector*>(c));
            if (kinds & kParticlesKind) d.particles.push_back(static_cast<ParticleSystem*>(c));
            if (kinds & kTextKind) d.texts.push_back(static_cast<TextMesh*>(c));
        }
        // Done after the component loop because a filter or billboard may come later in the list
        // than the renderer that uses it. If an object has several renderers, they share the same
        // pair.
        for (size_t i = shapesBefore; i < d.shapes.size(); ++i) {
            d.shapes[i].filter = filter;
            d.shapes[i].billboard = billboard;
        }
    }
    return d;
}

void GroupIntoBatches(const std::vector<BatchKey>& keys, std::vector<int>& order, std::vector<Batch>& batches,
                      bool consecutiveOnly) {
    batches.clear();
    order.clear();
    // For keys A B A this gives three batches of one item each and the order 0 1 2, while the
    // grouping further down gives A with two items, then B, and the order 0 2 1.
    if (consecutiveOnly) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (batches.empty() || !(batches.back().key == keys[i]))
                batches.push_back({keys[i], static_cast<int>(i), 0});
            ++batches.back().count;
            order.push_back(static_cast<int>(i));
        }
        return;
    }
    // Batch of each item, found by a linear scan of the batches seen so far: a frame has few distinct
    // keys (tens), so this beats hashing.
    std::vector<int> batchOf(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        int b = -1;
        // Scans from the newest batch back, since neighbouring items often share a key.
        for (size_t j = batches.size(); j-- > 0;)
            if (batches[j].key == keys[i]) {
                b = static_cast<int>(j);
                break;
            }
        if (b < 0) {
            b = static_cast<int>(batches.size());
            batches.push_back({keys[i], 0, 0});
        }
        batchOf[i] = b;
        ++batches[static_cast<size_t>(b)].count;
    }
    // A counting sort: counts become start offsets, then each count is reset and grows again as
    // the write position within its batch. Going through the items in index order keeps them in
    // order inside a batch.
    int start = 0;
    for (Batch& b : batches) {
        b.first = start;
        start += b.count;
        b.count = 0;
    }
    order.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        Batch& b = batches[static_cast<size_t>(batchOf[i])];
        order[static_cast<size_t>(b.first + b.count++)] = static_cast<int>(i);
    }
}

void WriteInstance(float* out, Vector3 position, Quaternion rotation, Vector3 scale) {
    WriteInstance(out, Matrix4x4::TRS(position, rotation, scale), rotation, scale);
}

void WriteInstance(float* out, const Matrix4x4& m, Quaternion rotation, Vector3 scale) {
    for (int i = 0; i < 16; ++i) out[i] = m.m[static_cast<size_t>(i)];
    // The normal matrix of a TRS transform: rotation times the inverse scale.
    Matrix4x4 r = Matrix4x4::Rotate(rotation);
    // A zero scale has no inverse, so 0 is used to keep infinities out of the instance data.
    Vector3 inv(scale.x != 0 ? 1 / scale.x : 0, scale.y != 0 ? 1 / scale.y : 0,
                scale.z != 0 ? 1 / scale.z : 0);
    for (int c = 0; c < 3; ++c) {
        float k = c == 0 ? inv.x : c == 1 ? inv.y : inv.z;
        // Floats 16 to 24 hold the 3 × 3 matrix column by column. Each column is multiplied by its
        // own axis's inverse scale, so a scale of 2 on x halves the first column.
        for (int row = 0; row < 3; ++row) out[16 + c * 3 + row] = r(row, c) * k;
    }
}

GroundIndex::GroundIndex(const std::vector<const MeshFilter*>& grounds) {
    for (const MeshFilter* mf : grounds) {
        const Transform& t = mf->transform();
        Vector3 lo = mf->mesh->boundsMin(), hi = mf->mesh->boundsMax();
        // The bounds start inside out, so the first corner sets all four sides.
        Entry e{mf, 1e30f, 1e30f, -1e30f, -1e30f};
        // The bits of c pick the corner: 5 is binary 101, which takes hi.x, lo.y and hi.z. All
        // eight are needed because a rotated box can have any of them as its outermost point.
        for (int c = 0; c < 8; ++c) {
            Vector3 w = t.TransformPoint(
                Vector3((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z));
            e.x0 = std::min(e.x0, w.x), e.z0 = std::min(e.z0, w.z);
            e.x1 = std::max(e.x1, w.x), e.z1 = std::max(e.z1, w.z);
        }
        // A little slack: the exact test in the surface's own space decides at the edges.
        e.x0 -= 0.01f, e.z0 -= 0.01f, e.x1 += 0.01f, e.z1 += 0.01f;
        const int index = static_cast<int>(entries_.size());
        entries_.push_back(e);
        // The limit is the area of 400 cells, 8 × 8 × 400 = 25600, which bounds the cell entries a
        // large surface would otherwise create.
        if ((e.x1 - e.x0) * (e.z1 - e.z0) > kCell * kCell * 400) {
            wide_.push_back(index);
            continue;
        }
        for (long cz = Cell(e.z0); cz <= Cell(e.z1); ++cz)
            for (long cx = Cell(e.x0); cx <= Cell(e.x1); ++cx) cells_[Key(cx, cz)].push_back(index);
    }
}

long GroundIndex::Cell(float v) {
    // Floor rather than a plain cast, which would round -0.5 up to 0 and make cell 0 twice as wide
    // as the others.
    return static_cast<long>(std::floor(v / kCell));
}

// Leaves y untouched when it returns false.
bool GroundIndex::Below(Vector3 top, float maxDrop, float& y) const {
    bool found = false;
    auto tryOne = [&](int index) {
        const Entry& e = entries_[static_cast<size_t>(index)];
        if (top.x < e.x0 || top.x > e.x1 || top.z < e.z0 || top.z > e.z1) return;
        const Transform& t = e.mf->transform();
        Vector3 local = t.InverseTransformPoint(top);
        const Mesh& m = *e.mf->mesh;
        float h;
        if (m.kind == Mesh::Kind::Terrain) {
            // A terrain's local space starts at its corner, while the other kinds are centred on
            // their origin, hence the half sizes below.
            if (local.x < 0 || local.z < 0 || local.x > m.size.x || local.z > m.size.z) return;
            h = m.SampleHeight(local.x, local.z);
        } else {
            if (std::abs(local.x) > m.size.x * 0.5f || std::abs(local.z) > m.size.z * 0.5f) return;
            h = m.kind == Mesh::Kind::Box ? m.size.y * 0.5f : 0;
        }
        float wy = t.TransformPoint(Vector3(local.x, h, local.z)).y;
        // A surface up to 0.01 above the point still counts, so a point resting on the ground
        // finds it despite rounding.
        if (wy > top.y + 0.01f || wy < top.y - maxDrop) return;
        if (!found || wy > y) y = wy;
        found = true;
    };
    for (int i : wide_) tryOne(i);
    // One cell is enough, because a surface is listed in every cell its bounds touch.
    auto it = cells_.find(Key(Cell(top.x), Cell(top.z)));
    if (it != cells_.end())
        for (int i : it->second) tryOne(i);
    return found;
}

}  // namespace ew::client
