#pragma once
// The load generator's cluster pieces: a redis-server and N emberwood-server nodes sharing it as
// their directory, all on this machine, each node on its own cores; and the lobby latency mode (how
// long a room's change on one node takes to reach the lobby of another).
#include <sys/types.h>

#include <string>
#include <vector>

namespace netbench {

struct ClusterSetup {
    int nodes = 3;
    std::string server;              // the emberwood-server program
    std::vector<std::string> cores;  // a CPU list per node (taskset's form); empty: unpinned
    std::string redisCores;          // the redis-server's CPU list; empty: unpinned
    int threadsPerNode = 1;
    std::vector<std::string> serverArgs;  // the same load settings every node gets
};

class LocalCluster {
  public:
    // Starts the redis-server and the nodes, and waits until every node is in the directory. False
    // with a reason on stderr otherwise.
    bool Start(const ClusterSetup& setup);
    ~LocalCluster();
    LocalCluster() = default;
    LocalCluster(const LocalCluster&) = delete;
    LocalCluster& operator=(const LocalCluster&) = delete;

    const std::vector<int>& ports() const { return ports_; }
    // "127.0.0.1:PORT" of node i.
    std::string Address(int i) const;
    // The node's index for an address a client ended on ("ws://127.0.0.1:PORT" or "127.0.0.1:PORT"); -1
    // when none.
    int NodeOf(const std::string& address) const;
    // Sums over the nodes: CPU seconds so far, resident memory.
    double CpuSeconds() const;
    long RssKb() const;
    double RedisCpuSeconds() const;
    // Every node's periodic stats lines, each prefixed with its node.
    std::vector<std::string> StatsLines() const;
    // Commands the redis-server has processed so far; -1 when it does not answer.
    long long RedisCommands() const;

  private:
    pid_t redisPid_ = -1;
    int redisPort_ = 0;
    std::vector<pid_t> pids_;
    std::vector<int> ports_;
    std::vector<std::string> logs_;
};

// The parts of `list` between `sep`s; none for an empty list.
std::vector<std::string> Split(const std::string& list, char sep);

// A process's user and system CPU time so far, in seconds; its resident memory.
double ProcessCpuSeconds(pid_t pid);
long ProcessRssKb(pid_t pid);

// Confines a process (0: this one) to a CPU list; false with a message when it cannot.
bool PinToCores(pid_t pid, const std::string& list, const char* who);

// The lobby latency mode: `net_load_bench --lobby-latency [--nodes N] [--changes K] [--filler-rooms F]
// [--server PATH] [--node-cores A/B/C]`. Returns the exit code.
int RunLobbyLatency(int argc, char** argv, const std::string& defaultServer);

// `net_load_bench --list-lobbies URL1,URL2,... [--seconds S]`: what the lobby of each running node lists
// after S seconds (2 by default). Returns the exit code (1 when a node was not reached).
int ListLobbies(const std::string& urls, double seconds);

}  // namespace netbench
