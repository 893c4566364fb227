// Analytics: every event's name, parameters for both services and log line; the first instance; the
// second service's dependency check; attribution connect, reconnect on resume and its key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <engine/Log.h>
#include <engine/World.h>
#include <platform/Analytics.h>
#include <platform/Attribution.h>
#include <platform/CrashReporter.h>
#include <platform/PlatformService.h>

#include "SDK/AnaliticEventsManager.h"
#include "SDK/AttributionInitializer.h"
#include "content/Pieces.h"

namespace {

using platform::AnalyticsEntry;
using platform::AnalyticsParams;

// One test's world, made current for as long as the object lives, with its log captured. It also
// saves and restores the crash reporter's flag for uncaught errors, which is static and would
// otherwise carry over into the next test.
class AnalyticsWorld {
  public:
    // Members are set up in order of declaration: world, scope_, previousFatal_, log. The world
    // therefore exists before it is entered and before its logger is captured, and they are torn
    // down in the reverse order. Keep that order when adding members.
    AnalyticsWorld() : scope_(world), log(world.logger) {
        ew::Logger::SetConsole(false);
        previousFatal_ = platform::CrashReporter::reportUncaughtAsFatal();
    }
    ~AnalyticsWorld() { platform::CrashReporter::SetReportUncaughtAsFatal(previousFatal_); }

    platform::PlatformService& platform() { return world.Service<platform::PlatformService>(); }
    AnaliticEventsManager* Add(const char* name = "AnaliticEventsManager") {
        return world.CreateObject(name)->AddComponent<AnaliticEventsManager>();
    }
    // Steps of 1/30 s by default, so 30 frames are one second, enough to pass anything due after
    // half a second.
    void Frames(int n, double dt = 1.0 / 30.0) {
        for (int i = 0; i < n; ++i) world.Advance(dt);
    }

    ew::World world;

  private:
    ew::World::Scope scope_;
    bool previousFatal_ = false;

  public:
    ew::LogCapture log;
};

// One row of the table: the call to make and what both services and the log must then show.
struct EventCase {
    // Also used as the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* op;
    std::function<void(AnaliticEventsManager&)> call;
    const char* name;
    AnalyticsParams first;   // service A (a map, so ordered by key)
    AnalyticsParams second;  // service B
    // Without the coloured "Event:" prefix, which the test puts in front.
    const char* logText;
    // Found by gtest through the argument's type; a failing case is printed by its name, not as
    // raw bytes.
    friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.op; }
};

std::vector<EventCase> Events() {
    using M = AnaliticEventsManager;
    // Every string is compared exactly, odd ones included: the double space in "StartRewarded:
    // placement", the capitals of GameMode, and Skin, whose key is "_name" for service A but
    // "name" for service B.
    return {
        {"StartGame", [](M& m) { m.StartGame(); }, "start_game", {}, {}, "Start Game"},
        {"GameMode",
         [](M& m) { m.GameMode("multiplayer"); },
         "GameMode",
         {{"mode", "multiplayer"}},
         {{"mode", "multiplayer"}},
         "GameMode: multiplayer"},
        {"Day", [](M& m) { m.Day("7"); }, "survival_day", {{"day", "7"}}, {{"day", "7"}}, "Survival Day: 7"},
        {"Craft", [](M& m) { m.Craft("Bed"); }, "craft", {{"name", "Bed"}}, {{"name", "Bed"}}, "Craft: Bed"},
        {"FireLevelUP",
         [](M& m) { m.FireLevelUP("3"); },
         "fire_levelup",
         {{"level", "3"}},
         {{"level", "3"}},
         "Fire LevelUp: 3"},
        {"Skin",
         [](M& m) { m.Skin("magician"); },
         "skin",
         {{"_name", "magician"}},
         {{"name", "magician"}},
         "Skins: magician"},
        {"Death", [](M& m) { m.Death(); }, "death", {}, {}, "Death"},
        {"CutdownTree", [](M& m) { m.CutdownTree(); }, "cutdown_tree", {}, {}, "CutdownTree"},
        {"TakeFirewood", [](M& m) { m.TakeFirewood(); }, "take_firewood", {}, {}, "TakeFirewood"},
        {"PutLogsFire", [](M& m) { m.PutLogsFire(); }, "put_logs_fire", {}, {}, "PutLogsFire"},
        {"PutLogsWorkbench",
         [](M& m) { m.PutLogsWorkbench(); },
         "put_logs_workbench",
         {},
         {},
         "PutLogsWorkbench"},
        {"AteFriedMeat", [](M& m) { m.AteFriedMeat(); }, "ate_fried_meat", {}, {}, "AteFriedMeat"},
        {"AteBerry", [](M& m) { m.AteBerry(); }, "ate_berry", {}, {}, "AteBerry"},
        {"OpenWorkbench", [](M& m) { m.OpenWorkbench(); }, "open_workbench", {}, {}, "OpenWorkbench"},
        {"StartRewarded",
         [](M& m) { m.StartRewarded("AddFuel"); },
         "rv_start",
         {{"placement", "AddFuel"}},
         {{"placement", "AddFuel"}},
         "StartRewarded:  placement AddFuel"},
        {"NotLoadRewarded",
         [](M& m) { m.NotLoadRewarded("SaveProgress"); },
         "rv_not_load",
         {{"placement", "SaveProgress"}},
         {{"placement", "SaveProgress"}},
         "Not Load Rewarded:  placement SaveProgress"},
        {"CompletedRewarded",
         [](M& m) { m.CompletedRewarded("HealthRewarded"); },
         "rv_completed",
         {{"placement", "HealthRewarded"}},
         {{"placement", "HealthRewarded"}},
         "CompletedRewarded:  placement HealthRewarded"},
    };
}

// Carries just the parameter; each test makes its own AnalyticsWorld, so no entries pass from one
// case to the next.
class AnalyticsEvent : public ::testing::TestWithParam<EventCase> {};

}  // namespace

TEST_P(AnalyticsEvent, GoesToBothServicesWithItsParametersAFlushAndItsLogLine) {
    const EventCase& c = GetParam();
    AnalyticsWorld w;
    AnaliticEventsManager* m = w.Add();
    // Lets the manager start; what it records or logs while doing so is then cleared, leaving the
    // entries of the one call. Day("7") must give survival_day for A, A's flush, then survival_day
    // for B.
    w.Frames(1);
    w.platform().analyticsLog().ClearEntries();
    w.log.Clear();

    c.call(*m);

    const auto& entries = w.platform().analyticsLog().entries();
    // An ASSERT, because the lines below index entries 0 to 2.
    ASSERT_EQ(entries.size(), 3u);
    // The time is copied from the recorded entry, so the comparison covers every field but that
    // one.
    AnalyticsEntry a{AnalyticsEntry::Kind::Event, "A", c.name, c.first, entries[0].time};
    AnalyticsEntry flush{AnalyticsEntry::Kind::Flush, "A", "", {}, entries[1].time};
    AnalyticsEntry b{AnalyticsEntry::Kind::Event, "B", c.name, c.second, entries[2].time};
    EXPECT_EQ(entries[0], a);
    EXPECT_EQ(entries[1], flush) << "the first service sends its buffer after each event";
    EXPECT_EQ(entries[2], b);
    // Comparing the whole list also fails on an extra log line, not just on a wrong one.
    EXPECT_EQ(w.log.texts(),
              std::vector<std::string>{std::string("<color=green>Event:</color> ") + c.logText});
}

// The suffix comes from op, so one event can be run alone by filtering for a name such as Day.
INSTANTIATE_TEST_SUITE_P(Analytics, AnalyticsEvent, ::testing::ValuesIn(Events()),
                         [](const auto& info) { return std::string(info.param.op); });

TEST(AnalyticsManager, FirstInstanceStaysAndSurvivesSceneLoads) {
    AnalyticsWorld w;
    AnaliticEventsManager* first = w.Add();
    AnaliticEventsManager* second = w.Add("Later");
    EXPECT_EQ(AnaliticEventsManager::Instance(), first);
    EXPECT_NE(second, first);
    // The new scene builds nothing, so an instance found after the load must be the one carried
    // over.
    w.world.RegisterScene("Next", [](ew::World&) {});
    w.world.LoadScene("Next");
    w.Frames(2);
    EXPECT_EQ(AnaliticEventsManager::Instance(), first);
}

TEST(AnalyticsManager, DependencyCheckKeepsTheAppAndReportsUncaughtErrorsAsFatal) {
    AnalyticsWorld w;
    // Forced to false first, so that the true read below must have been set by the manager.
    platform::CrashReporter::SetReportUncaughtAsFatal(false);
    AnaliticEventsManager* m = w.Add();
    w.Frames(3);
    ASSERT_NE(m->app, nullptr);
    EXPECT_EQ(m->app->name, "[DEFAULT]");
    EXPECT_TRUE(platform::CrashReporter::reportUncaughtAsFatal());
    // 33 frames, or 1.1 s in all, take the run past that second check.
    w.Frames(30);  // the second check, half a second in
    for (const auto& line : w.log.lines()) EXPECT_NE(line.level, ew::LogLevel::Error) << line.text;
}

TEST(AnalyticsManager, FailedDependencyCheckIsLoggedAndEventsAreStillReported) {
    AnalyticsWorld w;
    platform::CrashReporter::SetReportUncaughtAsFatal(false);
    // Set before the manager is added, so its start-up check already sees the failure.
    w.platform().analyticsB().SetDependencyStatus(platform::DependencyStatus::Missing);
    AnaliticEventsManager* m = w.Add();
    w.Frames(30);
    EXPECT_EQ(m->app, nullptr);
    // The flag stays as the test set it: it is turned on only when the check succeeds.
    EXPECT_FALSE(platform::CrashReporter::reportUncaughtAsFatal());
    int errors = 0;
    for (const auto& line : w.log.lines())
        if (line.level == ew::LogLevel::Error) {
            ++errors;
            EXPECT_NE(line.text.find("missing"), std::string::npos) << line.text;
        }
    EXPECT_EQ(errors, 2) << "the start-up check and the one half a second later";
    // Drops what start-up left behind, so the count below belongs to Death alone.
    w.platform().analyticsLog().ClearEntries();
    m->Death();
    // The same three entries as in a healthy start, two events and a flush, though app is null.
    EXPECT_EQ(w.platform().analyticsLog().entries().size(), 3u);
}

// ---- attribution -----------------------------------------------------------------------------------

namespace {
using Op = platform::AttributionCall::Op;
// Reduces the recorded calls to their kinds, in order, so a whole sequence can be compared at
// once.
std::vector<Op> Ops(platform::Attribution& a) {
    std::vector<Op> out;
    for (auto& c : a.calls()) out.push_back(c.op);
    return out;
}
}  // namespace

TEST(AnalyticsAttribution, ConnectRecordsStoreConsentAndConnect) {
    struct Case {
        bool consent;
        Op choice;
    };
    // Each pass has a fresh world, so the call list starts empty for both choices.
    for (Case c : {Case{true, Op::OptIn}, Case{false, Op::OptOut}}) {
        AnalyticsWorld w;
        w.platform().attribution().SetConsentAllowsTracking(c.consent);
        auto* attribution =
            w.world.CreateObject("AttributionInitializer")->AddComponent<AttributionInitializer>();
        attribution->GOOGLEPLAY_KEY = "k-123";
        attribution->ConnectAttribution();
        auto& calls = w.platform().attribution().calls();
        // The order matters as well as the content: consent is read and turned into opt-in or
        // opt-out before Connect, so no connection is made ahead of the player's choice.
        EXPECT_EQ(Ops(w.platform().attribution()),
                  (std::vector<Op>{Op::GetClient, Op::SetStoreType, Op::ConsentAllowsTracking, c.choice,
                                   Op::Connect}));
        // The record says that a key was given, not what it was; the loop over the log below
        // demands the same of every line.
        EXPECT_EQ(calls[0].detail, "key set");
        EXPECT_EQ(calls[1].detail, "GooglePlay");
        ASSERT_NE(attribution->client, nullptr);
        EXPECT_TRUE(attribution->client->connected());
        EXPECT_EQ(attribution->client->optedIn(), c.consent);
        for (const auto& line : w.log.texts()) EXPECT_EQ(line.find("k-123"), std::string::npos) << line;
    }
}

TEST(AnalyticsAttribution, ResumingReconnectsAndPausingDoesNot) {
    AnalyticsWorld w;
    auto* attribution =
        w.world.CreateObject("AttributionInitializer")->AddComponent<AttributionInitializer>();
    attribution->GOOGLEPLAY_KEY = "k";
    w.Frames(1);
    attribution->ConnectAttribution();
    ASSERT_EQ(attribution->client->connectCount(), 1);
    // Going into the pause must leave the count at 1; the step back out of it adds the second
    // connection.
    w.world.SetApplicationPause(true);
    EXPECT_EQ(attribution->client->connectCount(), 1);
    w.world.SetApplicationPause(false);
    EXPECT_EQ(attribution->client->connectCount(), 2);
}

TEST(AnalyticsAttribution, CoordinatorConnectsHalfASecondAfterItStartsWithTheKeySetting) {
    AnalyticsWorld w;
    {
        // Here the content's own objects are built and ConnectAttribution is not called, so any
        // connection is the coordinator's doing.
        ew::World::BuildScope build(w.world);
        content::BuildSdkObjects(w.world);
    }
    auto* attribution = AttributionInitializer::Instance();
    ASSERT_NE(attribution, nullptr);
    EXPECT_EQ(attribution->GOOGLEPLAY_KEY, platform::AttributionKeySetting());
    // 10 frames are about 0.33 s; the 10 after that reach 0.67 s, past the 0.5 s mark.
    w.Frames(10);
    EXPECT_EQ(w.platform().attribution().client(), nullptr) << "not before 0.5 s";
    w.Frames(10);
    ASSERT_NE(w.platform().attribution().client(), nullptr);
    // Exactly one connection, so the delayed start does not repeat itself in later frames.
    EXPECT_EQ(w.platform().attribution().client()->connectCount(), 1);
}
