// The master's frame with the world clock and the campfire (the sky-and-campfire piece of the content,
// a solo game in offline mode, the local player standing by the fire so the marker runs), with the heap
// allocations one frame makes in steady state; and the size of the replay that a player joining a room
// after an hour of play receives.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <engine/Camera.h>
#include <engine/Clock.h>
#include <engine/Log.h>
#include <engine/World.h>
#include <net/InProcNetwork.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "BenchRoom.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerMovement.h"
#include "content/Pieces.h"

// ---- allocation counter ------------------------------------------------------------------------------
// Every allocation of the process goes through here (malloc and free behind the standard forms; GCC's
// pairing check cannot see that they match).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{true};  // off while other peers and the room service run
}  // namespace
void* operator new(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr double kFrame = 1.0 / 30.0;

void RegisterPieces(ew::World& w) {
    w.RegisterScene("GameScene", [](ew::World& world) { content::BuildCampfireAndSky(world); });
    content::RegisterCampfireTemplates(w);
    w.RegisterTemplate("BenchPlayer", [](ew::World& world) {
        auto* o = world.CreateObject("BenchPlayer");
        o->tag = "Player";
        o->AddComponent<net::NetworkedObject>();
        auto* cam = world.CreateObject("Camera", o);
        cam->tag = "MainCamera";
        cam->transform().localPosition = ew::Vector3(0, 1.7f, -4);
        auto* camera = cam->AddComponent<ew::Camera>();
        auto* movement = o->AddComponent<PlayerMovement>();
        movement->_MainCamera = camera;
        return o;
    });
}

// A solo game with the world scene loaded and the local player 4 m from the fire, in rain.
struct SoloWorld {
    ew::World world;
    SoloWorld() {
        ew::Logger::SetConsole(false);
        RegisterPieces(world);
        ew::World::Scope scope(world);
        auto& client = net::Network::Of(world).client();
        client.SetOfflineMode(true);
        client.CreateRoom("Solo");
        for (int i = 0; i < 10 && !client.InRoom(); ++i) world.Advance(kFrame);
        client.LoadScene("GameScene");
        for (int i = 0; i < 10 && !DayNightCycle::Instance(); ++i) world.Advance(kFrame);
        auto* player = net::Network::Of(world).Instantiate("BenchPlayer", {4, 0, 0}, {});
        auto* clock = DayNightCycle::Instance();
        clock->rainChance = 1;
        clock->rainDuration = 1e9f;
        clock->SetLocalPlayer(player ? &player->transform() : nullptr);
        Fireplace::Instance()->currentFuel = 1e6f;
        Fireplace::Instance()->maxFuel = 2e6f;
        for (int i = 0; i < 600; ++i) world.Advance(kFrame);  // 20 s: rain has started, caches are warm
    }
};

void BM_SoloMasterFrameWithClockAndFire(benchmark::State& state) {
    SoloWorld solo;
    ew::World::Scope scope(solo.world);
    if (!DayNightCycle::Instance() || !DayNightCycle::Instance()->isRaining ||
        !Fireplace::Instance()->_initialized) {
        state.SkipWithError("the solo world did not come up");
        return;
    }
    long frames = 0;
    const long before = gAllocations.load();
    for (auto _ : state) {
        solo.world.Advance(kFrame);
        ++frames;
    }
    state.counters["allocs/frame"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_SoloMasterFrameWithClockAndFire);

// An empty world in the same solo room: what a frame costs without the clock and the fire.
void BM_SoloFrameBaseline(benchmark::State& state) {
    ew::World world;
    ew::World::Scope scope(world);
    auto& client = net::Network::Of(world).client();
    client.SetOfflineMode(true);
    client.CreateRoom("Solo");
    for (int i = 0; i < 600; ++i) world.Advance(kFrame);
    long frames = 0;
    const long before = gAllocations.load();
    for (auto _ : state) {
        world.Advance(kFrame);
        ++frames;
    }
    state.counters["allocs/frame"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_SoloFrameBaseline);

// Peers of a room on the in-process network, all on one virtual clock.
struct RoomPeers : bench::BenchRoom {
    RoomPeers() : BenchRoom(RegisterPieces) {}
};

// The master of a room of three: the clock and the fire send their state every frame. Only the master's
// own frame is timed and counted (the room service and the other peers run outside the timing).
void BM_OnlineMasterFrameInARoomOfThree(benchmark::State& state) {
    ew::Logger::SetConsole(false);
    RoomPeers room;
    ew::World& master = room.Add("master");
    net::Network::Of(master).client().CreateRoom("r");
    room.Run(1, kFrame);
    net::Network::Of(master).client().LoadScene("GameScene");
    room.Run(1, kFrame);
    for (const char* name : {"b", "c"}) {
        ew::World& w = room.Add(name);
        net::Network::Of(w).client().JoinRoom("r");
        room.Run(2, kFrame);
    }
    {
        ew::World::Scope scope(master);
        Fireplace::Instance()->currentFuel = 1e6f;
        Fireplace::Instance()->maxFuel = 2e6f;
    }
    room.Run(5, kFrame);
    long frames = 0, allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gCounting = false;
        room.clock.Advance(kFrame);
        room.network.Run();
        gCounting = true;
        const long before = gAllocations.load();
        state.ResumeTiming();
        master.Step();
        state.PauseTiming();
        allocations += gAllocations.load() - before;
        gCounting = false;
        room.network.Run();
        for (size_t i = 1; i < room.worlds.size(); ++i) room.worlds[i]->Step();
        room.network.Run();
        gCounting = true;
        ++frames;
        state.ResumeTiming();
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_OnlineMasterFrameInARoomOfThree);

// A room on the in-process network: the master plays an hour (feeding the fire, relighting it, rain,
// nights), then a second player joins; the counters are the size of the replay it receives.
void BM_LateJoinerReplayAfterAnHour(benchmark::State& state) {
    for (auto _ : state) {
        RoomPeers room;
        ew::World& master = room.Add("master");
        auto& mc = net::Network::Of(master).client();
        mc.CreateRoom("r");
        room.Run(1, kFrame);
        mc.LoadScene("GameScene");
        room.Run(1, kFrame);
        DayNightCycle* dnc = master.Instance<DayNightCycle>();
        Fireplace* fire = master.Instance<Fireplace>();
        {
            ew::World::Scope scope(master);
            auto* player = master.CreateObject("LocalPlayer");
            dnc->rainChance = 0.5f;
            dnc->SetLocalPlayer(&player->transform());
        }
        for (int i = 0; i < 180; ++i) {  // 3600 s in 20 s steps
            room.Run(20, 0.25);
            ew::World::Scope scope(master);
            fire->AddFuel(fire->IsBurning() ? 30.0f : Fireplace::AD_FUEL);
        }
        ew::World& joiner = room.Add("joiner");
        net::Network::Of(joiner).client().JoinRoom("r");
        room.Run(2, kFrame);
        const auto& stats = net::Network::Of(joiner).client().stats();
        state.counters["replayCalls"] = static_cast<double>(stats.lastJoinReplayCount);
        state.counters["replayBytes"] = static_cast<double>(stats.lastJoinReplayBytes);
        state.counters["fireLevel"] = fire->_Level;
        state.counters["day"] = dnc->currentDay;
    }
}
BENCHMARK(BM_LateJoinerReplayAfterAnHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
