#pragma once
// CrashReporter: on a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) writes
// crash-<unix time>-<pid>.txt with the signal and a backtrace into the profile directory, then hands the
// signal on to the handler that was installed before (by default: the process dies with that signal).
//
//   std::string error;
//   platform::CrashReporter::Install(userData, &error);   // the game app, once, at start-up
//   platform::CrashReporter::SetReportUncaughtAsFatal(true);
//
// Signal handlers belong to the process, so there is one reporter per process and it writes into one
// profile (the app's). Everything the handler needs — the directory path, an alternate signal stack
// (so a stack overflow can still be reported), the backtrace machinery — is prepared by Install; the
// handler itself only calls async-signal-safe functions.
//
// Report format (plain text):
//   Emberwood crash report
//   signal: 11 SIGSEGV
//   time: 1700000000
//   pid: 1234
//   backtrace:
//   <one frame per line>
// With SetReportUncaughtAsFatal(true), an uncaught C++ exception is reported the same way before the
// process aborts, with "uncaught exception: <what()>" in place of the signal line; with false (the
// default) it ends in the usual abort, reported as SIGABRT without the exception's text.
#include <string>

#include "platform/UserData.h"

namespace platform {

class CrashReporter {
  public:
    // Creates the directory if needed and installs the handlers. False (with a reason) when the
    // directory cannot be used or its path is too long; the previous handlers then stay.
    static bool Install(const UserData& data, std::string* error = nullptr);
    // Restores the handlers that were there before Install.
    static void Uninstall();
    static bool installed();
    static void SetReportUncaughtAsFatal(bool on);
    static bool reportUncaughtAsFatal();
    // "crash-<time>-<pid>.txt" files start with this.
    static constexpr const char* kFilePrefix = "crash-";
};

}  // namespace platform
