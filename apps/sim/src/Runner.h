#pragma once
// Runs a scenario: builds its peers on their network, steps every world frame by frame on one virtual
// clock — as fast as the machine allows, or in step with real time when the peers talk to a real server —
// and gathers the JSON report.
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <engine/Json.h>

#include "Scenario.h"

namespace sim {

class Peer;

struct RunOptions {
    std::string command = "scenario";  // named in the report
    Scenario scenario;
    // Profiles of the peers live in <profileRoot>/<peer name> (or in the directory itself when the
    // run has one peer and `singleProfile` is set). None: everything in memory.
    std::optional<std::filesystem::path> profileRoot;
    bool singleProfile = false;
    // Stop at the first peer that cannot connect or get into a room (load tests).
    bool failFast = false;
    // Extra secrets to keep out of the report (passwords given on the command line).
    std::vector<std::string> secrets;
    // Extra end-of-run checks of the command ("solo": the solo game runs).
    bool expectSoloGame = false;
    bool expectAllInGame = false;
    // When set and non-zero (an interrupt), the run stops after the current frame and reports.
    const volatile std::sig_atomic_t* stop = nullptr;
    // Called after every frame with the clock time and the peers, in scenario order (tests watch what
    // happens between the steps, such as a state that lasts only a frame).
    std::function<void(double now, const std::vector<Peer*>& peers)> afterFrame;
};

struct RunResult {
    int exitCode = 0;  // 0 success, 1 failure (connect, join, step, expectation), 2 could not start
    ew::Json report;
};

RunResult Run(const RunOptions& options);

// Replaces every occurrence of each secret in every string of `j` (keys included) by "***".
void Redact(ew::Json& j, const std::vector<std::string>& secrets);

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCannotStart = 2;

}  // namespace sim
