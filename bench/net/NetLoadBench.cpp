// Load generator for the room service: R rooms of 5 clients over real loopback sockets, each room
// sending the game's heaviest pattern for a fixed time, against an emberwood-server child process.
//
//   master, every frame (60 Hz): "SyncState" and "RPC_SetFuel" to others, buffered, newest copy only
//   every player, 15 Hz: observed transform state of its player object
//   every room, every 2 s: one call to all
//
// Reports messages per second, relay latency percentiles (send to delivery, both ends in this process),
// the server's resident memory per room, and the size of a late joiner's replay early and late in the
// run. Bounded: stops after --seconds. Usage: net_load_bench [--rooms R] [--seconds S] [--drivers D]
//                                              [--io-threads N] [--server-threads N] [--server PATH]
//                                              [--server-cores LIST] [--generator-cores LIST]
//                                              [--phases aligned|spread] [--io-wait sleep|spin]
//
// LIST is a CPU list as taskset takes it ("0", "1-7", "2,4-6"). With --server-cores the server runs on
// those cores only; with --generator-cores this process (its driver and I/O threads) runs on those, so
// that the generator does not take the server's cores. The generator reports its own CPU, so a run where
// the generator was the limit shows it (its cores near 100 % busy).
//
// Cluster mode (NetLoadCluster.cpp): --nodes N [--node-cores A/B/C] [--redis-cores LIST] runs N nodes
// sharing one redis-server instead of one server, each node on its own CPU list with --server-threads
// threads; room i's master enters through node i mod N and its k-th member through node (i+k) mod N, so
// joins are sent on to the holder. --lobby-latency [--nodes N] [--changes K] [--filler-rooms F] measures
// how long a room's change on one node takes to reach another node's lobby. --list-lobbies URL1,URL2,...
// prints what the lobby of each running node lists.
//
// With --phases aligned (the default) every room sends on the same clock: all masters' frames and all
// players' states go out at the same instants, the worst burst the pattern can make. With --phases
// spread each room keeps its own clock, behind the driver's by a fixed pseudo-random part of the state
// period, as independent game sessions would.
//
// With --io-wait sleep (the default) the generator's I/O threads sleep until the network brings them
// something, so on loopback each server write that finds one asleep also pays for waking it (on a real
// network that wake-up happens on the client's machine). With --io-wait spin they never sleep: they
// look for ready work again and again, yielding the core to the drivers in between, and so keep their
// cores busy. A second measuring mode, beside the default, never instead of it: it takes the wake-up
// of the generator out of the server's CPU and nothing else (the receiving side's TCP work still runs
// in the server's writes on loopback).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <engine/Log.h>

#include "NetLoadCluster.h"
#include "net/Client.h"

#ifndef EMBERWOOD_SERVER_PATH
#define EMBERWOOD_SERVER_PATH "emberwood-server"
#endif

using namespace net;
using Clock = std::chrono::steady_clock;

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Args {
    int rooms = 50;
    double seconds = 10;
    int drivers = 4;
    int ioThreads = 4;
    int serverThreads = 4;
    std::string server = EMBERWOOD_SERVER_PATH;
    std::string serverCores, generatorCores;
    // Cluster mode: this many nodes and one redis-server instead of one server; each node on its part of
    // nodeCores ("A/B/C", a CPU list per node) with serverThreads threads.
    int nodes = 0;
    std::string nodeCores, redisCores;
    bool spreadPhases = false;
    bool spinIo = false;  // --io-wait spin
};

// User and system CPU time of this process so far, in seconds.
double OwnCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

Args Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--rooms")
            a.rooms = std::max(1, std::atoi(v.c_str()));
        else if (k == "--seconds")
            a.seconds = std::clamp(std::atof(v.c_str()), 1.0, 600.0);
        else if (k == "--drivers")
            a.drivers = std::max(1, std::atoi(v.c_str()));
        else if (k == "--io-threads")
            a.ioThreads = std::max(1, std::atoi(v.c_str()));
        else if (k == "--server-threads")
            a.serverThreads = std::max(1, std::atoi(v.c_str()));
        else if (k == "--server")
            a.server = v;
        else if (k == "--server-cores")
            a.serverCores = v;
        else if (k == "--generator-cores")
            a.generatorCores = v;
        else if (k == "--nodes")
            a.nodes = std::clamp(std::atoi(v.c_str()), 0, 16);
        else if (k == "--node-cores")
            a.nodeCores = v;
        else if (k == "--redis-cores")
            a.redisCores = v;
        else if (k == "--phases")
            a.spreadPhases = v == "spread";
        else if (k == "--io-wait")
            a.spinIo = v == "spin";
    }
    return a;
}

struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
    std::string logPath = "/tmp/net_load_bench-server-" + std::to_string(getpid()) + ".log";
    // The server's periodic figures (its own relay times and message rates).
    std::vector<std::string> StatsLines() const {
        std::ifstream f(logPath);
        std::vector<std::string> out;
        for (std::string l; std::getline(f, l);)
            if (l.find("stats:") != std::string::npos) out.push_back(l);
        return out;
    }
    bool Start(const Args& a) {
        int out[2];
        if (pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            if (!a.serverCores.empty() && !netbench::PinToCores(0, a.serverCores, "server")) _exit(126);
            dup2(out[1], 1);
            int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log >= 0 ? log : open("/dev/null", O_WRONLY), 2);
            close(out[0]);
            std::string threads = std::to_string(a.serverThreads);
            execl(a.server.c_str(), a.server.c_str(), "--no-tls", "--allow-ws", "loopback", "--bind",
                  "127.0.0.1", "--port", "0", "--threads", threads.c_str(), "--rate", "5000", "--burst",
                  "10000", "--max-players", "6", "--data-dir", "/tmp", "--stats-interval", "2",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[256];
        while (f && fgets(line, sizeof line, f)) {
            if (const char* p = std::strstr(line, " port ")) {
                port = std::atoi(p + 6);
                break;
            }
        }
        return port > 0;
    }
    // User and system CPU time of the server so far, in seconds.
    double CpuSeconds() const { return netbench::ProcessCpuSeconds(pid); }
    long RssKb() const { return netbench::ProcessRssKb(pid); }
    ~ServerProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        unlink(logPath.c_str());
    }
};

// Per driver thread: latency samples (a bounded reservoir) and counts.
struct Tally {
    std::vector<int64_t> samples;
    uint64_t seen = 0;
    uint64_t received = 0, sent = 0;
    uint32_t rng = 12345;
    void Add(int64_t ns) {
        ++seen;
        if (samples.size() < 200000) {
            samples.push_back(ns);
        } else {
            // Once the reservoir is full, sample number n takes a random slot with probability
            // 200,000 / n, so the 400,000th has one chance in two of being kept. Memory stays
            // bounded while the kept samples still stand for the whole run, not only its start.
            rng = rng * 1664525u + 1013904223u;
            uint64_t j = rng % seen;
            if (j < samples.size()) samples[j] = ns;
        }
    }
};

struct Bot : SceneListener {
    std::unique_ptr<Client> client;
    Tally* tally = nullptr;
    int playerView = 0;
    // The benchmark's calls carry their send time as the first argument. A call marked local is
    // counted as received but not timed, so it does not pull the relay latency down.
    void OnRemoteCall(const RemoteCall& c) override {
        ++tally->received;
        if (c.local || c.args.empty()) return;
        if (auto t = c.args[0].Get<int64_t>()) tally->Add(NowNs() - *t);
    }
    void OnObservedState(int, int, const Value& d) override {
        ++tally->received;
        if (auto* a = d.As<Array>(); a && !a->empty())
            if (auto t = (*a)[0].Get<int64_t>()) tally->Add(NowNs() - *t);
    }
};

struct Room {
    std::string name;
    std::vector<std::unique_ptr<Bot>> bots;  // bots[0] is the master
    int fire = 0;
    int64_t phaseNs = 0;                    // this room's clock runs this much behind the driver's
    int64_t frame = 0, state = 0, all = 0;  // the next frame, state and call to all, by number
};

// Cluster mode: the nodes on their cores (one CPU list each, "A/B/C"), the same settings as one server.
bool StartCluster(const Args& a, netbench::LocalCluster& cluster) {
    netbench::ClusterSetup setup;
    setup.nodes = a.nodes;
    setup.server = a.server;
    setup.threadsPerNode = a.serverThreads;
    setup.redisCores = a.redisCores.empty() ? a.generatorCores : a.redisCores;
    setup.cores = netbench::Split(a.nodeCores, '/');
    setup.serverArgs = {"--no-tls", "--allow-ws",    "loopback", "--rate",     "5000", "--burst",
                        "10000",    "--max-players", "6",        "--data-dir", "/tmp", "--stats-interval",
                        "2"};
    return cluster.Start(setup);
}

// Where the rooms went: a room is held by the node its master ended on (members were sent there).
void ReportClusterRooms(const netbench::LocalCluster& cluster, const std::vector<Room>& rooms) {
    std::vector<int> held(cluster.ports().size() + 1, 0);
    int together = 0;
    for (auto& r : rooms) {
        const int node = cluster.NodeOf(r.bots[0]->client->ServerAddress());
        ++held[static_cast<std::size_t>(node < 0 ? static_cast<int>(cluster.ports().size()) : node)];
        bool same = true;
        for (auto& b : r.bots) same = same && cluster.NodeOf(b->client->ServerAddress()) == node;
        together += same ? 1 : 0;
    }
    std::printf("rooms per node:");
    for (std::size_t i = 0; i < cluster.ports().size(); ++i) std::printf(" %d", held[i]);
    std::printf("; rooms whose 5 clients all ended on the holding node: %d of %zu\n", together, rooms.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--lobby-latency") == 0)
            return netbench::RunLobbyLatency(argc, argv, EMBERWOOD_SERVER_PATH);
    if (argc >= 3 && std::strcmp(argv[1], "--list-lobbies") == 0)
        return netbench::ListLobbies(
            argv[2], argc >= 5 && std::strcmp(argv[3], "--seconds") == 0 ? std::atof(argv[4]) : 2.0);
    Args args = Parse(argc, argv);
    ew::Logger::SetConsole(false);
    ServerProcess server;
    netbench::LocalCluster cluster;
    if (args.nodes > 0 ? !StartCluster(args, cluster) : !server.Start(args)) {
        std::fprintf(stderr, "could not start %s\n", args.server.c_str());
        return 1;
    }
    // The figures of the one server or the sum over the nodes.
    auto serverRss = [&] { return args.nodes > 0 ? cluster.RssKb() : server.RssKb(); };
    auto serverCpuSeconds = [&] { return args.nodes > 0 ? cluster.CpuSeconds() : server.CpuSeconds(); };
    // After the fork, so the server keeps its own cores; before any thread, so every one inherits it.
    if (!args.generatorCores.empty() && !netbench::PinToCores(0, args.generatorCores, "generator")) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long rssIdle = serverRss();
    auto transport = MakeWebSocketTransport(args.ioThreads, args.spinIo);

    ConnectSettings base;
    base.server = "127.0.0.1:" + std::to_string(server.port);  // one server; each bot's node in a cluster
    base.protocol = Protocol::WebSocket;
    base.protocolFallback = false;

    std::vector<Tally> tallies(args.drivers);
    std::vector<Room> rooms(args.rooms);
    auto makeBot = [&](const std::string& user, Tally* t, int node = 0) {
        auto b = std::make_unique<Bot>();
        ClientConfig cfg;
        cfg.transport = transport.get();
        b->client = std::make_unique<Client>(cfg);
        b->client->SetSceneListener(b.get());
        b->client->MarkLatestOnly("SyncState");
        b->client->MarkLatestOnly("RPC_SetFuel");
        b->tally = t;
        auto s = base;
        if (args.nodes > 0) s.server = cluster.Address(node % args.nodes);
        s.userId = user;
        b->client->ConnectUsingSettings(s);
        return b;
    };
    auto serviceAll = [&] {
        for (auto& r : rooms)
            for (auto& b : r.bots) b->client->Service();
    };
    auto waitUntil = [&](auto pred, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            serviceAll();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };

    // Set up: connect, the masters create, the others join.
    std::printf("setting up %d rooms of 5 clients...\n", args.rooms);
    std::fflush(stdout);
    for (int i = 0; i < args.rooms; ++i) {
        rooms[i].name = "bench-" + std::to_string(i);
        // A fixed spread (Knuth's multiplicative hash of the index), so runs stay comparable.
        if (args.spreadPhases) rooms[i].phaseNs = (static_cast<uint32_t>(i) * 2654435761u) % 66'666'667;
        for (int k = 0; k < 5; ++k)
            rooms[i].bots.push_back(makeBot("r" + std::to_string(i) + "p" + std::to_string(k),
                                            &tallies[i % args.drivers], i + k));
    }
    auto allReady = [&] {
        for (auto& r : rooms)
            for (auto& b : r.bots)
                if (!b->client->IsConnectedAndReady()) return false;
        return true;
    };
    if (!waitUntil(allReady, 60)) {
        std::fprintf(stderr, "clients did not connect\n");
        return 1;
    }
    RoomOptions opt;
    opt.maxPlayers = 6;
    for (auto& r : rooms) r.bots[0]->client->CreateRoom(r.name, opt);
    waitUntil(
        [&] {
            return std::all_of(rooms.begin(), rooms.end(),
                               [](auto& r) { return r.bots[0]->client->InRoom(); });
        },
        60);
    // A cluster's nodes learn of a new room from the directory within their next step or two.
    if (args.nodes > 0) waitUntil([] { return false; }, 1.0);
    for (auto& r : rooms)
        for (int k = 1; k < 5; ++k) r.bots[k]->client->JoinRoom(r.name);
    auto allIn = [&] {
        for (auto& r : rooms)
            for (auto& b : r.bots)
                if (!b->client->InRoom()) return false;
        return true;
    };
    if (!waitUntil(allIn, 60)) {
        std::fprintf(stderr, "clients did not join\n");
        return 1;
    }
    for (auto& r : rooms) {
        r.fire = r.bots[0]->client->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
        for (auto& b : r.bots)
            b->playerView = b->client->Instantiate("Player", {}, {0, 0, 0, 1}, Scope::Player);
    }
    waitUntil([] { return false; }, 1.0);
    const long rssRooms = serverRss();

    // The late joiner: joins room 0, notes its replay, leaves.
    auto probe = [&](const char* when) {
        Tally t;
        auto b = makeBot(std::string("probe-") + when, &t);
        auto& c = *b->client;
        auto end = Clock::now() + std::chrono::seconds(20);
        bool asked = false;
        while (Clock::now() < end) {
            c.Service();
            if (!asked && c.IsConnectedAndReady()) asked = c.JoinRoom(rooms[0].name);
            if (c.InRoom()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!c.InRoom())
            std::printf("late joiner (%s): did not get into the room within 20 s\n", when);
        else
            std::printf("late joiner (%s): replay of %lld cached messages, %lld bytes\n", when,
                        static_cast<long long>(c.stats().lastJoinReplayCount),
                        static_cast<long long>(c.stats().lastJoinReplayBytes));
        c.LeaveRoom();
        for (int i = 0; i < 50; ++i) {
            c.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };

    // Run: each driver thread owns a share of the rooms and services its clients in a tight loop.
    std::atomic<bool> stop{false};
    std::atomic<bool> probeDone{false};
    std::vector<std::thread> drivers;
    const auto start = Clock::now();
    for (int d = 0; d < args.drivers; ++d) {
        drivers.emplace_back([&, d] {
            Tally& t = tallies[d];
            std::vector<Room*> mine;
            for (int i = d; i < args.rooms; i += args.drivers) mine.push_back(&rooms[i]);
            uint64_t lastReceived = 0;
            const int64_t t0 = NowNs();
            int64_t nextDue = 0;  // the earliest frame of the driver's rooms, on the driver's clock
            while (!stop.load(std::memory_order_relaxed)) {
                // Between frames a driver that found nothing to deliver naps briefly instead of spinning,
                // so that the generator leaves the cores to the server it measures. The nap bounds what
                // the figures add for polling to about 0.1 ms.
                if (t.received == lastReceived && NowNs() - t0 < nextDue)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                lastReceived = t.received;
                const int64_t now = NowNs();
                nextDue = std::numeric_limits<int64_t>::max();
                for (Room* r : mine) {
                    for (auto& b : r->bots) b->client->Service();
                    const int64_t at = now - t0 - r->phaseNs;
                    const bool doFrame = at >= r->frame * 16'666'667;
                    const bool doState = at >= r->state * 66'666'667;
                    const bool doAll = at >= r->all * 2'000'000'000LL;
                    Client& m = *r->bots[0]->client;
                    if (doFrame) {
                        m.RemoteCall(r->fire, "SyncState", Target::ToOthersBuffered, {NowNs(), 0.5f, 3});
                        m.RemoteCall(r->fire, "RPC_SetFuel", Target::ToOthersBuffered, {NowNs(), 80.0f});
                        t.sent += 2;
                    }
                    if (doState)
                        for (auto& b : r->bots) {
                            b->client->SendObservedState(b->playerView, Array{NowNs(), ew::Vector3{1, 2, 3},
                                                                              ew::Quaternion{0, 0, 0, 1}});
                            ++t.sent;
                        }
                    if (doAll) {
                        r->bots[1]->client->RemoteCall(r->fire, "RPC_Ping", Target::ToAll, {NowNs()});
                        ++t.sent;
                    }
                    if (doFrame) ++r->frame;
                    if (doState) ++r->state;
                    if (doAll) ++r->all;
                    nextDue = std::min(nextDue, r->phaseNs + r->frame * 16'666'667);
                }
            }
        });
    }
    const double cpu0 = serverCpuSeconds();
    const double ownCpu0 = OwnCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    probe("after 1 s");
    auto half = std::chrono::duration<double>(args.seconds / 2) - (Clock::now() - start);
    if (half.count() > 0) std::this_thread::sleep_for(half);
    probe("half way");
    auto rest = std::chrono::duration<double>(args.seconds) - (Clock::now() - start);
    if (rest.count() > 0) std::this_thread::sleep_for(rest);
    probe("at the end");
    stop = true;
    for (auto& t : drivers) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double serverCpu = serverCpuSeconds() - cpu0;
    const double serverCores = serverCpu / elapsed;
    const double ownCores = (OwnCpuSeconds() - ownCpu0) / elapsed;
    const long rssEnd = serverRss();
    int stillIn = 0;
    for (auto& r : rooms)
        for (auto& b : r.bots) stillIn += b->client->InRoom() ? 1 : 0;

    std::vector<int64_t> all;
    uint64_t sent = 0, received = 0;
    for (auto& t : tallies) {
        all.insert(all.end(), t.samples.begin(), t.samples.end());
        sent += t.sent;
        received += t.received;
    }
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * (all.size() - 1))] / 1e6;
    };
    std::printf("rooms %d, clients %d, %.1f s, phases %s, I/O threads %s\n", args.rooms, args.rooms * 5,
                elapsed, args.spreadPhases ? "spread" : "aligned", args.spinIo ? "spin" : "sleep");
    std::printf("messages sent %.0f/s, delivered %.0f/s\n", sent / elapsed, received / elapsed);
    std::printf("relay latency p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu samples)\n", pct(0.5), pct(0.99),
                pct(1.0), all.size());
    std::printf("server memory: %ld kB idle, %ld kB with rooms set up: %.1f kB per room; %ld kB at the end\n",
                rssIdle, rssRooms, (rssRooms - rssIdle) / static_cast<double>(args.rooms), rssEnd);
    const double expected = 782.5 * args.rooms;  // deliveries a second the pattern asks for
    const double deliveries = static_cast<double>(received);
    std::printf("delivered %.1f %% of the %.0f/s the pattern asks for\n",
                100.0 * received / elapsed / expected, expected);
    std::printf("server CPU: %.2f cores busy on average (%d threads), %.2f us per delivery\n", serverCores,
                args.serverThreads, deliveries > 0 ? serverCpu / deliveries * 1e6 : 0.0);
    std::printf("generator CPU: %.2f cores busy on average (cores %s)\n", ownCores,
                args.generatorCores.empty() ? "any" : args.generatorCores.c_str());
    std::printf("clients still in their rooms at the end: %d of %d\n", stillIn, args.rooms * 5);
    std::printf("the server's own figures (every 2 s; relay = frame read to write done):\n");
    for (auto& l : args.nodes > 0 ? cluster.StatsLines() : server.StatsLines())
        std::printf("  %s\n", l.c_str());
    if (args.nodes > 0) ReportClusterRooms(cluster, rooms);
    return 0;
}
