#include "engine/Log.h"

#include <algorithm>
#include <cstdio>

#include "engine/World.h"

namespace ew {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

namespace {
struct ConsoleState {
    bool on = true;
    LogLevel min = LogLevel::Info;
};
ConsoleState& Console() {
    static ConsoleState s;
    return s;
}
}  // namespace

Logger::Logger(std::string label, Logger* forwardTo) : label_(std::move(label)), forward_(forwardTo) {}

int Logger::AddSink(Sink sink) {
    int id = nextId_++;
    sinks_.push_back({id, std::move(sink)});
    return id;
}

void Logger::RemoveSink(int id) {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [id](const Entry& e) { return e.id == id; }),
                 sinks_.end());
}

void Logger::Write(LogLevel level, std::string_view text) {
    if (level < minLevel) return;
    LogLine line{level, std::string(text)};
    auto copy = sinks_;
    for (auto& e : copy) e.sink(line);
    if (forward_) {
        if (label_.empty())
            forward_->Write(level, text);
        else
            forward_->Write(level, "[" + label_ + "] " + std::string(text));
    }
}

Logger& Logger::Process() {
    static Logger* process = [] {
        auto* l = new Logger("");
        l->AddSink([](const LogLine& line) {
            auto& c = Console();
            if (!c.on || line.level < c.min) return;
            std::fprintf(stderr, "%s: %s\n", LogLevelName(line.level), line.text.c_str());
        });
        return l;
    }();
    return *process;
}

void Logger::SetConsole(bool on, LogLevel min) {
    Console().on = on;
    Console().min = min;
}

Logger& Log::Current() {
    if (World* w = World::CurrentPtr()) return w->logger;
    return Logger::Process();
}
void Log::Write(LogLevel level, std::string_view text) {
    Current().Write(level, text);
}
void Log::Debug(std::string_view text) {
    Write(LogLevel::Debug, text);
}
void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

LogCapture::LogCapture(Logger& logger) : logger_(logger) {
    id_ = logger_.AddSink([this](const LogLine& l) { lines_.push_back(l); });
}
LogCapture::~LogCapture() {
    logger_.RemoveSink(id_);
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (auto& l : lines_) out.push_back(l.text);
    return out;
}
bool LogCapture::Contains(std::string_view exactLine) const {
    return Count(exactLine) > 0;
}
int LogCapture::Count(std::string_view exactLine) const {
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == exactLine; }));
}

}  // namespace ew
