/*
 * Tests PlatformService as a service of a World, where the frames of the world drive the ads and
 * the dependency check. The first test checks that ads go on while game time is stopped. The
 * second opens a separate profile for each of two worlds and checks what carries over from before
 * Open and what stays apart.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/World.h"
#include "platform/AdsSdk.h"
#include "platform/Analytics.h"
#include "platform/Device.h"
#include "platform/PlatformService.h"

using platform::AdPlan;
using platform::PlatformService;
using platform::UserData;
using platform_test::TempDir;

TEST(PlatformService, WorldFramesDriveTheAdsAndTheDependencyCheck) {
    ew::World world;
    auto& p = world.Service<PlatformService>();
    std::vector<std::string> events;
    p.ads().rewardedLoaded.Add([&] { events.push_back("loaded"); });
    p.ads().rewardedCompleted.Add([&] { events.push_back("completed"); });
    p.ads().rewardedClosed.Add([&] { events.push_back("closed"); });
    p.ads().SetPlan(AdPlan::Complete(1));
    p.ads().Build();
    bool checked = false;
    p.analyticsB().CheckAndFixDependencies([&](platform::DependencyStatus) { checked = true; });

    // One frame is enough to run the dependency callback and to report the ad as loaded.
    world.Advance(0.1);
    EXPECT_TRUE(checked);
    ASSERT_TRUE(p.ads().ShowRewarded());
    world.time.timeScale = 0;  // the game pauses while the ad runs; the ad keeps its own time
    // Eleven frames of 0.1 s make 1.1 s for an ad of 1 s. The spare frame covers rounding, since
    // ten sums of 0.1 can fall just short of 1.
    for (int i = 0; i < 11; ++i) world.Advance(0.1);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "completed", "closed"}));
}

TEST(PlatformService, EachWorldHasItsOwnProfile) {
    TempDir tmp;
    ew::World one({.name = "one"}), two({.name = "two"});
    auto& p1 = one.Service<PlatformService>();
    auto& p2 = two.Service<PlatformService>();
    // The override and the first event are made before Open on purpose, to see what survives it.
    p1.device().SetReachabilityOverride(false);
    p1.analyticsA().LogEvent("before_open");
    p1.Open(UserData(tmp.path() / "one"));
    p2.Open(UserData(tmp.path() / "two"));
    EXPECT_FALSE(p1.device().IsInternetReachable()) << "the override survives Open";
    EXPECT_TRUE(p1.device().identifierPersistent());
    EXPECT_NE(p1.device().UniqueIdentifier(), p2.device().UniqueIdentifier());

    p1.analyticsA().LogEvent("start_game");
    // The event from before Open stays in memory but isn't written to the file afterwards, so
    // memory holds two entries and the file one line.
    EXPECT_EQ(p1.analyticsLog().entries().size(), 2u);
    EXPECT_EQ(platform_test::ReadLines(tmp.path() / "one" / UserData::kAnalyticsFile).size(), 1u);
    EXPECT_TRUE(p2.analyticsLog().entries().empty());
}
