/*
 * Tests the crash reporter by really crashing. Each crash runs in a forked child that installs the
 * reporter for a temporary profile. The parent waits for the child, checks how it died, and reads
 * the report files left in the profile directory. The parent itself never gets a reporter
 * installed, which the last test relies on.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "TempDir.h"
#include "platform/CrashReporter.h"

using platform::CrashReporter;
using platform::UserData;
using platform_test::ReadFile;
using platform_test::TempDir;

namespace {

std::vector<std::filesystem::path> CrashFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // With the error code, a missing directory gives an empty list instead of an exception.
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(CrashReporter::kFilePrefix, 0) == 0) out.push_back(e.path());
    return out;
}

// Runs `crash` in a child that installed the reporter; returns the child's wait status.
template <class F>
int RunCrashingChild(const UserData& data, bool uncaughtAsFatal, F crash) {
    pid_t pid = fork();
    if (pid == 0) {
        // 90 means that Install failed and 91 that the crash returned. ExpectDiedOf accepts exit
        // codes below 90 only, so neither passes for a crash. _exit leaves the child without
        // running the test program's exit handlers.
        if (!CrashReporter::Install(data)) _exit(90);
        CrashReporter::SetReportUncaughtAsFatal(uncaughtAsFatal);
        crash();
        _exit(91);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A child killed by `sig`, or, when another crash handler (a sanitizer) was installed first and took the
// signal on, ended with a failure code.
void ExpectDiedOf(int status, int sig) {
    if (WIFSIGNALED(status))
        EXPECT_EQ(WTERMSIG(status), sig);
    else
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 90) << status;
}

[[noreturn]] void ThrowBoom() {
    throw std::runtime_error("boom in the child");
}
// An exception that leaves a noexcept function calls std::terminate. Without noexcept, a handler
// further up, such as the test framework's, could catch it.
void Uncaught() noexcept {
    ThrowBoom();
}

}  // namespace

TEST(CrashReporter, FatalSignalWritesReportWithBacktraceThenDiesOfTheSignal) {
    const std::pair<int, const char*> signals[] = {{SIGSEGV, "SIGSEGV"},
                                                   {SIGABRT, "SIGABRT"},
                                                   {SIGBUS, "SIGBUS"},
                                                   {SIGFPE, "SIGFPE"},
                                                   {SIGILL, "SIGILL"}};
    for (auto [sig, name] : signals) {
        SCOPED_TRACE(name);
        TempDir tmp;
        UserData data(tmp.path() / "profile");
        // A structured binding cannot be captured directly in C++17, so sig is copied under its
        // own name.
        ExpectDiedOf(RunCrashingChild(data, false, [sig = sig] { raise(sig); }), sig);
        auto files = CrashFiles(data.dir());
        ASSERT_EQ(files.size(), 1u);
        std::string report = ReadFile(files[0]);
        EXPECT_EQ(
            report.rfind("Emberwood crash report\nsignal: " + std::to_string(sig) + " " + name + "\n", 0), 0u)
            << report;
        auto bt = report.find("backtrace:\n");
        ASSERT_NE(bt, std::string::npos) << report;
        // The heading is 11 characters long with its newline, so at least two more must follow it.
        EXPECT_GT(report.size(), bt + 12) << "at least one frame";
    }
}

// The child dies of SIGABRT both ways, because std::terminate ends in abort. With the option on,
// the report gives the exception's text and no signal line; with it off, the reverse. The abort
// after an exception report must not write a second file.
TEST(CrashReporter, UncaughtExceptionIsReportedWithItsTextOnlyWhenAskedTo) {
    for (bool asFatal : {true, false}) {
        SCOPED_TRACE(asFatal);
        TempDir tmp;
        UserData data(tmp.path());
        ExpectDiedOf(RunCrashingChild(data, asFatal, [] { Uncaught(); }), SIGABRT);
        auto files = CrashFiles(data.dir());
        ASSERT_EQ(files.size(), 1u) << "one report, not one per handler";
        std::string report = ReadFile(files[0]);
        EXPECT_EQ(report.find("uncaught exception: boom in the child\n") != std::string::npos, asFatal)
            << report;
        EXPECT_EQ(report.find("signal: 6 SIGABRT\n") != std::string::npos, !asFatal) << report;
    }
}

TEST(CrashReporter, InstallFailsForAnUnusableDirectory) {
    TempDir tmp;
    platform_test::WriteFile(tmp.path() / "file", "x");
    std::string error;
    // Runs in the test process itself, so a failed Install must leave nothing installed.
    EXPECT_FALSE(CrashReporter::Install(UserData(tmp.path() / "file" / "profile"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CrashReporter::installed());
}
