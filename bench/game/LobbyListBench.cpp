// The menu's lobby list with many rooms: the whole list arriving in chunks (as the room service sends
// it), a chunk of player-count changes, and half the rooms closing, with the menu's own entry template.
// Each should grow with the rooms (linearly), not with their square.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "Managers/RoomManagerLobby.h"
#include "content/Pieces.h"

namespace {

constexpr int kChunk = 200;  // rooms per update

net::RoomInfo Room(int i, int count = 1) {
    net::RoomInfo r;
    r.name = "Room_" + std::to_string(i);
    r.playerCount = count;
    r.maxPlayers = 5;
    r.props["hasPwd"] = false;
    return r;
}

struct Menu {
    ew::World world;
    ew::SceneObject* list = nullptr;
    RoomManagerLobby lobby;
    RoomManagerLobby::View view;
    Menu() {
        ew::Logger::SetConsole(false);
        content::RegisterMenuTemplates(world);
        ew::World::Scope scope(world);
        list = ew::CreateUIObject(world, "List", nullptr);
        view.container = &list->transform();
        view.itemTemplate = "RoomListItem";
        view.gap = 8;
    }
    void Apply(const std::vector<net::RoomInfo>& rooms) {
        ew::World::Scope scope(world);
        lobby.Apply(world, view, rooms);
    }
    void Fill(int n) {
        for (int first = 0; first < n; first += kChunk) {
            std::vector<net::RoomInfo> chunk;
            for (int i = first; i < std::min(n, first + kChunk); ++i) chunk.push_back(Room(i));
            Apply(chunk);
        }
    }
};

void BM_LobbyListArrives(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto menu = std::make_unique<Menu>();
        state.ResumeTiming();
        menu->Fill(n);
        state.PauseTiming();
        menu.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LobbyListArrives)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_LobbyCountChanges(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Menu menu;
    menu.Fill(n);
    std::vector<net::RoomInfo> chunk;
    for (int i = 0; i < kChunk; ++i) chunk.push_back(Room(i * (n / kChunk), 2 + i % 3));
    for (auto _ : state) menu.Apply(chunk);
    state.SetItemsProcessed(state.iterations() * kChunk);
}
BENCHMARK(BM_LobbyCountChanges)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_LobbyHalfCloses(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto menu = std::make_unique<Menu>();
        menu->Fill(n);
        std::vector<net::RoomInfo> gone;
        for (int i = 0; i < n; i += 2) {
            gone.push_back(Room(i));
            gone.back().removed = true;
        }
        state.ResumeTiming();
        menu->Apply(gone);
        menu->world.Advance(1.0 / 30);  // the closed rooms' entries go at the end of the frame
        state.PauseTiming();
        menu.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LobbyHalfCloses)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
