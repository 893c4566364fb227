/*
 * Records analytics events for two services in one shared log, in memory and, once a profile is
 * set, as JSON lines in a file. Both services build an entry stamped with the log's clock and pass
 * it to Record, which tries the file first and then keeps the entry in memory whatever the
 * outcome. The services differ in how their parameters are written, and each reads back its own
 * entries by service name. Dependency checks of the second service are queued and answered in its
 * Tick.
 */
#include "platform/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/Json.h"
#include "engine/Log.h"

namespace platform {

AnalyticsLog::AnalyticsLog(const ew::Clock& clock, const UserData& data)
    : clock_(clock), data_(data), file_(data.File(UserData::kAnalyticsFile)) {}
AnalyticsLog::AnalyticsLog(const ew::Clock& clock) : clock_(clock) {}
AnalyticsLog::~AnalyticsLog() = default;

void AnalyticsLog::Open(const UserData& data) {
    data_ = data;
    file_ = data.File(UserData::kAnalyticsFile);
    // A new file gets its own warning if it cannot be written.
    warned_ = false;
}

namespace {

// With listParams the parameters become an array of name and value objects, which keeps their
// order; otherwise they become one object keyed by name. A flush entry has neither a name nor
// parameters.
std::string LineFor(const AnalyticsEntry& e, bool listParams) {
    ew::Json j = ew::Json::object();
    j["service"] = e.service;
    if (e.kind == AnalyticsEntry::Kind::Flush) {
        j["flush"] = true;
    } else {
        j["name"] = e.name;
        if (listParams) {
            ew::Json list = ew::Json::array();
            for (const auto& [k, v] : e.params) {
                ew::Json p = ew::Json::object();
                p["name"] = k;
                p["value"] = v;
                list.push_back(std::move(p));
            }
            j["params"] = std::move(list);
        } else {
            ew::Json map = ew::Json::object();
            for (const auto& [k, v] : e.params) map[k] = v;
            j["params"] = std::move(map);
        }
    }
    j["time"] = e.time;
    return ew::JsonDump(j) + "\n";
}

// O_APPEND and a single write put the whole line at the end of the file in one step, even if
// another process appends too. O_NOFOLLOW refuses a symbolic link in place of the file. Only an
// interrupted write is retried; a short one counts as failure.
bool AppendLine(const std::filesystem::path& file, const std::string& line) {
    int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = true;
    ssize_t n;
    do n = write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    ok = n == static_cast<ssize_t>(line.size());
    close(fd);
    return ok;
}

std::vector<AnalyticsEntry> OfService(const AnalyticsLog& log, const char* service) {
    std::vector<AnalyticsEntry> out;
    for (const auto& e : log.entries())
        if (e.service == service) out.push_back(e);
    return out;
}

}  // namespace

void AnalyticsLog::Record(AnalyticsEntry entry, bool listParams) {
    if (data_) {
        std::string error;
        bool ok = data_->Ensure(&error);
        if (ok) ok = AppendLine(file_, LineFor(entry, listParams));
        // Only the first failure is logged, but later entries still try the file, so writing
        // resumes if the directory becomes usable again.
        if (!ok && !warned_) {
            warned_ = true;
            ew::Log::Warning("[Analytics] cannot write " + file_.string() +
                             (error.empty() ? std::string() : ": " + error) + "; events kept in memory only");
        }
    }
    entries_.push_back(std::move(entry));
}

// --- service A ---------------------------------------------------------------------------------

void AnalyticsServiceA::LogEvent(std::string_view name, const std::map<std::string, std::string>& params) {
    AnalyticsEntry e;
    e.service = kName;
    e.name = std::string(name);
    e.params.assign(params.begin(), params.end());
    e.time = log_.now();
    log_.Record(std::move(e), false);
}

void AnalyticsServiceA::Flush() {
    AnalyticsEntry e;
    e.kind = AnalyticsEntry::Kind::Flush;
    e.service = kName;
    e.time = log_.now();
    log_.Record(std::move(e), false);
}

std::vector<AnalyticsEntry> AnalyticsServiceA::entries() const {
    return OfService(log_, kName);
}

// --- service B ---------------------------------------------------------------------------------

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "available";
        case DependencyStatus::Missing:
            return "missing";
        case DependencyStatus::UpdateRequired:
            return "update-required";
        case DependencyStatus::Disabled:
            return "disabled";
        case DependencyStatus::Other:
            return "other";
    }
    return "other";
}

void AnalyticsServiceB::LogEvent(std::string_view name, const AnalyticsParams& params) {
    AnalyticsEntry e;
    e.service = kName;
    e.name = std::string(name);
    e.params = params;
    e.time = log_.now();
    log_.Record(std::move(e), true);
}

void AnalyticsServiceB::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    checks_.push_back(std::move(done));
}

void AnalyticsServiceB::Tick() {
    if (checks_.empty()) return;
    // Taking the whole queue first also keeps the loop valid, since a callback may push into
    // checks_ while it runs.
    auto due = std::move(checks_);  // checks started by a callback complete on the next Tick
    checks_.clear();
    for (auto& done : due) {
        // Set before the callback so that the callback already sees the app as ready. The status
        // is the one at delivery, not at the time of the request.
        if (status_ == DependencyStatus::Available) appReady_ = true;
        if (done) done(status_);
    }
}

std::vector<AnalyticsEntry> AnalyticsServiceB::entries() const {
    return OfService(log_, kName);
}

}  // namespace platform
