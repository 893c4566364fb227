// Query and step costs against a world the size of the default one (about 2,000 colliders).
#include <benchmark/benchmark.h>

#include <random>

#include "BenchWorld.h"

namespace {

struct Forest {
    ew::World w;
    ew::PhysicsWorld& physics = w.Service<ew::PhysicsWorld>();
    std::vector<ew::Vector3> points, dirs;
    Forest() {
        ew::Logger::SetConsole(false);
        bench::BuildForest(w);
        w.RunFor(2.0, 0.02);  // let the loot settle
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> p(-90.0f, 90.0f), a(0.0f, 6.2831853f);
        for (int i = 0; i < 1000; ++i) {
            float x = p(rng), z = p(rng), ang = a(rng);
            points.push_back({x, bench::Hill(x, z) + 1.2f, z});
            dirs.push_back({std::cos(ang), 0, std::sin(ang)});
        }
    }
};

Forest& TheForest() {
    static Forest f;
    return f;
}

void BM_SphereCasts1000(benchmark::State& state) {
    Forest& f = TheForest();
    int hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < f.points.size(); ++i) {
            ew::RaycastHit hit;
            hits += f.physics.SphereCast(f.points[i], 0.5f, f.dirs[i], hit, 10.0f);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["colliders"] = static_cast<double>(f.physics.colliders().size());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SphereCasts1000)->Unit(benchmark::kMillisecond);

void BM_Raycasts1000(benchmark::State& state) {
    Forest& f = TheForest();
    int hits = 0;
    for (auto _ : state)
        for (size_t i = 0; i < f.points.size(); ++i) hits += f.physics.Raycast(f.points[i], f.dirs[i], 50.0f);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Raycasts1000)->Unit(benchmark::kMillisecond);

void BM_OverlapSpheres1000(benchmark::State& state) {
    Forest& f = TheForest();
    size_t found = 0;
    const float radius = static_cast<float>(state.range(0));
    for (auto _ : state)
        for (auto& p : f.points) found += f.physics.OverlapSphere(p, radius).size();
    benchmark::DoNotOptimize(found);
    state.counters["found_per_query"] = static_cast<double>(found) / (state.iterations() * 1000.0);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OverlapSpheres1000)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

// One fixed step of the whole forest: sync, simulation of 300 loot bodies, trigger pairs.
void BM_PhysicsStep(benchmark::State& state) {
    Forest& f = TheForest();
    for (auto _ : state) f.physics.Simulate(0.02f);
    state.counters["trigger_pairs"] = static_cast<double>(f.physics.triggerPairCount());
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMillisecond);

}  // namespace
