// Navigation mesh build time for a world laid out like the default one (200 × 200 m), and 50 agents
// pathing at once over it.
#include <benchmark/benchmark.h>

#include <random>

#include "BenchWorld.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"

namespace {

// Only the loot count changes. BuildDefaultWorld places loot last, so leaving it out shifts none
// of the earlier random draws: trees, chests and rocks stand where they do in the full world.
bench::WorldOptions NoLoot() {
    bench::WorldOptions o;
    o.loot = 0;
    return o;
}

void BM_NavMeshBuild(benchmark::State& state) {
    ew::Logger::SetConsole(false);
    ew::World w;
    bench::WorldCounts n = bench::BuildDefaultWorld(w, NoLoot());
    auto& nav = w.Service<ew::NavMeshWorld>();
    for (auto _ : state) benchmark::DoNotOptimize(nav.Build());
    state.counters["polygons"] = nav.polygonCount();
    // 49 with these options: 40 rocks, 4 huts, 2 orc houses, the watchtower, the workbench and the
    // campfire wall, which counts once for its 12 segments.
    state.counters["obstacles"] = n.obstacles;
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// Re-carving after a building is placed: the tiles under a 6 × 6 m footprint are rebuilt.
void BM_NavMeshUpdateArea(benchmark::State& state) {
    ew::Logger::SetConsole(false);
    ew::World w;
    bench::BuildDefaultWorld(w, NoLoot());
    auto& nav = w.Service<ew::NavMeshWorld>();
    // Built before the hut exists, so carving it in is left to the timed updates.
    nav.Build();
    ew::SceneObject* hut = w.CreateObject("PlacedBuilding");
    // Half the 3 m height, so the box spans y 0 to 3 and its base lies just under the floor, which
    // is about 0.2 high here.
    hut->transform().SetPosition({20, 1.5f, 20});
    hut->AddComponent<ew::BoxCollider>()->size = {6, 3, 6};
    hut->AddComponent<ew::NavMeshObstacle>();
    ew::Bounds area(hut->transform().position(), {6, 3, 6});
    for (auto _ : state) benchmark::DoNotOptimize(nav.UpdateArea(area));
    state.counters["polygons"] = nav.polygonCount();
}
BENCHMARK(BM_NavMeshUpdateArea)->Unit(benchmark::kMillisecond)->Iterations(10);

struct Pack {
    ew::World w;
    // Initialized from w, so it must stay declared after it.
    ew::NavMeshWorld& nav = w.Service<ew::NavMeshWorld>();
    std::mt19937 rng{3};
    std::vector<ew::NavMeshAgent*> agents;
    Pack() {
        ew::Logger::SetConsole(false);
        bench::BuildDefaultWorld(w, NoLoot());
        nav.Build();
        for (int i = 0; i < 50; ++i) {
            auto* a = w.CreateObject("Wolf")->AddComponent<ew::NavMeshAgent>();
            a->radius = 0.4f;
            a->height = 0.8f;
            a->speed = 5;
            a->Warp(RandomPoint());
            agents.push_back(a);
        }
    }
    // Draws spots within 90 m of the centre on each axis until one has mesh within 3 m, then
    // returns the point on the mesh. Call it only after Build(): a hit is the only way out of the
    // loop.
    ew::Vector3 RandomPoint() {
        std::uniform_real_distribution<float> p(-90.0f, 90.0f);
        ew::NavMeshHit hit;
        while (true) {
            float x = p(rng), z = p(rng);
            if (nav.SamplePosition({x, bench::FloorHeight(x, z), z}, hit, 3.0f)) return hit.position;
        }
    }
};

// Planning: 50 agents each given a new destination somewhere in the world.
void BM_SetDestination50(benchmark::State& state) {
    Pack pack;
    // Drawn before the loop so that sampling is not timed.
    std::vector<ew::Vector3> targets;
    for (int i = 0; i < 500; ++i) targets.push_back(pack.RandomPoint());
    // Runs on across iterations: 500 targets over 50 agents give each agent 10 destinations in
    // turn before they repeat. The world is never advanced here, so only planning is measured.
    size_t k = 0;
    long planned = 0;
    for (auto _ : state)
        for (auto* a : pack.agents) planned += a->SetDestination(targets[k++ % targets.size()]);
    state.counters["planned_ratio"] = static_cast<double>(planned) / (state.iterations() * 50.0);
}
BENCHMARK(BM_SetDestination50)->Unit(benchmark::kMicrosecond);

// Steering: one frame (1/30 s) of 50 agents walking to random destinations, each given a new one when it
// arrives.
void BM_Agents50Frame(benchmark::State& state) {
    Pack pack;
    for (auto* a : pack.agents) a->SetDestination(pack.RandomPoint());
    long arrivals = 0;
    for (auto _ : state) {
        pack.w.Advance(1.0 / 30.0);
        // Checked inside the timed loop, so a frame's cost includes finding and planning new
        // destinations for the agents that arrived.
        for (auto* a : pack.agents)
            if (a->remainingDistance() <= 0.5f) {
                a->SetDestination(pack.RandomPoint());
                ++arrivals;
            }
    }
    state.counters["arrivals"] = static_cast<double>(arrivals);
}
BENCHMARK(BM_Agents50Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
