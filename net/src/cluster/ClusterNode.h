#pragma once
// This node's part in a cluster: a thread that keeps the node and its rooms' lobby entries in the
// directory, shows the other nodes' rooms in the local lobby, logs nodes joining and leaving, and
// claims room names across the cluster for the room service.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cluster/Directory.h"
#include "net/ClusterOptions.h"
#include "net/Value.h"
#include "net/room/RoomService.h"

namespace net::cluster {

struct NodeFigures {
    int64_t connections = 0;
    double messagesPerSecond = 0;
};

class ClusterNode {
  public:
    // False with a reason when the options are wrong (the address, the advertised address).
    static bool Check(const ClusterOptions& options, RedisEndpoint* endpoint, std::string* error);

    explicit ClusterNode(ClusterOptions options);
    ~ClusterNode();

    // Sets the service's hooks; call before the service is made.
    void Hook(room::ServiceConfig& config);
    // Connects to the directory and starts the thread. False with a reason when it cannot reach it.
    bool Start(room::RoomService& service, std::function<NodeFigures()> figures, std::string* error);
    // Leaves the directory (node, rooms, claims) and stops the thread.
    void Stop();

    const std::string& id() const { return id_; }

  private:
    void Run();
    void Step();
    // This node's changed, closed and due rooms to the directory.
    void PublishLocal();
    bool Claim(const std::string& name);
    std::optional<room::ServiceConfig::Redirect> Redirect(const std::string& user, const std::string& room,
                                                          bool create);
    bool Redeem(const std::string& user, const std::string& room, const std::string& token);

    ClusterOptions opt_;
    RedisEndpoint endpoint_;
    std::string id_;
    std::unique_ptr<Directory> dir_;     // the thread's
    std::unique_ptr<Directory> claims_;  // for claims from the I/O threads
    std::mutex claimsMu;
    room::RoomService* service_ = nullptr;
    std::function<NodeFigures()> figures_;

    std::mutex mu_;                               // guards the next three
    std::map<std::string, Value> changed_;        // local entries changed since the thread last looked
    std::set<std::string> closed_;                // local rooms closed since then
    std::set<std::string> held_;                  // names this node holds
    std::map<std::string, RoomEntry> published_;  // the thread's: local entries in the directory

    std::map<std::string, std::string> nodes_;  // id -> address, as last seen (the thread's)
    // As last seen, for the I/O threads (under mu_): the other nodes, the holders of their rooms, and
    // this node's load.
    std::map<std::string, NodeInfo> live_;
    std::map<std::string, std::string> roomNode_;
    double ownLoad_ = 0;
    double lastRenew_ = 0;
    bool stop_ = false;
    std::condition_variable cv_;
    std::thread thread_;
};

}  // namespace net::cluster
