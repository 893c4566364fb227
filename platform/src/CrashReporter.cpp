/*
 * Writes a crash report when a fatal signal arrives or, if asked to, when an exception goes
 * uncaught, then lets the process die the way it would have. Install prepares the directory, the
 * signal stack and the backtrace code before it puts the handlers in, because little may be done
 * inside a signal handler. OnFatalSignal and OnTerminate both go through WriteReport, and
 * gReporting lets only the first of them write. The state is global and static, since signal
 * handlers belong to the whole process.
 */
#include "platform/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Everything the handler reads is in static storage, written by Install before the handlers go in.
char gDir[PATH_MAX - 64];
// Same index as kSignals: gPrevious[i] is the action that kSignals[i] had before Install.
struct sigaction gPrevious[kSignalCount];
volatile sig_atomic_t gInstalled = 0;
volatile sig_atomic_t gReporting = 0;  // one report per process, even if the handler faults again
bool gUncaughtAsFatal = false;
std::terminate_handler gPreviousTerminate = nullptr;
char* gAltStack = nullptr;

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
    }
    return "signal";
}

// Async-signal-safe helpers: no allocation, no stdio.
size_t Append(char* buf, size_t at, size_t cap, const char* text) {
    while (*text && at + 1 < cap) buf[at++] = *text++;
    buf[at] = '\0';
    return at;
}
// Digits come out lowest first, so 1234 is stored as 4, 3, 2, 1 and copied out backwards. Negating
// in unsigned arithmetic keeps the smallest long long from overflowing.
size_t AppendNumber(char* buf, size_t at, size_t cap, long long value) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    if (negative && at + 1 < cap) buf[at++] = '-';
    while (n > 0 && at + 1 < cap) buf[at++] = digits[--n];
    buf[at] = '\0';
    return at;
}
void WriteText(int fd, const char* text) {
    size_t len = std::strlen(text);
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

// Writes the report; `reason` is a ready line ("signal: 11 SIGSEGV" / "uncaught exception: …").
void WriteReport(const char* reasonPrefix, const char* reason, int sigNumber) {
    // Stays set after the report, even if the file could not be opened, until the next Install.
    // The SIGABRT that follows a reported exception therefore adds no second report.
    if (gReporting) return;
    gReporting = 1;
    long long now = static_cast<long long>(time(nullptr));
    char path[PATH_MAX];
    // gDir is 64 bytes shorter than PATH_MAX, which leaves room for the slash, prefix, time, pid
    // and ".txt".
    size_t at = Append(path, 0, sizeof path, gDir);
    at = Append(path, at, sizeof path, "/");
    at = Append(path, at, sizeof path, CrashReporter::kFilePrefix);
    at = AppendNumber(path, at, sizeof path, now);
    at = Append(path, at, sizeof path, "-");
    at = AppendNumber(path, at, sizeof path, getpid());
    Append(path, at, sizeof path, ".txt");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    char line[256];
    WriteText(fd, "Emberwood crash report\n");
    size_t n = Append(line, 0, sizeof line, reasonPrefix);
    // Signal 11 gives "signal: 11 SIGSEGV"; the exception path passes 0 and gets no number.
    if (sigNumber > 0) {
        n = AppendNumber(line, n, sizeof line, sigNumber);
        n = Append(line, n, sizeof line, " ");
    }
    Append(line, n, sizeof line, reason);
    WriteText(fd, line);
    WriteText(fd, "\n");
    n = Append(line, 0, sizeof line, "time: ");
    n = AppendNumber(line, n, sizeof line, now);
    n = Append(line, n, sizeof line, "\npid: ");
    n = AppendNumber(line, n, sizeof line, getpid());
    Append(line, n, sizeof line, "\nbacktrace:\n");
    WriteText(fd, line);
    void* frames[64];
    int count = backtrace(frames, 64);
    // Writes straight to the descriptor, unlike backtrace_symbols, which allocates memory and
    // could hang if the crash happened inside malloc.
    backtrace_symbols_fd(frames, count, fd);
    fsync(fd);
    close(fd);
}

void RestorePrevious() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
}

void OnFatalSignal(int sig, siginfo_t*, void*) {
    WriteReport("signal: ", SignalName(sig), sig);
    // Hand the signal on: the earlier handler (or the default action) runs once this one returns, since
    // the signal is blocked while we are inside it.
    RestorePrevious();
    // Needed because a signal sent by abort or kill would not come again by itself after the
    // return. All five actions are back by then, so a different fault in the earlier handler does
    // not come here either.
    raise(sig);
}

// With the switch off this only passes control on, and the abort that follows is reported as
// SIGABRT.
void OnTerminate() {
    if (gUncaughtAsFatal && gInstalled) {
        const char* what = "unknown exception";
        // Null when terminate was called without an active exception; the text then stays "unknown
        // exception". Rethrowing is the way to reach what() through an exception_ptr.
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what = ex.what();
            } catch (...) {
            }
        }
        char reason[200];
        Append(reason, 0, sizeof reason, what);
        WriteReport("uncaught exception: ", reason, 0);
    }
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

}  // namespace

bool CrashReporter::Install(const UserData& data, std::string* error) {
    // Without this, gPrevious would save OnFatalSignal itself, and handing a signal on would lead
    // back here instead of to the earlier handler.
    if (gInstalled) Uninstall();
    std::string dir = data.dir().string();
    if (dir.size() + 1 > sizeof gDir) {
        if (error) *error = "crash report directory path is too long";
        return false;
    }
    if (!data.Ensure(error)) return false;
    std::memcpy(gDir, dir.c_str(), dir.size() + 1);
    gReporting = 0;

    // The first backtrace() call may load libgcc: do it now, not inside the handler.
    void* warm[2];
    backtrace(warm, 2);

    // Allocated once and kept after Uninstall, since the kernel still has it registered.
    // sigaltstack applies to the calling thread, so Install belongs on the thread whose stack
    // overflows are to be reported. If malloc fails, the handlers run on the normal stack.
    if (!gAltStack) {
        size_t size = 64 * 1024;
        gAltStack = static_cast<char*>(std::malloc(size));
        if (gAltStack) {
            stack_t ss{};
            ss.ss_sp = gAltStack;
            ss.ss_size = size;
            sigaltstack(&ss, nullptr);
        }
    }
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &gPrevious[i]);
    gPreviousTerminate = std::set_terminate(OnTerminate);
    gInstalled = 1;
    return true;
}

void CrashReporter::Uninstall() {
    if (!gInstalled) return;
    // Also replaces any handlers for these signals that other code set after Install.
    RestorePrevious();
    std::set_terminate(gPreviousTerminate);
    gPreviousTerminate = nullptr;
    gInstalled = 0;
}

bool CrashReporter::installed() {
    return gInstalled != 0;
}
void CrashReporter::SetReportUncaughtAsFatal(bool on) {
    // Read when terminate runs, so it can be switched before or after Install, and Uninstall
    // leaves it as it is.
    gUncaughtAsFatal = on;
}
bool CrashReporter::reportUncaughtAsFatal() {
    return gUncaughtAsFatal;
}

}  // namespace platform
