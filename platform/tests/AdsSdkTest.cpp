/*
 * Tests the ad plan parser and the ads SDK on a virtual clock, so that no test waits for real
 * time. The fixture subscribes to the SDK's event channels and records each event as a word. A
 * test builds the SDK, shows or closes an ad, and then calls At to move the clock, tick once and
 * compare the events of that tick. Events arrive in Tick rather than inside the call that causes
 * them, so the number of At calls matters as much as the times given to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Clock.h"
#include "platform/AdsSdk.h"

using platform::AdPlan;
using platform::AdsSdk;
using platform::ParseAdPlan;

namespace {

// An SDK on a virtual clock with every event written down as a word.
struct AdsFixture : ::testing::Test {
    // Declared before sdk, which is constructed on it and must be destroyed first.
    ew::VirtualClock clock;
    AdsSdk sdk{clock};
    std::vector<std::string> events;

    void SetUp() override {
        sdk.rewardedLoaded.Add([this] { events.push_back("loaded"); });
        sdk.rewardedFailedToLoad.Add([this](const std::string& e) { events.push_back("failed:" + e); });
        sdk.rewardedCompleted.Add([this] { events.push_back("completed"); });
        sdk.rewardedClosed.Add([this] { events.push_back("closed"); });
        sdk.interstitialClosed.Add([this] { events.push_back("interstitial"); });
    }
    // Moves the clock to `t`, ticks, and returns the events of that tick.
    std::vector<std::string> At(double t) {
        // Times are absolute, not steps. Passing the same time twice gives a second tick without
        // any time going by.
        clock.Set(t);
        events.clear();
        sdk.Tick();
        return events;
    }
};

using Events = std::vector<std::string>;

}  // namespace

// Parses each text, compares the plan, and turns it back into the same text, so "close:0.5" must
// not come back as "close:0.50". The limit of 3600 is itself accepted.
TEST(AdPlanParse, AcceptsTheDocumentedForms) {
    struct Case {
        const char* text;
        AdPlan plan;
    };
    const Case cases[] = {
        {"interactive", AdPlan::Interactive()},    {"never", AdPlan::Never()},
        {"complete:2", AdPlan::Complete(2)},       {"complete:0", AdPlan::Complete(0)},
        {"close:0.5", AdPlan::Close(0.5)},         {"interstitial:1", AdPlan::Interstitial(1)},
        {"complete:3600", AdPlan::Complete(3600)},
    };
    for (const auto& c : cases) {
        std::string error;
        auto plan = ParseAdPlan(c.text, &error);
        ASSERT_TRUE(plan) << c.text << ": " << error;
        EXPECT_EQ(*plan, c.plan) << c.text;
        EXPECT_EQ(plan->ToString(), c.text);
    }
}

// Matching is exact: case, spaces, signs, exponents, hex and trailing characters are refused, as
// is 3600.5, just past the limit.
TEST(AdPlanParse, RejectsEverythingElseWithAMessage) {
    for (const char* bad : {"",
                            "Interactive",
                            " never",
                            "never:1",
                            "interactive:2",
                            "complete",
                            "complete:",
                            "complete:-1",
                            "complete:+1",
                            "complete:abc",
                            "complete:1x",
                            "complete: 1",
                            "complete:1e3",
                            "complete:inf",
                            "complete:nan",
                            "complete:0x10",
                            "complete:3600.5",
                            "complete:1:2",
                            "skip:1",
                            ":1",
                            "close:1\n"}) {
        std::string error;
        EXPECT_FALSE(ParseAdPlan(bad, &error)) << "'" << bad << "'";
        // The message has to show the expected form, whichever part of the text was wrong.
        EXPECT_NE(error.find("complete:N"), std::string::npos) << "'" << bad << "': " << error;
    }
}

// Runs each plan from its own start time, 100 seconds apart. For "interstitial:1.5", the fourth
// case, t is 300: nothing may happen at 301.25 and the ad ends at 301.5.
TEST_F(AdsFixture, ScriptedPlansEndAsScripted) {
    struct Case {
        const char* plan;
        double seconds;
        Events atEnd;
    };
    const Case cases[] = {
        {"complete:2", 2, {"completed", "closed"}},
        {"complete:0", 0, {"completed", "closed"}},
        {"close:1", 1, {"closed"}},
        {"interstitial:1.5", 1.5, {"interstitial"}},
    };
    double t = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        sdk.SetPlan(*ParseAdPlan(c.plan));
        sdk.Build();
        EXPECT_TRUE(sdk.IsRewardedReady()) << "scripted plans are always ready";
        // Takes the load event out of the way, so that later ticks report just the ad's own
        // events.
        At(t);
        ASSERT_TRUE(sdk.ShowRewarded());
        EXPECT_FALSE(sdk.IsRewardedReady());
        EXPECT_FALSE(sdk.ShowRewarded()) << "one ad at a time";
        EXPECT_TRUE(sdk.screen().onScreen);
        // A plan of zero seconds has no moment before its end; the check would set the clock back
        // before t.
        if (c.seconds > 0) {
            EXPECT_EQ(At(t + c.seconds - 0.25), Events{});
        }
        EXPECT_EQ(At(t + c.seconds), c.atEnd);
        EXPECT_FALSE(sdk.screen().onScreen);
        EXPECT_TRUE(sdk.IsRewardedReady()) << "the next ad is loaded at once";
        // A second tick at the same time: the next ad is ready right after the close, but its
        // loaded event comes one tick later.
        EXPECT_EQ(At(t + c.seconds), Events{"loaded"});
        EXPECT_EQ(At(t + 100), Events{}) << "nothing else happens";
        t += 100;
    }
}

// The retry handler asks for a new load from inside the failure event. That load must fail in the
// following tick, so two ticks at time 0 give one failure each.
TEST_F(AdsFixture, NeverPlanFailsEachLoadOncePerTick) {
    sdk.SetPlan(AdPlan::Never());
    sdk.Build();
    EXPECT_FALSE(sdk.IsRewardedReady());
    EXPECT_FALSE(sdk.ShowRewarded());
    // A handler that retries at once must not spin inside one Tick.
    sdk.rewardedFailedToLoad.Add([this](const std::string&) { sdk.LoadRewarded(); });
    EXPECT_EQ(At(0), Events{"failed:No fill"});
    EXPECT_EQ(At(0), Events{"failed:No fill"});
    EXPECT_FALSE(sdk.IsRewardedReady());
}

// Loading before Build is ignored rather than postponed: even 10 seconds later there is no event.
TEST_F(AdsFixture, NothingHappensBeforeBuild) {
    sdk.SetPlan(AdPlan::Complete(0));
    sdk.LoadRewarded();
    EXPECT_FALSE(sdk.IsRewardedReady());
    EXPECT_FALSE(sdk.ShowRewarded());
    EXPECT_EQ(At(10), Events{});
}

// Loaded at 1.5 and shown at once, the ad counts down 5 seconds to 6.5. At 4.5, 3 seconds have
// passed and 2 are left.
TEST_F(AdsFixture, InteractiveLoadsThenCountsDownThenWaitsForClose) {
    sdk.Build();  // interactive by default: 1.5 s load, 5 s countdown
    EXPECT_TRUE(sdk.loading());
    EXPECT_EQ(At(1.4), Events{});
    EXPECT_FALSE(sdk.IsRewardedReady());
    EXPECT_EQ(At(1.5), Events{"loaded"});
    ASSERT_TRUE(sdk.ShowRewarded());

    auto screen = sdk.screen();
    EXPECT_TRUE(screen.onScreen);
    EXPECT_TRUE(screen.interactive);
    EXPECT_DOUBLE_EQ(screen.secondsLeft, 5.0);
    EXPECT_EQ(At(4.5), Events{});
    EXPECT_DOUBLE_EQ(sdk.screen().secondsLeft, 2.0);
    EXPECT_EQ(At(6.5), Events{"completed"});
    EXPECT_TRUE(sdk.screen().onScreen) << "stays until the user closes it";
    EXPECT_TRUE(sdk.screen().rewardEarned);
    EXPECT_EQ(At(60), Events{});

    sdk.UserClose();
    EXPECT_EQ(At(60), Events{"closed"});
    EXPECT_FALSE(sdk.screen().onScreen);
    EXPECT_FALSE(sdk.IsRewardedReady()) << "the next ad loads again";
    // The reload starts at the close, at 60, and takes 1.5 seconds again.
    EXPECT_EQ(At(61.5), Events{"loaded"});
}

// The plan loads without delay and counts down 5 seconds; the close comes at 2.
TEST_F(AdsFixture, ClosingBeforeTheCountdownEndsForfeitsTheReward) {
    sdk.SetPlan(AdPlan::Interactive(0, 5));
    sdk.Build();
    At(0);
    ASSERT_TRUE(sdk.ShowRewarded());
    At(2);
    sdk.UserClose();
    // A second close of the same ad must not produce a second event.
    sdk.UserClose();
    EXPECT_EQ(At(2), Events{"closed"});
    // 20 lies well past the end of the abandoned countdown at 5, so a reward still pending would
    // show up here.
    EXPECT_EQ(At(20), Events{"loaded"}) << "no late reward";
}

// The user closes long before the planned 10 seconds. The ad ends early, but still reports
// "interstitial" and neither rewarded event.
TEST_F(AdsFixture, InterstitialPlanClosesOnlyThroughItsChannelEvenWhenTheUserCloses) {
    sdk.SetPlan(AdPlan::Interstitial(10));
    sdk.Build();
    At(0);
    ASSERT_TRUE(sdk.ShowRewarded());
    sdk.UserClose();
    EXPECT_EQ(At(1), Events{"interstitial"});
    EXPECT_EQ(At(20), Events{"loaded"});
}

TEST_F(AdsFixture, ChangingThePlanDropsTheLoadInFlight) {
    sdk.Build();  // interactive load due at 1.5
    sdk.SetPlan(AdPlan::Close(1));
    EXPECT_TRUE(sdk.IsRewardedReady());
    // At 2 the old load would have been due as well, so a leftover would give a second "loaded".
    EXPECT_EQ(At(2), Events{"loaded"}) << "one loaded event: the interactive load no longer counts";
    sdk.SetPlan(AdPlan::Never());
    EXPECT_FALSE(sdk.IsRewardedReady());
    EXPECT_EQ(At(3), Events{"failed:No fill"});
}

// The handler shows an ad on the first two closes and stops at the third. Three ads are shown in
// all, and the fourth tick reports just the last reload.
TEST_F(AdsFixture, HandlersMayShowTheNextAdFromTheCloseEvent) {
    sdk.SetPlan(AdPlan::Complete(0));
    sdk.Build();
    At(0);
    int shows = 0;
    sdk.rewardedClosed.Add([&] {
        if (++shows < 3) {
            EXPECT_TRUE(sdk.ShowRewarded());
        }
    });
    ASSERT_TRUE(sdk.ShowRewarded());
    // Each show's events wait for the next Tick; the reload that precedes each show reports first.
    EXPECT_EQ(At(1), (Events{"completed", "closed"}));
    EXPECT_EQ(At(1), (Events{"loaded", "completed", "closed"}));
    EXPECT_EQ(At(1), (Events{"loaded", "completed", "closed"}));
    EXPECT_EQ(At(1), Events{"loaded"});
    EXPECT_EQ(shows, 3);
}
