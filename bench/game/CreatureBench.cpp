// What the creatures cost: the master's frame of the default world with ten wolves chasing, the moose
// hunting and five players (the navigation included), the same world without them, the build of the
// world's navigation surface, and the bytes a creature costs on the wire each second, chasing and idle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <engine/Clock.h>
#include <engine/Log.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/navigation/NavMesh.h>
#include <engine/physics/Collider.h>
#include <net/InProcNetwork.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/MooseAI.h"
#include "AI/MooseManager.h"
#include "AI/WolfAI.h"
#include "BenchPlayer.h"
#include "BenchRoom.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "content/Content.h"

namespace {

constexpr double kFrame = 1.0 / 30.0;

// Peers of a room on the in-process network, all on one virtual clock, with the whole game's content.
struct Room : bench::BenchRoom {
    Room()
        : BenchRoom([](ew::World& w) {
              content::RegisterContent(w);
              bench::RegisterBenchPlayer(w, false);
          }) {}
    void Frame() { Run(kFrame); }
    ew::World& Host() {
        ew::World& m = Add("master");
        net::Network::Of(m).client().CreateRoom("r");
        Run(1);
        net::Network::Of(m).client().LoadScene("GameScene");
        Run(2);
        return m;
    }
};

// Players walking slow circles of 6 m around a point, as their owner (the master here) moves them.
struct Walkers {
    std::vector<ew::SceneObject*> players;
    std::vector<ew::Vector3> centres;
    double t = 0;
    void Spawn(ew::World& w, int n, ew::Vector3 around) {
        ew::World::Scope scope(w);
        for (int i = 0; i < n; ++i) {
            ew::Vector3 c = around + ew::Vector3(12.0f * i, 0, 0);
            players.push_back(net::Network::Of(w).Instantiate("BenchPlayer", c, {}));
            centres.push_back(c);
        }
    }
    void Step() {
        t += kFrame;
        for (size_t i = 0; i < players.size(); ++i) {
            float a = static_cast<float>(t * 0.5 + i);
            players[i]->transform().SetPosition(centres[i] +
                                                ew::Vector3(6 * std::sin(a), 0.05f, 6 * std::cos(a)));
        }
    }
};

std::vector<int> SpawnWolves(ew::World& w, int n, const std::vector<ew::Vector3>& near) {
    ew::World::Scope scope(w);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
        ew::Vector3 at = near[i % near.size()] + ew::Vector3(3, 0, 3 + i % 2);
        if (auto* o = net::Network::Of(w).Instantiate("Wolf", at, {}, net::Scope::Room))
            ids.push_back(o->GetComponent<net::NetworkedObject>()->viewId());
    }
    return ids;
}

// The master's frame: the default world (trees, fire, clock, ponds, spawner) with five players walking
// 30-80 m out; with `creatures`, ten wolves chase them and the moose hunts (a night that is not the
// first). Only the master's frame is timed.
void MasterFrame(benchmark::State& state, bool creatures) {
    ew::Logger::SetConsole(false);
    Room room;
    ew::World& master = room.Host();
    Walkers walkers;
    walkers.Spawn(master, 5, {30, 0, -40});
    if (creatures) {
        SpawnWolves(master, 10, walkers.centres);
        ew::World::Scope scope(master);
        auto* manager = master.FindObjectOfType<MooseManager>();
        manager->firstNight = false;
        if (auto* clock = master.Instance<DayNightCycle>()) {
            // A night that lasts the whole measurement.
            clock->SetEnabled(false);
            clock->isNight = true;
            manager->OnNight();
        }
    }
    for (int i = 0; i < 150; ++i) {
        walkers.Step();
        room.Frame();
    }
    auto* moose = master.FindObjectOfType<MooseAI>();
    for (auto _ : state) {
        state.PauseTiming();
        walkers.Step();
        room.clock.Advance(kFrame);
        room.network.Run();
        state.ResumeTiming();
        master.Step();
    }
    int chasing = 0;
    for (auto* wolf : master.FindObjectsOfType<WolfAI>())
        chasing += wolf->currentState == WolfAI::State::Chase;
    // The spawner's two level-0 wolves patrol 60 m out besides the ten.
    state.counters["wolves"] = static_cast<double>(master.FindObjectsOfType<WolfAI>().size());
    state.counters["chasing"] = chasing;
    state.counters["mooseOut"] = moose && moose->IsHunting() ? 1 : 0;
}
void BM_MasterFrameTenWolvesMooseFivePlayers(benchmark::State& state) {
    MasterFrame(state, true);
}
void BM_MasterFrameFivePlayersNoHunters(benchmark::State& state) {
    MasterFrame(state, false);
}
BENCHMARK(BM_MasterFrameTenWolvesMooseFivePlayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterFrameFivePlayersNoHunters)->Unit(benchmark::kMicrosecond);

// The navigation surface of the default world, built again and again from the loaded scene.
void BM_NavMeshBuildOfTheGameScene(benchmark::State& state) {
    ew::Logger::SetConsole(false);
    Room room;
    ew::World& master = room.Host();
    auto& nav = master.Service<ew::NavMeshWorld>();
    for (auto _ : state) {
        ew::World::Scope scope(master);
        benchmark::DoNotOptimize(nav.Build());
    }
    state.counters["polygons"] = nav.polygonCount();
}
BENCHMARK(BM_NavMeshBuildOfTheGameScene)->Unit(benchmark::kMillisecond);

// Bytes the master sends each second for one creature, over a room of two, less the same room without
// it: a wolf patrolling alone, a wolf chasing a walking player, the moose hunting one.
enum class Wire { WolfIdle, WolfChasing, MooseHunting };
void CreatureWire(benchmark::State& state, Wire what) {
    ew::Logger::SetConsole(false);
    double perSecond = 0;
    for (auto _ : state) {
        auto measure = [&](bool withCreature) {
            Room room;
            ew::World& master = room.Host();
            ew::World& guest = room.Add("guest");
            net::Network::Of(guest).client().JoinRoom("r");
            room.Run(3);
            Walkers walkers;
            walkers.Spawn(master, 1,
                          what == Wire::WolfIdle ? ew::Vector3(-60, 0, -60) : ew::Vector3(30, 0, -40));
            if (withCreature && what != Wire::MooseHunting) {
                SpawnWolves(master, 1,
                            {what == Wire::WolfIdle ? ew::Vector3(40, 0, -40) : walkers.centres[0]});
            } else if (withCreature) {
                ew::World::Scope scope(master);
                auto* manager = master.FindObjectOfType<MooseManager>();
                manager->firstNight = false;
                master.Instance<DayNightCycle>()->SetEnabled(false);
                master.Instance<DayNightCycle>()->isNight = true;
                manager->OnNight();
            }
            for (int i = 0; i < 150; ++i) {
                walkers.Step();
                room.Frame();
            }
            const auto before = net::Network::Of(master).client().stats().bytesOut;
            const int frames = 600;  // 20 s
            for (int i = 0; i < frames; ++i) {
                walkers.Step();
                room.Frame();
            }
            const double seconds = frames * kFrame;
            return static_cast<double>(net::Network::Of(master).client().stats().bytesOut - before) / seconds;
        };
        perSecond = measure(true) - measure(false);
    }
    state.counters["bytesPerSecond"] = perSecond;
}
void BM_WireWolfIdle(benchmark::State& state) {
    CreatureWire(state, Wire::WolfIdle);
}
void BM_WireWolfChasing(benchmark::State& state) {
    CreatureWire(state, Wire::WolfChasing);
}
void BM_WireMooseHunting(benchmark::State& state) {
    CreatureWire(state, Wire::MooseHunting);
}
BENCHMARK(BM_WireWolfIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WireWolfChasing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WireMooseHunting)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
