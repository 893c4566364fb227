#pragma once
// Stand-ins for the two analytics services. Both write every event as one JSON line to the profile's
// analytics.jsonl and keep it in memory (entries()) for tests and the runner's report.
//
//   platform::AnalyticsLog log(clock, userData);          // one per world; or PlatformService
//   platform::AnalyticsServiceA a(log);                   // parameters as a map
//   a.LogEvent("survival_day", {{"day", "3"}});
//   a.Flush();                                            // "send the buffer now"
//   platform::AnalyticsServiceB b(log);                   // parameters as a list
//   b.LogEvent("survival_day", {{"day", "3"}});
//   b.CheckAndFixDependencies([](platform::DependencyStatus s) { ... });   // completes on b.Tick()
//
// Lines (no whitespace; "time" is the world clock in seconds when the line was written):
//   {"service":"A","name":"survival_day","params":{"day":"3"},"time":12.5}
//   {"service":"A","flush":true,"time":12.5}
//   {"service":"B","name":"survival_day","params":[{"name":"day","value":"3"}],"time":12.5}
// An event without parameters has "params":{} (A) or "params":[] (B). Service A's map is ordered by
// key; service B keeps the caller's order (and duplicates). Each line is appended with a single write,
// so several worlds of one profile do not interleave within a line. A log that cannot write its file
// warns once and keeps recording in memory.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Clock.h"
#include "platform/UserData.h"

namespace platform {

using AnalyticsParams = std::vector<std::pair<std::string, std::string>>;

struct AnalyticsEntry {
    enum class Kind { Event, Flush };
    Kind kind = Kind::Event;
    std::string service;     // "A" or "B"
    std::string name;        // empty for a flush
    AnalyticsParams params;  // A: sorted by key
    double time = 0;
    bool operator==(const AnalyticsEntry&) const = default;
};

class AnalyticsLog {
  public:
    // Writes to <profile>/analytics.jsonl (the directory is created on the first line).
    AnalyticsLog(const ew::Clock& clock, const UserData& data);
    // In memory only, until Open.
    explicit AnalyticsLog(const ew::Clock& clock);
    // From now on also write to <profile>/analytics.jsonl (entries recorded so far are kept in memory).
    void Open(const UserData& data);
    ~AnalyticsLog();
    AnalyticsLog(const AnalyticsLog&) = delete;
    AnalyticsLog& operator=(const AnalyticsLog&) = delete;

    // Both services, in the order they were reported.
    const std::vector<AnalyticsEntry>& entries() const { return entries_; }
    void ClearEntries() { entries_.clear(); }
    // The file, or empty when in memory.
    const std::filesystem::path& file() const { return file_; }

    // Used by the services: records the entry and appends its line.
    void Record(AnalyticsEntry entry, bool listParams);
    double now() const { return clock_.Now(); }

  private:
    const ew::Clock& clock_;
    std::optional<UserData> data_;
    std::filesystem::path file_;
    bool warned_ = false;
    std::vector<AnalyticsEntry> entries_;
};

// The first service: parameters as a string map, and an explicit flush.
class AnalyticsServiceA {
  public:
    static constexpr const char* kName = "A";
    explicit AnalyticsServiceA(AnalyticsLog& log) : log_(log) {}
    void LogEvent(std::string_view name, const std::map<std::string, std::string>& params = {});
    void Flush();
    std::vector<AnalyticsEntry> entries() const;  // this service's events and flushes

  private:
    AnalyticsLog& log_;
};

// Outcome of the second service's dependency check.
enum class DependencyStatus { Available, Missing, UpdateRequired, Disabled, Other };
const char* DependencyStatusName(DependencyStatus status);  // "available", "missing", …

// The second service: parameters as a list of named values, and a dependency check that completes on
// the next Tick (with `Available`, or the status set by SetDependencyStatus).
class AnalyticsServiceB {
  public:
    static constexpr const char* kName = "B";
    // The service's application object, known once a check completed with Available.
    struct App {
        std::string name = "[DEFAULT]";
    };

    explicit AnalyticsServiceB(AnalyticsLog& log) : log_(log) {}
    void LogEvent(std::string_view name, const AnalyticsParams& params = {});

    // The callback runs on the next Tick() (not inside this call), once per check.
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done);
    void Tick();
    // What later checks complete with (tests: a device without the service's dependencies).
    void SetDependencyStatus(DependencyStatus status) { status_ = status; }
    // Null until a check completed with Available.
    const App* DefaultApp() const { return appReady_ ? &app_ : nullptr; }
    int pendingChecks() const { return static_cast<int>(checks_.size()); }

    std::vector<AnalyticsEntry> entries() const;

  private:
    AnalyticsLog& log_;
    DependencyStatus status_ = DependencyStatus::Available;
    std::vector<std::function<void(DependencyStatus)>> checks_;
    App app_;
    bool appReady_ = false;
};

}  // namespace platform
