// The master's frame during an orc raid: five players in a room on the in-process network, the game's
// campfire and sky, both orc houses of the default world shown (two players stand at each) and a full
// raid wave (the third: four green raiders and two red archers) on its way to the fire. Only the
// master's own frame is timed. And the replay a fifth player gets when joining in the middle of a raid.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <engine/Clock.h>
#include <engine/Log.h>
#include <engine/World.h>
#include <engine/navigation/NavMeshSurface.h>
#include <engine/physics/Collider.h>
#include <net/InProcNetwork.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/OrcHouse.h"
#include "AI/OrcManager.h"
#include "AI/OrcMovement.h"
#include "BenchPlayer.h"
#include "BenchRoom.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerLayers.h"
#include "content/Pieces.h"

namespace {

constexpr double kFrame = 1.0 / 30.0;

void RegisterPieces(ew::World& w) {
    w.RegisterScene("GameScene", [](ew::World& world) {
        auto* ground = world.CreateObject("Ground");
        ground->layer = PlayerLayers::Ground;
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<ew::BoxCollider>()->size = {200, 1, 200};
        ground->AddComponent<ew::NavMeshSurface>();
        content::BuildCampfireAndSky(world);
        content::BuildOrcs(world);
    });
    content::RegisterCampfireTemplates(w);
    content::RegisterOrcTemplates(w);
    w.RegisterTemplate("Scrap", [](ew::World& world) {
        auto* o = world.CreateObject("Scrap");
        o->AddComponent<net::NetworkedObject>();
        return o;
    });
    bench::RegisterBenchPlayer(w, true);
}

using RoomPeers = bench::BenchRoom;

// Players at the houses (two each) and, with five, one by the fire; the houses open at any level.
const ew::Vector3 kStands[] = {{66, 0, 52}, {74, 0, 52}, {-70, 0, -56}, {-78, 0, -56}, {3, 0, 3}};

// A room of `players` whose first member is the master; every player stands at its place, the fire is
// at the level of the second house, and the third wave has been sent.
std::unique_ptr<RoomPeers> Raid(int players) {
    ew::Logger::SetConsole(false);
    auto room = std::make_unique<RoomPeers>(RegisterPieces);
    ew::World& master = room->Add("p0");
    net::Network::Of(master).client().CreateRoom("r");
    room->Run(1, kFrame);
    net::Network::Of(master).client().LoadScene("GameScene");
    room->Run(1, kFrame);
    for (int i = 1; i < players; ++i) {
        ew::World& w = room->Add(("p" + std::to_string(i)).c_str());
        net::Network::Of(w).client().JoinRoom("r");
        room->Run(2, kFrame);
    }
    for (auto& w : room->worlds) {
        ew::World::Scope scope(*w);
        Fireplace::Instance()->_Level = 5;
    }
    {
        ew::World::Scope scope(master);
        Fireplace::Instance()->currentFuel = 1e6f;
        Fireplace::Instance()->maxFuel = 2e6f;
        Fireplace::Instance()->burnRate = 0;
    }
    for (int i = 0; i < players; ++i) {
        ew::World& w = *room->worlds[static_cast<size_t>(i)];
        ew::World::Scope scope(w);
        net::Network::Of(w).Instantiate("BenchPlayer", kStands[i % 5], ew::Quaternion::identity());
    }
    room->Run(2, kFrame);
    {
        ew::World::Scope scope(master);
        OrcManager* manager = OrcManager::Instance();
        manager->currentWaveIndex = 1;  // the next wave is the third, the largest
        manager->skipNight = 0;
        manager->StartNextWave();
    }
    room->Run(10, kFrame);  // the wave is out, the houses' orcs think
    return room;
}

void BM_MasterFrameInARaidWithBothHousesAndFivePlayers(benchmark::State& state) {
    auto room = Raid(5);
    ew::World& master = *room->worlds.front();
    const size_t orcs = master.FindObjectsOfType<OrcMovement>().size();
    for (auto _ : state) {
        state.PauseTiming();
        room->clock.Advance(kFrame);
        room->network.Run();
        state.ResumeTiming();
        master.Step();
        state.PauseTiming();
        room->network.Run();
        for (size_t i = 1; i < room->worlds.size(); ++i) room->worlds[i]->Step();
        room->network.Run();
        state.ResumeTiming();
    }
    state.counters["orcs"] = static_cast<double>(orcs);
}
BENCHMARK(BM_MasterFrameInARaidWithBothHousesAndFivePlayers)->Unit(benchmark::kMicrosecond);

// Four players in the raid, then a fifth joins: the counters are the size of its replay.
void BM_LateJoinerReplayMidRaid(benchmark::State& state) {
    for (auto _ : state) {
        auto room = Raid(4);
        room->Run(30, kFrame);  // half a minute of fighting: blows, arrows, the fire drained
        ew::World& master = *room->worlds.front();
        const size_t orcs = master.FindObjectsOfType<OrcMovement>().size();
        ew::World& joiner = room->Add("joiner");
        net::Network::Of(joiner).client().JoinRoom("r");
        room->Run(2, kFrame);
        const auto& stats = net::Network::Of(joiner).client().stats();
        state.counters["replayCalls"] = static_cast<double>(stats.lastJoinReplayCount);
        state.counters["replayBytes"] = static_cast<double>(stats.lastJoinReplayBytes);
        state.counters["orcs"] = static_cast<double>(orcs);
        state.counters["joinerOrcs"] =
            static_cast<double>(joiner.FindObjectsOfType<OrcMovement>(true).size());
    }
}
BENCHMARK(BM_LateJoinerReplayMidRaid)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
