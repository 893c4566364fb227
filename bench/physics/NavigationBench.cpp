// Navigation mesh build time for the default-world-sized forest, and 50 agents pathing at once.
#include <benchmark/benchmark.h>

#include <random>

#include "BenchWorld.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"

namespace {

void BM_NavMeshBuild(benchmark::State& state) {
    ew::Logger::SetConsole(false);
    ew::World w;
    bench::ForestOptions o;
    o.loot = 0;
    bench::BuildForest(w, o);
    auto& nav = w.Service<ew::NavMeshWorld>();
    for (auto _ : state) benchmark::DoNotOptimize(nav.Build());
    state.counters["polygons"] = nav.polygonCount();
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame (1/30 s) of 50 wolves chasing random destinations across the forest.
void BM_Agents50(benchmark::State& state) {
    ew::Logger::SetConsole(false);
    ew::World w;
    bench::ForestOptions o;
    o.loot = 0;
    bench::BuildForest(w, o);
    auto& nav = w.Service<ew::NavMeshWorld>();
    nav.Build();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> p(-90.0f, 90.0f);
    auto randomPoint = [&]() {
        ew::NavMeshHit hit;
        while (true) {
            float x = p(rng), z = p(rng);
            if (nav.SamplePosition({x, bench::Hill(x, z), z}, hit, 2.0f)) return hit.position;
        }
    };
    std::vector<ew::NavMeshAgent*> agents;
    for (int i = 0; i < 50; ++i) {
        auto* a = w.CreateObject("wolf")->AddComponent<ew::NavMeshAgent>();
        a->radius = 0.4f;
        a->speed = 5;
        a->Warp(randomPoint());
        a->SetDestination(randomPoint());
        agents.push_back(a);
    }
    long replans = 0;
    for (auto _ : state) {
        w.Advance(1.0 / 30.0);
        for (auto* a : agents)
            if (a->remainingDistance() <= 0.5f) {
                a->SetDestination(randomPoint());
                ++replans;
            }
    }
    state.counters["arrivals"] = static_cast<double>(replans);
}
BENCHMARK(BM_Agents50)->Unit(benchmark::kMicrosecond);

}  // namespace
