// What the runtime itself costs per frame: an empty world, and a world of 10,000 updating components.
#include <benchmark/benchmark.h>

#include "engine/World.h"

namespace {

struct Spinner : ew::Component {
    float angle = 0;
    // With a deltaTime of 1/60 s each call adds 1.5 to the angle (90 / 60).
    void Update() override { angle += time().deltaTime * 90.0f; }
};

struct Inert : ew::Component {};

void BM_EmptyFrame(benchmark::State& state) {
    ew::World w;
    for (auto _ : state) w.Advance(1.0 / 60.0);
}
BENCHMARK(BM_EmptyFrame);

void BM_UpdatingComponents(benchmark::State& state) {
    ew::World w;
    for (int i = 0; i < state.range(0); ++i) w.CreateObject("o")->AddComponent<Spinner>();
    for (auto _ : state) w.Advance(1.0 / 60.0);
    // Items are component updates: 100 timed frames over 10,000 components report 1,000,000, so
    // the rate reads as components per second rather than frames per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdatingComponents)->Arg(10000);

// Data-only components must cost nothing per frame.
void BM_InertComponents(benchmark::State& state) {
    ew::World w;
    for (int i = 0; i < state.range(0); ++i) w.CreateObject("o")->AddComponent<Inert>();
    for (auto _ : state) w.Advance(1.0 / 60.0);
}
BENCHMARK(BM_InertComponents)->Arg(10000);

struct Waiter : ew::Component {
    void Start() override { StartRoutine(Loop()); }
    // Loops forever, parked between resumptions: at 1/60 s a frame a 0.5 s wait spans about 30
    // frames, so the benchmark mostly measures routines that are waiting, not running.
    ew::Routine Loop() {
        while (true) co_await ew::WaitSeconds(0.5);
    }
};

void BM_WaitingRoutines(benchmark::State& state) {
    ew::World w;
    for (int i = 0; i < state.range(0); ++i) w.CreateObject("o")->AddComponent<Waiter>();
    for (auto _ : state) w.Advance(1.0 / 60.0);
}
BENCHMARK(BM_WaitingRoutines)->Arg(1000);

}  // namespace
