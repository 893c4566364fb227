#pragma once
// One peer of a run: a game world wired like the game wires it (preferences, platform stand-ins, the
// network client on the peer's link, the connection target, the game's content and the menu scene),
// the peer's timed steps, a bot that feeds the world's input model, and everything the report shows.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <engine/Clock.h>
#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/Ref.h>
#include <engine/World.h>
#include <net/Client.h>

#include "EconomyStep.h"
#include "EconomyWatch.h"
#include "Hands.h"
#include "Link.h"
#include "MenuDriver.h"
#include "Scenario.h"
#include "Woodcutter.h"
#include "WorldWatch.h"

namespace sim {

class Builder;

struct PeerOptions {
    PeerSetup setup;
    uint64_t seed = 1;
    NetworkSetup network;
    // The peer's own profile directory (preferences, device id, analytics log); none: all in memory.
    std::optional<std::filesystem::path> profile;
    ew::VirtualClock* clock = nullptr;
    Link* link = nullptr;
};

class Peer : public net::Listener {
  public:
    explicit Peer(PeerOptions options);
    ~Peer() override;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Builds the world and asks for the menu scene. False with a reason when it cannot start.
    bool Start(std::string* error);

    // Before a frame at clock time `now`: takes the steps that have come due, follows up the running
    // ones and feeds the bot's input for the frame.
    void BeforeFrame(double now);
    // After each frame: what the world shows of the gathering loop (fire, rain).
    void AfterFrame(double now);
    // After the last frame: settles steps still running and checks the expectations.
    void Finish();

    ew::World& world() { return *world_; }
    const std::string& name() const { return options_.setup.name; }
    net::Client& client();

    // Problems that make the run fail (connect, create and join failures, failed steps, expectations).
    const std::vector<std::string>& errors() const { return errors_; }
    // A failure to connect or to get into a room: nothing this peer does later can succeed.
    bool fatal() const { return fatal_; }

    bool InRoom();
    std::string RoomName();
    std::string SceneName() const;

    ew::Json Report();
    // The report's `state`: a snapshot from each component that provides one, under its name.
    ew::Json State();
    // The value of an `expect.atLeast` count now.
    double Count(Tally tally);
    // The woodcutter at work (null when none was started or it was stopped).
    const Woodcutter* woodcutter() const { return woodcutter_.get(); }

    // net::Listener (the runner's own view of the peer's network events)
    void OnConnectedToMaster() override;
    void OnDisconnected(net::DisconnectCause cause, const std::string& detail) override;
    void OnJoinedLobby() override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(net::ErrorCode code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(net::ErrorCode code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnMasterClientSwitched(const net::Player& newMaster) override;

  private:
    enum class Status { Pending, Running, Ok, ExpectedFailure, NotAvailable, Failed };
    struct StepRun {
        const Step* step;
        Status status = Status::Pending;
        std::string detail;
        double started = -1, ended = -1;
        bool promptOpened = false;
    };
    struct LogEntry {
        double t;
        ew::LogLevel level;
        std::string text;
    };
    struct NetEvent {
        double t;
        std::string event;
        std::string detail;
    };

    void Take(StepRun& run, double now);
    void FollowUp(StepRun& run, double now);
    void Settle(StepRun& run, Status status, std::string detail);
    void Apply(StepRun& run, const Outcome& outcome);
    void Error(std::string text);
    void Event(std::string event, std::string detail = {});
    void FeedBot();
    ew::SceneObject* LocalPlayer();
    // Ends a walk still on its way (settled as done, with `why`) and lets go of the stick.
    void LetGo(const char* why);
    // Ends the woodcutter (a later step takes over the player, or the run ends).
    void StopWoodcutter(const std::string& why);
    void SetReachable(bool reachable);
    std::string ConnectTarget() const;

    PeerOptions options_;
    std::unique_ptr<ew::World> world_;
    // The components that provide a snapshot, in world order, found again only when the world's objects
    // changed (a per-frame State() would otherwise look at every component of the scene each time).
    struct ReportCache {
        const ew::World* world = nullptr;
        size_t objects = 0;
        const ew::SceneObject* last = nullptr;
        int uses = 0;
        std::vector<ew::Ref<ew::Component>> reports;
    } reportCache_;
    const std::vector<ew::Ref<ew::Component>>& StateReports();
    std::unique_ptr<MenuDriver> menu_;
    std::unique_ptr<WorldWatch> watch_;
    std::unique_ptr<EconomyWatch> economy_;
    std::unique_ptr<Hands> hands_;  // the scripted steps' hands (the woodcutter has its own)
    bool attackTap_ = false;        // an "attack" step's press, made in the next FeedBot
    std::unique_ptr<Woodcutter> woodcutter_;
    StepRun* woodcutterRun_ = nullptr;
    std::unique_ptr<Builder> builder_;  // the running craft or place step
    StepRun* builderRun_ = nullptr;
    void StopBuilder(const std::string& why);
    ew::Json Buildings();
    // A step that plays one part of the economy alone, and its run.
    std::unique_ptr<EconomyStep> economyStep_;
    StepRun* economyRun_ = nullptr;
    void StopEconomyStep(const std::string& why);
    // The tally of woodcutters that were stopped (a later one continues the counts).
    WoodcutterTally pastWoodcutters_;
    ew::Json lastWoodcutter_;  // the report of the last one stopped
    int logSink_ = 0;
    int sceneSub_ = 0;
    bool listening_ = false;
    std::vector<LogEntry> log_;
    std::vector<NetEvent> events_;
    std::vector<StepRun> runs_;
    size_t nextStep_ = 0;
    std::vector<std::string> errors_;
    bool fatal_ = false;
    bool everConnected_ = false;
    double now_ = 0;

    // Steps waiting for the service's answer.
    StepRun* awaitingJoin_ = nullptr;
    StepRun* awaitingCreate_ = nullptr;

    // What the scripted steps hold.
    struct Bot {
        StepRun* walk = nullptr;  // the MoveTo step being walked
        bool stickHeld = false;   // a Stick step's value, held until a Stop or a walk
        ew::Vector2 stick;
        bool sprint = false;
        int rewards = 0, closes = 0;
    } bot_;
};

}  // namespace sim
