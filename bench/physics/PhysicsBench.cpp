// Query and step costs against a world laid out like the default one (see BenchWorld.h).
#include <benchmark/benchmark.h>

#include <random>

#include "BenchWorld.h"

namespace {

struct Scene {
    ew::World w;
    ew::PhysicsWorld& physics = w.Service<ew::PhysicsWorld>();
    bench::WorldCounts counts;
    std::vector<ew::Vector3> points, dirs;
    Scene() {
        ew::Logger::SetConsole(false);
        counts = bench::BuildDefaultWorld(w);
        w.RunFor(2.0, 0.02);  // let the loot settle
        // Chest-high points all over the world, horizontal directions: a player's swing or aim.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> p(-95.0f, 95.0f), a(0.0f, 6.2831853f);
        for (int i = 0; i < 1000; ++i) {
            float x = p(rng), z = p(rng), ang = a(rng);
            points.push_back({x, bench::FloorHeight(x, z) + 1.2f, z});
            dirs.push_back({std::cos(ang), 0, std::sin(ang)});
        }
    }
    void Describe(benchmark::State& state) const {
        state.counters["colliders"] = static_cast<double>(physics.colliders().size());
        state.counters["triggers"] = counts.triggers;
        state.counters["bodies"] = counts.bodies;
    }
};

Scene& TheScene() {
    static Scene s;
    return s;
}

// 1,000 sweeps of a 0.5 m sphere over `range(0)` metres.
void BM_SphereCasts1000(benchmark::State& state) {
    Scene& s = TheScene();
    const float dist = static_cast<float>(state.range(0));
    long hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < s.points.size(); ++i) {
            ew::RaycastHit hit;
            hits += s.physics.SphereCast(s.points[i], 0.5f, s.dirs[i], hit, dist);
        }
    }
    benchmark::DoNotOptimize(hits);
    s.Describe(state);
    state.counters["hit_ratio"] = static_cast<double>(hits) / (state.iterations() * 1000.0);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SphereCasts1000)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);

// 1,000 rays of 50 m, straight ahead and 30° down at the floor.
void BM_Raycasts1000(benchmark::State& state) {
    Scene& s = TheScene();
    long hits = 0;
    for (auto _ : state)
        for (size_t i = 0; i < s.points.size(); ++i) {
            ew::Vector3 d = s.dirs[i];
            if (i % 2) d = ew::Vector3{d.x * 0.866f, -0.5f, d.z * 0.866f};
            hits += s.physics.Raycast(s.points[i], d, 50.0f);
        }
    benchmark::DoNotOptimize(hits);
    s.Describe(state);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Raycasts1000)->Unit(benchmark::kMillisecond);

// 1,000 overlap tests of radius `range(0)` metres (they all touch the floor).
void BM_OverlapSpheres1000(benchmark::State& state) {
    Scene& s = TheScene();
    size_t found = 0;
    const float radius = static_cast<float>(state.range(0));
    for (auto _ : state)
        for (auto& p : s.points) found += s.physics.OverlapSphere(p, radius).size();
    benchmark::DoNotOptimize(found);
    s.Describe(state);
    state.counters["found_per_query"] = static_cast<double>(found) / (state.iterations() * 1000.0);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OverlapSpheres1000)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

// One fixed step of the whole world: sync, simulation of the loot bodies, trigger pairs.
void BM_PhysicsStep(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) s.physics.Simulate(0.02f);
    s.Describe(state);
    state.counters["trigger_pairs"] = static_cast<double>(s.physics.triggerPairCount());
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
