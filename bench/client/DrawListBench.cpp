// The renderer's CPU work per view, without a GPU: finding what a frame draws in a world of 2000
// objects; a forest like the game's (about 150 firs of a trunk and two crown cones each within 95 m,
// rocks and camp props, a thousand shapes in all), culled against a camera facing the camp, grouped into
// instanced batches of one mesh and one material, and written as per-instance data; and the ground found
// under the small shapes for their contact shadows. The GPU side is measured by the game itself
// (--uncapped --fps-report).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "DrawList.h"
#include "RenderMath.h"
#include "engine/Matrix4x4.h"
#include "engine/Particles.h"
#include "engine/Render.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace {

struct Thing {
    int mesh, material;
    ew::Vector3 position, scale;
    ew::Quaternion rotation;
    float radius;
};

std::vector<Thing> Forest() {
    std::vector<Thing> out;
    uint32_t s = 12345;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 300; ++i) {  // firs of two sizes
        float a = next() * 6.2832f, r = 12 + 83 * std::sqrt(next());
        ew::Vector3 p(std::cos(a) * r, 0, std::sin(a) * r);
        int size = i % 2;
        out.push_back({size, 0, p + ew::Vector3(0, 1.5f, 0), {1, 1, 1}, ew::Quaternion::identity(), 1.6f});
        out.push_back({2 + size, 1, p + ew::Vector3(0, 3, 0), {1, 1, 1}, ew::Quaternion::identity(), 2.5f});
        out.push_back({4 + size, 1, p + ew::Vector3(0, 5, 0), {1, 1, 1}, ew::Quaternion::identity(), 2.0f});
    }
    for (int i = 0; i < 100; ++i) {  // rocks, stones, props
        float a = next() * 6.2832f, r = 2 + 60 * next();
        out.push_back({6 + i % 4,
                       2 + i % 3,
                       {std::cos(a) * r, 0.2f, std::sin(a) * r},
                       {1, 1, 1},
                       ew::Quaternion::Euler(0, a * 57.3f, 0),
                       0.5f});
    }
    return out;
}

void BM_DrawList(benchmark::State& state) {
    const std::vector<Thing> things = Forest();
    ew::Matrix4x4 view = ew::Matrix4x4::Scale({1, 1, -1}) *
                         ew::Matrix4x4::Rotate(ew::Quaternion::Inverse(ew::Quaternion::Euler(10, 30, 0))) *
                         ew::Matrix4x4::Translate(-ew::Vector3(3, 2.5f, -4));
    ew::Matrix4x4 vp = ew::Matrix4x4::Perspective(60, 16.0f / 9, 0.1f, 1000) * view;
    static int meshes[16], materials[8];
    std::vector<ew::client::BatchKey> keys;
    std::vector<int> visible, order;
    std::vector<ew::client::Batch> batches;
    std::vector<float> instances;
    size_t drawn = 0;
    for (auto _ : state) {
        ew::client::Frustum fr = ew::client::Frustum::FromViewProjection(vp);
        keys.clear();
        visible.clear();
        for (size_t i = 0; i < things.size(); ++i) {
            const Thing& t = things[i];
            if (!fr.SphereVisible(t.position, t.radius)) continue;
            visible.push_back(static_cast<int>(i));
            keys.push_back({&meshes[t.mesh], &materials[t.material], 0, 1});
        }
        ew::client::GroupIntoBatches(keys, order, batches);
        instances.resize(order.size() * ew::client::kInstanceFloats);
        for (size_t i = 0; i < order.size(); ++i) {
            const Thing& t = things[static_cast<size_t>(visible[static_cast<size_t>(order[i])])];
            ew::client::WriteInstance(&instances[i * ew::client::kInstanceFloats], t.position, t.rotation,
                                      t.scale);
        }
        benchmark::DoNotOptimize(instances.data());
        drawn = order.size();
    }
    state.counters["shapes"] = static_cast<double>(things.size());
    state.counters["drawn"] = static_cast<double>(drawn);
    state.counters["batches"] = static_cast<double>(batches.size());
}
BENCHMARK(BM_DrawList);

// The ground under each small shape, for its contact shadow, on the game's floor: 20 × 20 height-field
// blocks of 10 m over a world-wide slab, 700 shapes looked up (a frame facing the camp at night). The
// index is built and used once per frame, as the renderer does.
void BM_GroundBelow(benchmark::State& state) {
    ew::World world;
    ew::World::Scope scope(world);
    std::vector<const ew::MeshFilter*> grounds;
    constexpr int n = 6;
    for (int z = 0; z < 20; ++z)
        for (int x = 0; x < 20; ++x) {
            auto* o = world.CreateObject("FloorBlock");
            auto* mf = o->AddComponent<ew::MeshFilter>();
            std::vector<float> h(n * n);
            for (size_t i = 0; i < h.size(); ++i) h[i] = 0.05f * static_cast<float>((i * 7 + x + z) % 5);
            mf->mesh = ew::Mesh::Terrain({10, 1, 10}, n, n, h);
            o->transform().localPosition = ew::Vector3(x * 10.0f - 100, 0, z * 10.0f - 100);
            grounds.push_back(mf);
        }
    auto* slab = world.CreateObject("Slab");
    auto* smf = slab->AddComponent<ew::MeshFilter>();
    smf->mesh = ew::Mesh::Box({200, 1, 200});
    slab->transform().localPosition = ew::Vector3(0, -0.5f, 0);
    grounds.push_back(smf);
    std::vector<ew::Vector3> points;
    for (const Thing& t : Forest())
        if (points.size() < 700) points.push_back(t.position + ew::Vector3(0, 0.5f, 0));
    size_t hits = 0;
    for (auto _ : state) {
        ew::client::GroundIndex index(grounds);
        hits = 0;
        for (ew::Vector3 p : points) {
            float y = 0;
            hits += index.Below(p, 3.5f, y) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["grounds"] = static_cast<double>(grounds.size());
    state.counters["lookups"] = static_cast<double>(points.size());
    state.counters["found"] = static_cast<double>(hits);
}
BENCHMARK(BM_GroundBelow);

// A world the size of the game's (about 2000 objects): shapes of a filter and a renderer, some with a
// collider and a behaviour of the game's own (stand-ins), a few lights, particle systems, decals and texts,
// and parents holding no drawn component. Finding what a frame draws: one walk (FindDrawables) against one
// search per kind (as the renderer did before).
struct Behaviour : ew::Component {};
struct Sway : ew::Component {};
struct Solid : ew::Component {};  // stands in for a collider
void DrawnWorld(ew::World& world) {
    auto box = ew::Mesh::Box({1, 1, 1});
    auto grey = ew::Material::Create("Grey", ew::Color(0.5f, 0.5f, 0.5f));
    for (int i = 0; i < 400; ++i) {
        auto* group = world.CreateObject("Group");
        group->AddComponent<Behaviour>();
        for (int k = 0; k < 4; ++k) {
            auto* o = world.CreateObject("Shape");
            o->transform().SetParent(&group->transform());
            o->AddComponent<ew::MeshFilter>()->mesh = box;
            o->AddComponent<ew::MeshRenderer>()->materials = {grey};
            if (k == 0) o->AddComponent<Solid>();
            if (k == 1) o->AddComponent<Sway>();
        }
        if (i % 50 == 0) group->AddComponent<ew::Light>();
        if (i % 40 == 0) group->AddComponent<ew::ParticleSystem>();
        if (i % 60 == 0) group->AddComponent<ew::DecalProjector>();
        if (i % 80 == 0) group->AddComponent<ew::TextMesh>()->text = "sign";
    }
}
// Runs `find` (which gives the number of shapes found) once per iteration on that world.
template <class Find>
void FindIn(benchmark::State& state, Find find) {
    ew::World world;
    ew::World::Scope scope(world);
    DrawnWorld(world);
    size_t shapes = 0;
    for (auto _ : state) shapes = find(world);
    state.counters["objects"] = static_cast<double>(world.objects().size());
    state.counters["shapes"] = static_cast<double>(shapes);
}
void BM_FindDrawables(benchmark::State& state) {
    FindIn(state, [](const ew::World& world) {
        ew::client::Drawables d = ew::client::FindDrawables(world);
        benchmark::DoNotOptimize(d.lights.data());
        return d.shapes.size();
    });
}
BENCHMARK(BM_FindDrawables);
void BM_FindEachKind(benchmark::State& state) {
    FindIn(state, [](const ew::World& world) {
        auto renderers = world.FindObjectsOfType<ew::MeshRenderer>();
        for (auto* mr : renderers) {
            benchmark::DoNotOptimize(mr->GetComponent<ew::MeshFilter>());
            benchmark::DoNotOptimize(mr->GetComponent<ew::Billboard>());
        }
        benchmark::DoNotOptimize(world.FindObjectsOfType<ew::MeshFilter>().data());
        benchmark::DoNotOptimize(world.FindObjectsOfType<ew::Light>().data());
        benchmark::DoNotOptimize(world.FindObjectsOfType<ew::DecalProjector>().data());
        benchmark::DoNotOptimize(world.FindObjectsOfType<ew::ParticleSystem>().data());
        benchmark::DoNotOptimize(world.FindObjectsOfType<ew::TextMesh>().data());
        return renderers.size();
    });
}
BENCHMARK(BM_FindEachKind);

}  // namespace
BENCHMARK_MAIN();
