/*
 * Tests the analytics log and the two services that write to it. Both services share one log,
 * which keeps entries in memory and appends them as JSON lines to a file in the profile. The tests
 * compare the file's exact text, the shared and per-service views of the entries, and the tick on
 * which service B answers a dependency check.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/Clock.h"
#include "platform/Analytics.h"

using platform::AnalyticsEntry;
using platform::AnalyticsLog;
using platform::AnalyticsServiceA;
using platform::AnalyticsServiceB;
using platform::DependencyStatus;
using platform::UserData;
using platform_test::ReadLines;
using platform_test::TempDir;

namespace {
struct AnalyticsFixture : ::testing::Test {
    TempDir tmp;
    // This directory does not exist yet; it has to be created before the log can write its file.
    UserData data{tmp.path() / "profile"};
    ew::VirtualClock clock;
    // Must come before a and b, which are built on it.
    AnalyticsLog log{clock, data};
    AnalyticsServiceA a{log};
    AnalyticsServiceB b{log};
};
}  // namespace

// The services differ in how they write parameters. A writes an object with sorted keys, so "_a"
// comes before "_name" although it was given second. B writes a list that keeps the given order
// and repeated names. Quotes are escaped, UTF-8 stays as it is, and the time 13 is written as
// 13.0.
TEST_F(AnalyticsFixture, EachEventAndFlushIsOneExactJsonLine) {
    clock.Set(12.5);
    a.LogEvent("survival_day", {{"day", "3"}});
    a.Flush();
    b.LogEvent("survival_day", {{"day", "3"}});
    clock.Set(13);
    a.LogEvent("skin", {{"_name", "say \"hi\""}, {"_a", "\xC3\xA9"}});
    b.LogEvent("skin", {{"name", "z"}, {"name", "a"}});
    a.LogEvent("death");
    b.LogEvent("death");
    EXPECT_EQ(
        ReadLines(data.File(UserData::kAnalyticsFile)),
        (std::vector<std::string>{
            R"({"service":"A","name":"survival_day","params":{"day":"3"},"time":12.5})",
            R"({"service":"A","flush":true,"time":12.5})",
            R"({"service":"B","name":"survival_day","params":[{"name":"day","value":"3"}],"time":12.5})",
            R"({"service":"A","name":"skin","params":{"_a":"é","_name":"say \"hi\""},"time":13.0})",
            R"({"service":"B","name":"skin","params":[{"name":"name","value":"z"},{"name":"name","value":"a"}],"time":13.0})",
            R"({"service":"A","name":"death","params":{},"time":13.0})",
            R"({"service":"B","name":"death","params":[],"time":13.0})",
        }));
}

TEST_F(AnalyticsFixture, MemoryKeepsBothServicesInOrderAndEachServiceItsOwn) {
    a.LogEvent("start_game");
    a.Flush();
    b.LogEvent("start_game");
    using K = AnalyticsEntry::Kind;
    // The clock never moves in this test, so each time is 0.
    const std::vector<AnalyticsEntry> all = {{K::Event, "A", "start_game", {}, 0},
                                             {K::Flush, "A", "", {}, 0},
                                             {K::Event, "B", "start_game", {}, 0}};
    EXPECT_EQ(log.entries(), all);
    EXPECT_EQ(a.entries(), (std::vector<AnalyticsEntry>{all[0], all[1]}));
    EXPECT_EQ(b.entries(), (std::vector<AnalyticsEntry>{all[2]}));
}

TEST(AnalyticsLog, UnwritableFileKeepsEventsInMemory) {
    TempDir tmp;
    // A regular file stands where a parent directory is needed, so the profile cannot be created.
    platform_test::WriteFile(tmp.path() / "file", "x");
    ew::VirtualClock clock;
    AnalyticsLog log(clock, UserData(tmp.path() / "file" / "profile"));
    AnalyticsServiceA a(log);
    a.LogEvent("death");
    a.LogEvent("death");
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST(AnalyticsServiceB, DependencyCheckCompletesOnTheNextTickWithTheConfiguredStatus) {
    ew::VirtualClock clock;
    AnalyticsLog log(clock);
    AnalyticsServiceB b(log);
    // Missing goes first, so DefaultApp is tested for null before a check has ever found the
    // dependencies available.
    for (auto status : {DependencyStatus::Missing, DependencyStatus::Available}) {
        SCOPED_TRACE(platform::DependencyStatusName(status));
        b.SetDependencyStatus(status);
        std::vector<DependencyStatus> seen;
        b.CheckAndFixDependencies([&](DependencyStatus s) {
            seen.push_back(s);
            // Starts a second check from inside the first one's callback. It has to wait for the
            // second Tick, which gives one more entry in seen.
            b.CheckAndFixDependencies([&](DependencyStatus again) { seen.push_back(again); });
        });
        EXPECT_TRUE(seen.empty()) << "never inside the call";
        b.Tick();
        EXPECT_EQ(seen, std::vector<DependencyStatus>{status}) << "a check started by the callback waits";
        b.Tick();
        EXPECT_EQ(seen, (std::vector<DependencyStatus>{status, status}));
        EXPECT_EQ(b.DefaultApp() != nullptr, status == DependencyStatus::Available);
    }
}
