/*
 * Runs a small cluster on the local machine and measures it from outside. A cluster start brings
 * up one redis-server, waits for its PING, then forks the nodes that share it and waits until the
 * directory lists them all; the destructor stops whatever was started, even after a start that
 * failed half way. CPU time and memory come from /proc by process id, the nodes' own figures from
 * their log files. On top of that sit two modes driven by ordinary clients: one times how long a
 * room change takes to show in another node's lobby, the other prints the lobbies of nodes that
 * already run.
 */
#include "NetLoadCluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include <engine/Log.h>

#include "LoopbackPort.h"
#include "cluster/Directory.h"
#include "net/Client.h"

namespace netbench {

namespace {

using Clock = std::chrono::steady_clock;

// A CPU list ("0-3,8") as a set; false when the list does not parse.
bool ParseCpuList(const std::string& list, cpu_set_t& set) {
    // Each round reads a number or a range, then its separator. For "0-3,8" the first round sets 0
    // to 3, the comma is skipped, and the second sets 8, so count ends at 5.
    CPU_ZERO(&set);
    std::size_t i = 0;
    int count = 0;
    while (i < list.size()) {
        std::size_t used = 0;
        int lo = 0, hi = 0;
        try {
            // stoi throws on text that is no number and on one too large for an int; both make the
            // whole list invalid. Without a dash lo and hi stay equal, a range of one.
            lo = hi = std::stoi(list.substr(i), &used);
        } catch (...) {
            return false;
        }
        i += used;
        if (i < list.size() && list[i] == '-') {
            ++i;
            try {
                hi = std::stoi(list.substr(i), &used);
            } catch (...) {
                return false;
            }
            i += used;
        }
        // CPU_SET writes into a set of fixed size, so the bounds must be checked before the loop
        // below. This also turns down a reversed range such as "5-2".
        if (lo < 0 || hi < lo || hi >= CPU_SETSIZE) return false;
        for (int c = lo; c <= hi; ++c, ++count) CPU_SET(c, &set);
        // The increment steps over the comma, so the next round starts at a digit. A comma at the
        // very end just ends the loop.
        if (i < list.size() && list[i++] != ',') return false;
    }
    // An empty list names no core and counts as unreadable, so callers that treat empty as "any
    // core" test for that first.
    return count > 0;
}

using net::FreeLoopbackPort;

// Starts `args` as a child on `cores` with its output in `log` (or nowhere); -1 when it cannot.
pid_t Spawn(const std::vector<std::string>& args, const std::string& cores, const std::string& log,
            const char* who) {
    // The parent gets the pid at once and does not learn here whether the exec worked; a child
    // that fails to pin or exec exits with 126 or 127, and the caller notices only because the
    // process does not answer. The death signal set below is tied to the thread that forked, so
    // that thread has to outlive the children.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Gone with the bench, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Pinned before the exec, because the affinity mask survives it and is inherited by every
        // thread the program starts later.
        if (!cores.empty() && !PinToCores(0, cores, who)) ::_exit(126);
        int fd = log.empty() ? ::open("/dev/null", O_WRONLY)
                             : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // When the log cannot be opened the child keeps the bench's own output streams.
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::vector<char*> argv;
        // execv wants a null-terminated array of mutable pointers. They point into `args`, which
        // stays alive in the child until the exec replaces it. No PATH search happens, so the
        // first argument must be a path.
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Returns the first of these paths that is executable, or an empty string when none is.
std::string FindRedisServer() {
    for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server", "/usr/sbin/redis-server"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// Waits for the child to exit, which also reaps it, then resets the pid so that a second call does
// nothing. A pid of -1 from a failed fork is skipped too; passed to kill it would address every
// process the user may signal.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

// Reads user and system time from /proc/PID/stat, given in clock ticks: at 100 ticks a second, 250
// user and 50 system ticks make 3.0 s. A process that is gone yields 0.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream s("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(s, line);
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so fields are counted from the last ")".
    auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Counting starts at 3 because the pid and the name are already behind; fields 14 and 15 are
    // the user and system time.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Scans the status file word by word for the resident set size, which the kernel gives in kB.
// Returns 0 when the process is gone or has no such entry.
long ProcessRssKb(pid_t pid) {
    std::ifstream s("/proc/" + std::to_string(pid) + "/status");
    std::string k;
    while (s >> k) {
        if (k == "VmRSS:") {
            long v = 0;
            s >> v;
            return v;
        }
    }
    return 0;
}

// Empty parts are kept, so positions hold: "0-1//4" gives three parts with an empty middle one,
// which leaves node 1 unpinned. An empty list gives no parts at all.
std::vector<std::string> Split(const std::string& list, char sep) {
    std::vector<std::string> out;
    for (std::size_t at = 0; !list.empty();) {
        auto next = list.find(sep, at);
        // On the last part `next` is npos and the length is huge; substr cuts it to what remains.
        out.push_back(list.substr(at, next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return out;
}

// A pid of 0 means the calling thread. Threads it creates afterwards inherit the mask, while those
// already running keep theirs, so pin before starting any. `who` only labels the error messages.
bool PinToCores(pid_t pid, const std::string& list, const char* who) {
    cpu_set_t set;
    if (!ParseCpuList(list, set)) {
        std::fprintf(stderr, "%s cores: cannot read the CPU list \"%s\"\n", who, list.c_str());
        return false;
    }
    if (sched_setaffinity(pid, sizeof set, &set) != 0) {
        std::fprintf(stderr, "%s cores: %s\n", who, std::strerror(errno));
        return false;
    }
    return true;
}

// Every process is recorded as soon as it is spawned, so after a false return the destructor still
// stops those that came up. Meant to be called once per object, since the lists of nodes are only
// appended to.
bool LocalCluster::Start(const ClusterSetup& setup) {
    const std::string redis = FindRedisServer();
    if (redis.empty()) {
        std::fprintf(stderr, "redis-server is not installed (scripts/setup installs it)\n");
        return false;
    }
    redisPort_ = FreeLoopbackPort();
    // Kept in the foreground, because a daemon would fork away and leave redisPid_ pointing at a
    // process that has ended, with nothing to measure or stop.
    redisPid_ = Spawn({redis, "--port", std::to_string(redisPort_), "--bind", "127.0.0.1", "--save", "",
                       "--appendonly", "no", "--daemonize", "no", "--loglevel", "warning"},
                      setup.redisCores, "", "redis");
    net::cluster::RedisEndpoint ep;
    ep.port = static_cast<uint16_t>(redisPort_);
    auto up = [&](auto pred, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    if (!up(
            [&] {
                // A fresh connection for each attempt, as the first ones may come before the
                // server listens.
                net::cluster::RedisConnection c(ep);
                return c.Connect(nullptr) && c.Command({"PING"});
            },
            10)) {
        std::fprintf(stderr, "the redis-server did not answer\n");
        return false;
    }
    const std::string url = "redis://127.0.0.1:" + std::to_string(redisPort_);
    for (int i = 0; i < setup.nodes; ++i) {
        // The port is picked here rather than by the node, because the node has to advertise it on
        // its command line and Address and NodeOf work from it.
        const int port = FreeLoopbackPort();
        const std::string p = std::to_string(port);
        std::vector<std::string> args{setup.server,
                                      "--bind",
                                      "127.0.0.1",
                                      "--port",
                                      p,
                                      "--threads",
                                      std::to_string(setup.threadsPerNode),
                                      "--cluster",
                                      url,
                                      "--advertise",
                                      "ws://127.0.0.1:" + p};
        args.insert(args.end(), setup.serverArgs.begin(), setup.serverArgs.end());
        logs_.push_back("/tmp/net_load_bench-node" + std::to_string(i) + "-" + std::to_string(getpid()) +
                        ".log");
        // Nodes beyond the end of the core list run unpinned: with "0-1/2-3" and three nodes, the
        // third gets an empty list.
        const std::string cores = i < static_cast<int>(setup.cores.size()) ? setup.cores[i] : "";
        // logs_, pids_ and ports_ grow together, so one index means the same node in all three. A
        // failed fork still adds its -1 to keep them aligned.
        pids_.push_back(Spawn(args, cores, logs_.back(), "node"));
        ports_.push_back(port);
    }
    // A spawned process is not yet a usable node, so success is judged by the directory: it has to
    // list exactly as many nodes as were asked for.
    net::cluster::Directory dir(ep);
    if (!up([&] { return static_cast<int>(dir.Nodes().size()) == setup.nodes; }, 20)) {
        std::fprintf(stderr, "the nodes did not all join the directory (logs: /tmp/net_load_bench-node*)\n");
        return false;
    }
    return true;
}

// The nodes go before the redis-server they depend on, and the logs last, once their writers have
// exited.
LocalCluster::~LocalCluster() {
    for (auto& pid : pids_) Stop(pid);
    Stop(redisPid_);
    for (auto& l : logs_) ::unlink(l.c_str());
}

// The index must lie between 0 and the number of nodes less one; it is not checked, and callers
// reduce theirs modulo the node count.
std::string LocalCluster::Address(int i) const {
    return "127.0.0.1:" + std::to_string(ports_[static_cast<std::size_t>(i)]);
}

// Compares only the end of the address, so it matches with or without a scheme in front. The colon
// belongs to the comparison: port 4001 does not match an address ending in ":14001". An address of
// no node gives -1.
int LocalCluster::NodeOf(const std::string& address) const {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const std::string tail = ":" + std::to_string(ports_[i]);
        if (address.size() >= tail.size() &&
            address.compare(address.size() - tail.size(), tail.size(), tail) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Nodes only; the redis-server has its own figure. A node that has exited adds 0, so the sum can
// fall between two readings.
double LocalCluster::CpuSeconds() const {
    double sum = 0;
    for (pid_t p : pids_) sum += ProcessCpuSeconds(p);
    return sum;
}

double LocalCluster::RedisCpuSeconds() const {
    return ProcessCpuSeconds(redisPid_);
}

long LocalCluster::RssKb() const {
    long sum = 0;
    for (pid_t p : pids_) sum += ProcessRssKb(p);
    return sum;
}

// Reads the logs from the start on each call, and returns the lines grouped by node, not in order
// of time.
std::vector<std::string> LocalCluster::StatsLines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < logs_.size(); ++i) {
        std::ifstream f(logs_[i]);
        for (std::string l; std::getline(f, l);)
            if (l.find("stats:") != std::string::npos) out.push_back("node " + std::to_string(i) + ": " + l);
    }
    return out;
}

// The counter runs from the start of the redis-server, so only the difference of two readings
// means anything, and that includes this method's own INFO. Returns -1 when the server cannot be
// asked or the reply lacks the counter.
long long LocalCluster::RedisCommands() const {
    net::cluster::RedisEndpoint ep;
    ep.port = static_cast<uint16_t>(redisPort_);
    net::cluster::RedisConnection c(ep);
    if (!c.Connect(nullptr)) return -1;
    auto r = c.Command({"INFO", "stats"});
    if (!r || r->kind != net::cluster::RedisReply::String) return -1;
    const std::string key = "total_commands_processed:";
    auto at = r->str.find(key);
    return at == std::string::npos ? -1 : std::atoll(r->str.c_str() + at + key.size());
}

// ---- the lobby latency mode -------------------------------------------------------------------------

namespace {

// Notes when a given value of "n" first shows up for one room in the lobby. The time is taken
// inside the callback, so the rest of the polling round is not added to it. Updates carrying
// another number, such as a late one from an earlier change, are ignored.
struct Watcher : net::Listener {
    std::string room;
    int64_t expect = -1;
    Clock::time_point seen{};
    bool got = false;
    void OnRoomListUpdate(const std::vector<net::RoomInfo>& rooms) override {
        for (auto& r : rooms) {
            if (r.name != room || r.removed) continue;
            auto it = r.props.find("n");
            if (it == r.props.end()) continue;
            if (auto n = it->second.AsInteger(); n && *n == expect && !got) {
                got = true;
                seen = Clock::now();
            }
        }
    }
};

}  // namespace

int RunLobbyLatency(int argc, char** argv, const std::string& defaultServer) {
    ClusterSetup setup;
    setup.server = defaultServer;
    int changes = 40, filler = 0;
    std::string nodeCores;
    // Moves on by one for an unknown word and by two for an option with its value, so the mode
    // switch itself, which has no value, does not shift the pairs after it.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--nodes")
            setup.nodes = std::clamp(std::atoi(v.c_str()), 2, 16);
        else if (k == "--changes")
            changes = std::clamp(std::atoi(v.c_str()), 1, 10000);
        else if (k == "--filler-rooms")
            filler = std::clamp(std::atoi(v.c_str()), 0, 20000);
        else if (k == "--server")
            setup.server = v;
        else if (k == "--node-cores")
            nodeCores = v;
        else if (k == "--redis-cores")
            setup.redisCores = v;
        else
            continue;
        ++i;
    }
    setup.cores = Split(nodeCores, '/');
    setup.threadsPerNode = 2;
    // The connection limit leaves room for every filler client plus the changer and the watcher
    // even if one node held them all: 2000 fillers give 2100.
    setup.serverArgs = {"--no-tls",
                        "--allow-ws",
                        "loopback",
                        "--max-players",
                        "6",
                        "--data-dir",
                        "/tmp",
                        "--rate",
                        "5000",
                        "--burst",
                        "10000",
                        "--max-connections",
                        std::to_string(filler + 100),
                        "--stats-interval",
                        "0"};
    ew::Logger::SetConsole(false);
    LocalCluster cluster;
    if (!cluster.Start(setup)) return 1;
    // The clients keep a raw pointer to the transport. Declared before them, it is destroyed after
    // them.
    auto transport = net::MakeWebSocketTransport(2);
    auto make = [&](int node, const std::string& user) {
        net::ClientConfig cfg;
        cfg.transport = transport.get();
        auto c = std::make_unique<net::Client>(cfg);
        net::ConnectSettings s;
        s.server = cluster.Address(node);
        s.protocol = net::Protocol::WebSocket;
        s.protocolFallback = false;
        s.userId = user;
        c->ConnectUsingSettings(s);
        return c;
    };
    std::vector<std::unique_ptr<net::Client>> clients;
    auto serviceAll = [&] {
        for (auto& c : clients) c->Service();
    };
    // Clients make progress only while they are serviced, so every wait in this mode goes through
    // here. A predicate that stays false turns it into a pause with all connections kept going.
    auto waitUntil = [&](auto pred, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            serviceAll();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    };
    // The filler: rooms of one player each through every node, so the directory holds what a busy
    // cluster's does.
    if (filler > 0) {
        std::printf("setting up %d filler rooms...\n", filler);
        std::fflush(stdout);
    }
    for (int i = 0; i < filler; ++i) clients.push_back(make(i % setup.nodes, "fill" + std::to_string(i)));
    // Without filler the client list is empty, all_of is true and the wait ends in its first
    // round.
    if (!waitUntil(
            [&] {
                return std::all_of(clients.begin(), clients.end(),
                                   [](auto& c) { return c->IsConnectedAndReady(); });
            },
            120)) {
        std::fprintf(stderr, "filler clients did not connect\n");
        return 1;
    }
    net::RoomOptions fill;
    fill.maxPlayers = 5;
    fill.customProperties = {{"map", "forest"}};
    fill.lobbyProperties = {"map"};
    for (int i = 0; i < filler; ++i)
        clients[static_cast<std::size_t>(i)]->CreateRoom("fill-" + std::to_string(i), fill);
    if (!waitUntil(
            [&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->InRoom(); }); },
            120)) {
        std::fprintf(stderr, "filler rooms were not all made\n");
        return 1;
    }
    // The changer holds a room (made through node 0, held where the cluster put it); the watcher sits
    // in the lobby of the next node.
    clients.push_back(make(0, "changer"));
    // Stays valid when the watcher is appended, since a growing vector moves the pointers and not
    // the clients.
    auto& changer = *clients.back();
    if (!waitUntil([&] { return changer.IsConnectedAndReady(); }, 20)) return 1;
    Watcher w;
    w.room = "lobby-probe";
    net::RoomOptions probe;
    probe.maxPlayers = 5;
    // Starts at 0 while the changes count from 1, so the initial value cannot pass for a change.
    probe.customProperties = {{"n", int64_t{0}}};
    probe.lobbyProperties = {"n"};
    changer.CreateRoom(w.room, probe);
    if (!waitUntil([&] { return changer.InRoom(); }, 20)) return 1;
    // Asked only once the client is in its room, as creating it may have sent the client on to
    // another node.
    const int holder = cluster.NodeOf(changer.ServerAddress());
    // The next node, wrapping round: with three nodes and the room on node 2, the watcher goes to
    // node 0. An unknown holder (-1) counts as node 0.
    const int watched = (std::max(holder, 0) + 1) % setup.nodes;
    clients.push_back(make(watched, "watcher"));
    auto& watcher = *clients.back();
    watcher.AddListener(&w);
    if (!waitUntil([&] { return watcher.IsConnectedAndReady(); }, 20)) return 1;
    watcher.JoinLobby();
    // Waits until the room itself is listed, so the first sample times a change and not the
    // arrival of the room.
    if (!waitUntil([&] { return watcher.InLobby() && watcher.RoomList().count(w.room) > 0; }, 20)) {
        std::fprintf(stderr, "the probe room did not reach the other node's lobby\n");
        return 1;
    }
    // Baselines are taken after the setup, which keeps its cost out of the rates below.
    const auto t0 = Clock::now();
    const long long cmd0 = cluster.RedisCommands();
    const double cpu0 = cluster.CpuSeconds(), redisCpu0 = cluster.RedisCpuSeconds();
    // A fixed seed repeats the same gaps from run to run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> gap(300, 700);  // irregular, so changes fall anywhere in a step
    std::vector<double> ms;
    for (int i = 1; i <= changes; ++i) {
        waitUntil([] { return false; }, gap(rng) / 1000.0);
        // Both are set before the change is sent, so an update cannot arrive while the watcher
        // still expects the previous number.
        w.expect = i;
        w.got = false;
        const auto sent = Clock::now();
        changer.SetRoomProperties({{"n", int64_t{i}}});
        // A change that times out leaves no sample. It is missing from the percentiles but shows
        // in the printed count and the exit code.
        if (!waitUntil([&] { return w.got; }, 10)) {
            std::printf("change %d did not reach the other node's lobby within 10 s\n", i);
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(w.seen - sent).count());
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    const long long cmd1 = cluster.RedisCommands();
    // CPU seconds over wall seconds: 0.6 s of CPU in a run of 20 s is 0.03 cores.
    const double nodesBusy = (cluster.CpuSeconds() - cpu0) / elapsed;
    const double redisCores = (cluster.RedisCpuSeconds() - redisCpu0) / elapsed;
    std::sort(ms.begin(), ms.end());
    // Takes a sample as it is, rounding the position down: of 40 samples p95 is index 37 (0.95 *
    // 39 = 37.05) and the median index 19.
    auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[static_cast<std::size_t>(p * (ms.size() - 1))]; };
    std::printf("nodes %d, filler rooms %d, probe room on node %d, watched from node %d\n", setup.nodes,
                filler, holder, watched);
    std::printf(
        "room change to another node's lobby: min %.1f ms, median %.1f ms, p95 %.1f ms, max %.1f ms "
        "(%zu of %d changes)\n",
        pct(0), pct(0.5), pct(0.95), pct(1), ms.size(), changes);
    if (cmd0 >= 0 && cmd1 >= 0)
        std::printf("directory: %.0f Redis commands/s from %d nodes\n",
                    static_cast<double>(cmd1 - cmd0) / elapsed, setup.nodes);
    std::printf("CPU meanwhile: nodes %.3f cores together, redis-server %.3f cores\n", nodesBusy, redisCores);
    // Succeeds only when every change arrived in time, so a script can rely on the exit code.
    return ms.size() == static_cast<std::size_t>(changes) ? 0 : 1;
}

// ---- the lobbies of running nodes --------------------------------------------------------------------

int ListLobbies(const std::string& urls, double seconds) {
    const std::vector<std::string> nodes = Split(urls, ',');
    ew::Logger::SetConsole(false);
    auto transport = net::MakeWebSocketTransport(1);
    std::vector<std::unique_ptr<net::Client>> clients;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        net::ClientConfig cfg;
        cfg.transport = transport.get();
        clients.push_back(std::make_unique<net::Client>(cfg));
        net::ConnectSettings s;
        std::string address = nodes[i];
        // The client gets a bare host and port, so a leading scheme is cut off; an address without
        // one passes unchanged.
        for (const char* scheme : {"ws://", "wss://"})
            if (address.rfind(scheme, 0) == 0) address = address.substr(std::strlen(scheme));
        s.server = address;
        s.protocol = net::Protocol::WebSocket;
        s.protocolFallback = false;
        s.userId = "lobby-lister-" + std::to_string(i);
        clients.back()->ConnectUsingSettings(s);
    }
    std::vector<bool> asked(nodes.size(), false);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Runs for the full time even when all clients are in their lobbies early, which gives the
    // room lists time to arrive. JoinLobby is tried again each round until it returns true.
    while (Clock::now() < end) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            clients[i]->Service();
            if (!asked[i] && clients[i]->IsConnectedAndReady()) asked[i] = clients[i]->JoinLobby();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int missing = 0;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // A node that was not reached is reported and counted but does not stop the others from
        // being listed; it makes the exit code 1.
        if (!clients[i]->InLobby()) {
            std::printf("%s: not in its lobby (not reached)\n", nodes[i].c_str());
            ++missing;
            continue;
        }
        std::printf("%s lobby: %zu rooms:", nodes[i].c_str(), clients[i]->RoomList().size());
        for (auto& [name, r] : clients[i]->RoomList())
            std::printf(" %s (%d/%d)", name.c_str(), r.playerCount, r.maxPlayers);
        std::printf("\n");
    }
    return missing == 0 ? 0 : 1;
}

}  // namespace netbench
