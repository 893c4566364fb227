#pragma once
// Debug log with levels and sinks.
//
// Every World owns a Logger; `Log::Info(...)` and friends write to the logger of the current world
// (World::Current()), or to the process logger when no world is current. A world's logger forwards each
// line to the process logger too, so the console sees every peer. Tests attach a sink (or use
// LogCapture) to read back exact lines.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ew {

enum class LogLevel { Debug, Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;  // always valid UTF-8 (see ValidUtf8)
};

// `text` as valid UTF-8: every byte that is not part of a well-formed sequence (a stray continuation
// byte, a truncated or overlong sequence, a surrogate, a code point past U+10FFFF) written as the four
// characters \xNN. Valid text comes back unchanged. Log lines pass through it, so that whatever bytes a
// message carries (a damaged save, a client's name), every sink and every report gets text it can write.
std::string ValidUtf8(std::string_view text);

class Logger {
  public:
    using Sink = std::function<void(const LogLine&)>;

    explicit Logger(std::string label = {}, Logger* forwardTo = nullptr);

    // Adds a sink; returns an id for RemoveSink.
    int AddSink(Sink sink);
    void RemoveSink(int id);

    void Write(LogLevel level, std::string_view text);

    // Lines below this level are dropped (default Debug: keep everything).
    LogLevel minLevel = LogLevel::Debug;
    const std::string& label() const { return label_; }

    // The process-wide logger. By default it prints Info and above to stderr (see SetConsole).
    static Logger& Process();
    // Console printing of the process logger: on by default, off for quiet test runs.
    static void SetConsole(bool on, LogLevel min = LogLevel::Info);

  private:
    std::string label_;
    Logger* forward_;
    struct Entry {
        int id;
        Sink sink;
    };
    std::vector<Entry> sinks_;
    int nextId_ = 1;
};

// Writes to the current world's logger (or the process logger).
struct Log {
    static void Debug(std::string_view text);
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);
    static Logger& Current();
};

// Collects the lines written to a logger while it lives (tests).
class LogCapture {
  public:
    explicit LogCapture(Logger& logger);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    std::vector<std::string> texts() const;
    bool Contains(std::string_view exactLine) const;
    int Count(std::string_view exactLine) const;
    void Clear() { lines_.clear(); }

  private:
    Logger& logger_;
    int id_;
    std::vector<LogLine> lines_;
};

}  // namespace ew
