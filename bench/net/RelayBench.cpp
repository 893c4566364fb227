// The room service's relay on one thread, without sockets: a member of a room of five sends a remote
// call or its observed state, and the service reads it and hands the one encoding to the four others.
// What it measures is the service's own cost per message (decoding, reading, checks, writing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <engine/Clock.h>
#include <engine/Log.h>

#include "net/Codec.h"
#include "net/room/RoomService.h"

// Heap allocations, counted so that each benchmark reports how many one message costs.
namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// (GCC takes the free below for a mismatch with the new it inlined elsewhere; they are this pair.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace net;

// Runs `one` per iteration and reports the heap allocations of each.
template <class F>
void Measure(benchmark::State& state, F&& one) {
    const uint64_t before = gAllocations.load();
    for (auto _ : state) one();
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before) /
                                                  static_cast<double>(state.iterations()));
}

struct CountingEndpoint : room::Endpoint {
    std::size_t bytes = 0;
    void Deliver(std::shared_ptr<const std::string> b) override { bytes += b->size(); }
    void Close(const std::string&) override {}
};

// Five members in room "R"; the first is the sender.
struct Room5 {
    ew::VirtualClock clock;
    room::RoomService service;
    std::vector<std::shared_ptr<CountingEndpoint>> eps;
    std::vector<room::RoomService::SessionPtr> sessions;
    static room::ServiceConfig Config() {
        room::ServiceConfig c;
        c.logRooms = false;
        c.ratePerSecond = 1e12;
        c.rateBurst = 1e12;
        return c;
    }
    Room5() : service(Config(), clock) {
        ew::Logger::SetConsole(false);
        for (int i = 0; i < 5; ++i) {
            eps.push_back(std::make_shared<CountingEndpoint>());
            sessions.push_back(service.Attach(eps.back()));
            const std::string user = "u" + std::to_string(i);
            service.OnMessage(sessions.back(), codec::Encode(Value(Array{2, 1, user, user})));
            service.OnMessage(sessions.back(),
                              i == 0 ? codec::Encode(Value(Array{5, "R", Table{}}))
                                     : codec::Encode(Value(Array{6, "R", Value(), Value(), 0})));
        }
        // The sender's player object.
        service.OnMessage(
            sessions[0],
            codec::Encode(Value(Array{10, 1001, "Player", ew::Vector3{}, ew::Quaternion{}, Value(), 1, 0})));
    }
};

void BM_RelayCall(benchmark::State& state) {
    Room5 room;
    // RPC_SetFuel-like call to the others: [op, viewId, name, target, targetActor, args, latestOnly]
    const std::string call = codec::Encode(
        Value(Array{9, 1001, "RPC_SyncTransform", 3, 0, Array{ew::Vector3{1, 2, 3}, 0.5f, 7, "Axe"}, false}));
    Measure(state, [&] { room.service.OnMessage(room.sessions[0], call); });
}
BENCHMARK(BM_RelayCall);

void BM_RelayState(benchmark::State& state) {
    Room5 room;
    const std::string observed = codec::Encode(
        Value(Array{15, 1001, Array{ew::Vector3{1, 2, 3}, ew::Quaternion{0, 0.7071f, 0, 0.7071f}, 0.25f}}));
    Measure(state, [&] { room.service.OnMessage(room.sessions[0], observed); });
}
BENCHMARK(BM_RelayState);

}  // namespace

BENCHMARK_MAIN();
