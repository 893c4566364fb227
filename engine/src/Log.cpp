/*
 * Carries log lines from the caller to whoever listens. The static Log functions pick the current
 * world's logger, or the process-wide one if there is no world. A logger drops lines below its
 * level, makes the text valid UTF-8, hands it to its sinks and then passes it on to the logger it
 * forwards to, if it has one. Console output is just a sink on the process logger, and LogCapture
 * is a sink that lives as long as its object.
 */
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
// Created on first use, so it also works when something logs during static initialisation.
ConsoleState& Console() {
    static ConsoleState s;
    return s;
}
}  // namespace

Logger::Logger(std::string label, Logger* forwardTo) : label_(std::move(label)), forward_(forwardTo) {}

int Logger::AddSink(Sink sink) {
    // Ids are not reused, so removing an old id twice cannot hit a newer sink.
    int id = nextId_++;
    sinks_.push_back({id, std::move(sink)});
    return id;
}

void Logger::RemoveSink(int id) {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [id](const Entry& e) { return e.id == id; }),
                 sinks_.end());
}

namespace {
// Length of the well-formed UTF-8 sequence at the start of `s`, 0 if there is none.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    // The first byte decides the length. 80 to C1 and F5 to FF cannot start a sequence and give 0.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) > 0x9F) return 0;  // surrogate
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;  // past U+10FFFF
    return n;
}
}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text.substr(i));
        if (n == 0) {
            // Room for a backslash, x, two hex digits and the closing zero.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += esc;
            // Only one byte is skipped, so a good character right after a broken one survives: E2
            // 82 41 becomes \xe2\x82A.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

void Logger::Write(LogLevel level, std::string_view text) {
    if (level < minLevel) return;
    LogLine line{level, ValidUtf8(text)};
    // A sink may add or remove sinks while it runs, which would invalidate a loop over the
    // original list. A sink removed during a write still gets that line.
    auto copy = sinks_;
    for (auto& e : copy) e.sink(line);
    if (forward_) {
        if (label_.empty())
            forward_->Write(level, line.text);
        else
            forward_->Write(level, "[" + label_ + "] " + line.text);
    }
}

Logger& Logger::Process() {
    static Logger* process = [] {
        // Never deleted, so logging still works while other static objects are being destroyed.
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
    // The sink holds this, so the capture must stay at its address, and the logger must outlive it
    // because the destructor calls it.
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
