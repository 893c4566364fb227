/*
 * Tests the ad screen together with the real ads object and the world's UI events, from showing an
 * ad to closing it by its button. The fixture loads an interactive ad in advance, and Run moves
 * the world in small frames so that the ads and the screen both update. Ad events and visible text
 * are then compared at chosen times. The last test is separate and checks how the attribution key
 * is read from the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/UI.h"
#include "engine/World.h"
#include "platform/AdsSdk.h"
#include "platform/Attribution.h"
#include "platform/PlatformService.h"
#include "platform/RewardedVideoScreen.h"

using platform::AdPlan;
using platform::PlatformService;
using platform::RewardedVideoScreen;

namespace {
// A world whose ads stand-in is interactive, with the screen on an object of its own.
struct RewardedScreen : ::testing::Test {
    ew::World world;
    ew::World::Scope scope{world};
    // The reference points into world, which therefore has to be declared first.
    platform::AdsSdk& ads = world.Service<PlatformService>().ads();
    RewardedVideoScreen* screen = nullptr;
    std::vector<std::string> events;

    void SetUp() override {
        ew::Logger::SetConsole(false);
        ads.SetPlan(AdPlan::Interactive(0.5, 3.0));
        ads.rewardedCompleted.Add([this] { events.push_back("completed"); });
        ads.rewardedClosed.Add([this] { events.push_back("closed"); });
        ads.Build();
        screen = world.CreateObject("Ads")->AddComponent<RewardedVideoScreen>();
        // The load takes 0.5 s, so after this second an ad is ready and each test can show it at
        // once.
        Run(1.0);
    }
    void Run(double seconds, double dt = 0.05) {
        // The small tolerance stops rounding in the sum of dt from adding a frame: Run(0.1) makes
        // two frames of 0.05 s, not three.
        for (double t = 0; t < seconds - 1e-9; t += dt) world.Advance(dt);
    }
    bool Shown() const { return screen->canvasObject()->activeSelf(); }
};
}  // namespace

TEST(RewardedVideoScreenText, CountdownRoundsUpToWholeSeconds) {
    EXPECT_EQ(RewardedVideoScreen::CountdownLine(3.0, false), "Reward in 3 s");
    EXPECT_EQ(RewardedVideoScreen::CountdownLine(2.01, false), "Reward in 3 s");
    EXPECT_EQ(RewardedVideoScreen::CountdownLine(0.2, false), "Reward in 1 s");
    // A negative remainder is shown as 0, and an earned reward hides the number whatever time is
    // left.
    EXPECT_EQ(RewardedVideoScreen::CountdownLine(-1, false), "Reward in 0 s");
    EXPECT_EQ(RewardedVideoScreen::CountdownLine(0, true), "Reward earned");
}

TEST_F(RewardedScreen, ShowsOnlyWhileAnAdIsOnScreenAndCoversTheWholeScreen) {
    EXPECT_FALSE(Shown());
    ASSERT_TRUE(ads.ShowRewarded());
    world.time.timeScale = 0;  // the game is paused under the ad; the screen keeps counting
    // About 2.9 s of the 3 s countdown are left, which rounds up to 3.
    Run(0.1);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(screen->titleText()->text, "Rewarded video");
    EXPECT_EQ(screen->countdownText()->text, "Reward in 3 s");
    // The backdrop takes presses anywhere on the screen.
    auto& es = ew::EventSystem::Of(world);
    // This point lies near a corner, away from the texts and the button, so only the backdrop can
    // be hit.
    ew::SceneObject* hit = es.Raycast({5, 5});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "Backdrop");
    // About 1.6 s have now passed, so 1.4 s are left and the text says 2. The next run goes past 3
    // s and earns the reward.
    Run(1.5);
    EXPECT_EQ(screen->countdownText()->text, "Reward in 2 s");
    Run(1.5);
    EXPECT_EQ(screen->countdownText()->text, "Reward earned");
    EXPECT_EQ(events, (std::vector<std::string>{"completed"}));
    EXPECT_TRUE(Shown()) << "an interactive ad waits for its close button";

    EXPECT_TRUE(es.ClickObject(screen->closeButton()->gameObject()));
    // The click only asks for the close; the event and the hidden canvas follow with the next
    // frames.
    Run(0.1);
    EXPECT_EQ(events, (std::vector<std::string>{"completed", "closed"}));
    EXPECT_FALSE(Shown());
}

TEST_F(RewardedScreen, CloseButtonBeforeTheRewardEndsTheAdWithoutIt) {
    ASSERT_TRUE(ads.ShowRewarded());
    Run(1.0);
    EXPECT_TRUE(ew::EventSystem::Of(world).ClickObject(screen->closeButton()->gameObject()));
    // Runs well past the moment when the reward would have come. The next ad also has time to
    // load, but it must not show itself.
    Run(5.0);
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(Shown());
}

TEST(AttributionKey, ComesFromItsSettingAndIsEmptyWithoutIt) {
    const char* name = platform::kAttributionKeyVariable;
    const char* before = std::getenv(name);
    // The value is copied because the calls below may make the pointer from getenv invalid.
    // Afterwards before is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = before ? before : "";
    unsetenv(name);
    EXPECT_EQ(platform::AttributionKeySetting(), "");
    // The variable changes between the two calls, so the setting has to be read anew each time and
    // not remembered.
    setenv(name, "store-key", 1);
    EXPECT_EQ(platform::AttributionKeySetting(), "store-key");
    if (before)
        setenv(name, saved.c_str(), 1);
    else
        unsetenv(name);
}
