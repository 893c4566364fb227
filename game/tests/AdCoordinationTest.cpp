// The ad coordinator over the scripted ads stand-in: the rewarded flow and its endings, the room's ad
// token across peers, the viewer marks, readiness, the analytics funnel and the rewarded-video screen.
// Peers hold only the SDK objects of the content (no room manager), on the in-process network.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <engine/UI.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <platform/AdsSdk.h>
#include <platform/Analytics.h>
#include <platform/PlatformService.h>
#include <platform/RewardedVideoScreen.h>

#include "GameTestSupport.h"
#include "SDK/AdManager.h"
#include "content/Pieces.h"

namespace {

using gametest::GamePeer;
using platform::AdPlan;

// Length of one step at 30 frames a second. Tests run the net this long after a request to look at
// the ad just after it opens, well before its scripted seconds are over.
constexpr double kFrame = 1.0 / 30.0;

// What one peer's reward and close actions did, and what its availability event said.
struct Outcomes {
    // A count, not a flag, so that a reward paid twice shows up as 2.
    int rewards = 0;
    int closes = 0;
    // Values in order of arrival, starting when Peer subscribes; back() is the newest.
    std::vector<bool> availability;
};

// One network of peers, each with its own world, scripted ads and outcomes. The builders stack:
// Peer makes the world and subscribes, Connected adds the connection, Host and Join add the shared
// room, while Solo goes from Peer straight to an offline room. Tests then call Show, run the net
// for the ad's length and read the counters, properties and events.
class AdRoom {
  public:
    gametest::GameNet net;

    // A peer with the SDK objects, its ads scripted by `plan`.
    GamePeer& Peer(const std::string& name, const AdPlan& plan) {
        auto& p = net.AddPeer(name, /*registerContent=*/false);
        // The script is set before the SDK objects exist, so nothing they do while being built
        // meets an unscripted ad service.
        p.world->Service<platform::PlatformService>().ads().SetPlan(plan);
        {
            ew::World::Scope scope(*p.world);
            ew::World::BuildScope build(*p.world);
            content::BuildSdkObjects(*p.world);
        }
        // One slot is added for each AddPeer call, so slot i belongs to net.peers()[i]. Of depends
        // on that match; a peer added straight through net would break it.
        outcomes_.emplace_back();
        // Callbacks keep this pointer while more peers are added. That works because growing a
        // deque at its end leaves existing elements where they are; a vector could move them.
        Outcomes* out = &outcomes_.back();
        p.In([&] {
            // The accessor is static and names no peer, so it is called inside p.In, like
            // AdManager::Instance elsewhere in these tests.
            AdManager::RewardedAvailabilityChanged().Add([out](bool v) { out->availability.push_back(v); });
        });
        return p;
    }
    GamePeer& Connected(const std::string& name, const AdPlan& plan) {
        auto& p = Peer(name, plan);
        p.client().ConnectUsingSettings(gametest::GameNet::Settings(name));
        // Waits at most 5 s. The check is an EXPECT because gtest's ASSERT macros return void and
        // cannot be used in a function that returns a reference.
        EXPECT_TRUE(net.RunUntil([&] { return p.client().IsConnectedAndReady(); }, 5)) << name;
        return p;
    }
    GamePeer& Host(const std::string& name, const AdPlan& plan) {
        auto& p = Connected(name, plan);
        // The room name is fixed, so an AdRoom has one online room, and Host has to be called
        // before Join, which looks for the same name.
        p.client().CreateRoom("r");
        EXPECT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 5)) << name;
        return p;
    }
    GamePeer& Join(const std::string& name, const AdPlan& plan) {
        auto& p = Connected(name, plan);
        p.client().JoinRoom("r");
        EXPECT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 5)) << name;
        // Gives the network a little time after the join, so the test starts from a settled room.
        net.Run(0.2);
        return p;
    }
    GamePeer& Solo(const std::string& name, const AdPlan& plan) {
        auto& p = Peer(name, plan);
        // Offline mode is switched on before the room is created, and the connection step of
        // Connected is left out altogether.
        p.client().SetOfflineMode(true);
        p.client().CreateRoom("Solo");
        EXPECT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 5));
        return p;
    }

    Outcomes& Of(GamePeer& p) {
        // Matches by address, so the argument must be the reference a builder returned, not a
        // copy. A peer of another net throws instead of reading someone else's counts.
        for (size_t i = 0; i < net.peers().size(); ++i)
            if (net.peers()[i].get() == &p) return outcomes_[i];
        throw std::logic_error("unknown peer");
    }
    // Dereferences the instance, so the peer must have its SDK objects. The reference may be kept
    // to read fields directly, but the tests wrap calls such as CanShowRewardedNow in p.In.
    static AdManager& Ads(GamePeer& p) {
        return *p.In([] { return AdManager::Instance(); });
    }
    // Asks this peer's coordinator for a rewarded ad; the actions count into Of(p).
    void Show(GamePeer& p, const std::string& placement, bool withClose = true) {
        // Resolved before entering the peer's world and captured by value, since the actions run
        // in later frames, after Show has returned.
        Outcomes* out = &Of(p);
        p.In([&] {
            // The explicit Action is needed because a capturing lambda and nullptr have no common
            // type for the conditional. With withClose false the coordinator receives a null close
            // action.
            AdManager::Instance()->ShowRewardedVideo(
                placement, [out] { ++out->rewards; },
                withClose ? AdManager::Action([out] { ++out->closes; }) : nullptr);
        });
    }
    static platform::AdsSdk& Sdk(GamePeer& p) { return p.world->Service<platform::PlatformService>().ads(); }
    // Null means either that the peer is in no room or that the key is not set. The pointer leads
    // into the live property map, so fetch it again after running the net.
    static const net::Value* RoomProp(GamePeer& p, const char* key) {
        const auto* room = p.client().CurrentRoom();
        if (!room) return nullptr;
        auto it = room->props.find(key);
        return it == room->props.end() ? nullptr : &it->second;
    }
    // Reads the peer's own view of itself. What another peer sees of it has to be read through
    // that peer's FindPlayer.
    static const net::Value* PlayerProp(GamePeer& p, const char* key) {
        const net::Player* me = p.client().LocalPlayer();
        if (!me) return nullptr;
        auto it = me->props.find(key);
        return it == me->props.end() ? nullptr : &it->second;
    }
    // Names of the events service A recorded, in order.
    static std::vector<std::string> EventsA(GamePeer& p) {
        std::vector<std::string> out;
        // Service A also records a flush after each event, so entries of other kinds are dropped
        // to leave just the names.
        for (auto& e : p.world->Service<platform::PlatformService>().analyticsA().entries())
            if (e.kind == platform::AnalyticsEntry::Kind::Event) out.push_back(e.name);
        return out;
    }
    static const platform::AnalyticsEntry* LastB(GamePeer& p, const std::string& name) {
        // The log holds the entries of both services, hence the service check. The loop does not
        // stop at the first match, so the latest one wins; null means no such event.
        const platform::AnalyticsEntry* found = nullptr;
        for (auto& e : p.world->Service<platform::PlatformService>().analyticsLog().entries())
            if (e.service == "B" && e.name == name) found = &e;
        return found;
    }

  private:
    std::deque<Outcomes> outcomes_;
};

using Strings = std::vector<std::string>;

}  // namespace

// ---- solo ------------------------------------------------------------------------------------------

TEST(AdSolo, CompletedAdRewardsOnceWithoutTouchingTheRoom) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Complete(2));
    // Time for the coordinator to ask and find the scripted ad ready before the test requests it.
    room.net.Run(0.5);
    AdManager& ads = AdRoom::Ads(p);
    EXPECT_TRUE(ads._RewardedADReady);
    EXPECT_TRUE(p.In([&] { return ads.CanShowRewardedNow(); }));

    p.world->time.timeScale = 0;  // the caller's pause
    room.Show(p, "LoadProgress");
    room.net.Run(kFrame);
    EXPECT_TRUE(ads._RewardedShowed);
    EXPECT_TRUE(AdRoom::Sdk(p).screen().onScreen);
    ASSERT_NE(AdRoom::PlayerProp(p, "inAd"), nullptr);
    // The viewer mark is set while the ad is on screen, even offline where the room token is not
    // used.
    EXPECT_EQ(*AdRoom::PlayerProp(p, "inAd"), net::Value(true));
    EXPECT_EQ(room.Of(p).rewards, 0);

    // The ad lasts 2 s, so 2.5 s carries the run past its end with a margin.
    room.net.Run(2.5);
    EXPECT_EQ(room.Of(p).rewards, 1);
    EXPECT_EQ(room.Of(p).closes, 0) << "the close action answers only an ad without reward";
    EXPECT_FALSE(ads._RewardedShowed);
    EXPECT_TRUE(ads.userRewardEarned);
    // The test set the scale to 0 and never raises it, so the return to 1 is the ad flow's work.
    EXPECT_EQ(p.world->time.timeScale, 1.0f);
    EXPECT_EQ(AdRoom::RoomProp(p, "adViewer"), nullptr) << "offline: the token is never written";
    // The mark is set to false rather than removed, which is why it can be dereferenced without
    // another null check.
    EXPECT_EQ(*AdRoom::PlayerProp(p, "inAd"), net::Value(false));
    EXPECT_EQ(*AdRoom::PlayerProp(p, "inAdAt"), net::Value(0));
    // Just the presence is checked, as the value depends on when the reward came.
    ASSERT_NE(AdRoom::PlayerProp(p, "rwdAt"), nullptr);
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start", "rv_completed"}));
    const auto* done = AdRoom::LastB(p, "rv_completed");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->params, (platform::AnalyticsParams{{"placement", "LoadProgress"}}));
    EXPECT_TRUE(p.log->Contains("<color=green>Event:</color> StartRewarded:  placement LoadProgress"));
    EXPECT_TRUE(p.log->Contains("<color=green>Event:</color> CompletedRewarded:  placement LoadProgress"));
}

TEST(AdSolo, SecondRequestWhileAnAdIsOnScreenLeavesTheFirstAlone) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Complete(2));
    room.net.Run(0.5);
    room.Show(p, "SaveProgress");
    // The first ad is now 0.5 s into its 2 s, so the next request arrives while it is on screen.
    room.net.Run(0.5);
    // A separate counter: Show would add to the same Outcomes, and a reward could not be traced to
    // one of the two requests.
    int other = 0;
    p.In([&] {
        AdManager::Instance()->ShowRewardedVideo(
            "HealthRewarded", [&] { ++other; }, nullptr);
    });
    room.net.Run(2.0);
    EXPECT_EQ(room.Of(p).rewards, 1) << "the ad on screen pays its own reward";
    EXPECT_EQ(other, 0);
    // A single rv_start shows that the second request did not open an ad, and the placement below
    // shows that it did not rename the first one either.
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start", "rv_completed"}));
    EXPECT_EQ(AdRoom::LastB(p, "rv_completed")->params,
              (platform::AnalyticsParams{{"placement", "SaveProgress"}}));
}

TEST(AdSolo, NoAdReadyReportsNotLoadedAndRunsNeitherAction) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Never());
    room.net.Run(0.5);
    AdManager& ads = AdRoom::Ads(p);
    EXPECT_FALSE(ads._RewardedADReady);
    EXPECT_FALSE(p.In([&] { return ads.CanShowRewardedNow(); }));
    // The caller pauses before asking, so a refused request must also bring the scale back to 1,
    // or the game would stay frozen.
    p.world->time.timeScale = 0;
    room.Show(p, "AddFuel");
    room.net.Run(1);
    EXPECT_EQ(room.Of(p).rewards, 0);
    // With no ad loaded the close action stays silent. A request blocked by another player's ad
    // differs: there the close action does run.
    EXPECT_EQ(room.Of(p).closes, 0);
    EXPECT_FALSE(ads._RewardedShowed);
    EXPECT_EQ(p.world->time.timeScale, 1.0f);
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_not_load"}));
    EXPECT_EQ(AdRoom::LastB(p, "rv_not_load")->params, (platform::AnalyticsParams{{"placement", "AddFuel"}}));
    EXPECT_EQ(AdRoom::PlayerProp(p, "inAd"), nullptr) << "nothing was marked";
}

TEST(AdSolo, EarlyCloseRunsTheCloseActionOnly) {
    AdRoom room;
    // The ad closes after 1 s without paying, and the 1.5 s run below covers that.
    auto& p = room.Solo("solo", AdPlan::Close(1));
    room.net.Run(0.5);
    room.Show(p, "SaveProgress");
    room.net.Run(1.5);
    EXPECT_EQ(room.Of(p).rewards, 0);
    EXPECT_EQ(room.Of(p).closes, 1);
    // The missing rv_completed is how the funnel tells an abandoned ad from a finished one.
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start"}));
    EXPECT_TRUE(p.log->Contains("[ADS] Rewarded closed: the user was not rewarded."));
    EXPECT_EQ(*AdRoom::PlayerProp(p, "inAd"), net::Value(false));
    // The reward mark is written for a paid reward only, unlike inAd, which changes with every ad
    // shown.
    EXPECT_EQ(AdRoom::PlayerProp(p, "rwdAt"), nullptr);
}

TEST(AdSolo, InterstitialChannelCloseGrantsThePendingRewardOnce) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Interstitial(1));
    room.net.Run(0.5);
    // No close action is passed, so the reward is the one outcome this ending can report.
    room.Show(p, "BackpackAddSlot", /*withClose=*/false);
    room.net.Run(1.5);
    EXPECT_EQ(room.Of(p).rewards, 1);
    EXPECT_TRUE(p.log->Contains("Interstitial ad full screen content closed"));
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start", "rv_completed"}));
    EXPECT_EQ(*AdRoom::PlayerProp(p, "inAd"), net::Value(false));
    // Another close through the channel finds nothing pending.
    p.In([&] { AdRoom::Sdk(p).interstitialClosed(); });
    // Both totals are still those of the first close: one reward and one rv_completed.
    EXPECT_EQ(room.Of(p).rewards, 1);
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start", "rv_completed"}));
}

TEST(AdSolo, FailingRewardInTheInterstitialPathIsSwallowed) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Interstitial(1));
    room.net.Run(0.5);
    p.In([&] {
        AdManager::Instance()->ShowRewardedVideo(
            "AddFuel", [] { throw std::runtime_error("no fire"); }, nullptr);
    });
    // The reward action throws inside a frame about 1 s in. The error has to be stopped there,
    // because leaving Run it would break the frame for everything else.
    EXPECT_NO_THROW(room.net.Run(1.5));
    EXPECT_FALSE(AdRoom::Ads(p)._RewardedShowed);
    // The completion is recorded even though the reward action failed, and the flag above is
    // cleared, so the next request is not refused.
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start", "rv_completed"}));
}

TEST(AdSolo, RewardAfterCompletionIsNotGrantedAgainByALateInterstitialClose) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Complete(1));
    room.net.Run(0.5);
    room.Show(p, "AddFuel");
    room.net.Run(1.5);
    // Fixes the count at 1 before the stray close, so the same 1 afterwards proves that nothing
    // was paid again.
    ASSERT_EQ(room.Of(p).rewards, 1);
    p.In([&] { AdRoom::Sdk(p).interstitialClosed(); });
    EXPECT_EQ(room.Of(p).rewards, 1);
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start", "rv_completed"}));
}

// ---- readiness -------------------------------------------------------------------------------------

TEST(AdReadiness, PollAsksEveryTwoSecondsUntilReadyAndAgainAfterAReward) {
    AdRoom room;
    // Loads take 3 s: the poll (at 0, 2, 4 s) sees the first ad at its third question.
    auto& p = room.Solo("solo", AdPlan::Interactive(3.0, 1.0));
    AdManager& ads = AdRoom::Ads(p);
    // The ad is loaded at 3 s, but the last question was at 2 s and the next comes at 4 s. At 3.5
    // s the SDK therefore says ready while the coordinator's flag is still false.
    room.net.Run(3.5);
    EXPECT_TRUE(AdRoom::Sdk(p).IsRewardedReady());
    EXPECT_FALSE(ads._RewardedADReady) << "not asked again yet";
    // Now at 4.5 s, past the question at 4 s.
    room.net.Run(1.0);
    EXPECT_TRUE(ads._RewardedADReady);

    room.Show(p, "AddFuel");
    room.net.Run(1.2);  // the countdown ends: reward earned, the ad waits for its close button
    EXPECT_EQ(room.Of(p).rewards, 1);
    p.In([&] { AdRoom::Sdk(p).UserClose(); });
    room.net.Run(0.1);
    // The next ad is loading; the poll restarted with the completion and keeps asking.
    EXPECT_FALSE(ads._RewardedADReady);
    // About 2.6 s after the close the 3 s load cannot be over, so the flag is false however often
    // the poll has asked.
    room.net.Run(2.5);
    EXPECT_FALSE(ads._RewardedADReady);
    // The poll restarted about 0.2 s before the close, so counted from the close it asks near 1.8
    // s, too early, and near 3.8 s, after the load. This run ends at 4.6 s.
    room.net.Run(2.0);
    EXPECT_TRUE(ads._RewardedADReady);
}

TEST(AdReadiness, RewardedVideoScreenCountsDownAndItsCloseButtonEndsTheAd) {
    AdRoom room;
    // The ad loads in 0.5 s and then counts down for 3 s; the 1 s run leaves it ready but not
    // shown.
    auto& p = room.Solo("solo", AdPlan::Interactive(0.5, 3.0));
    room.net.Run(1.0);
    auto* screen = p.In(
        [] { return AdManager::Instance()->gameObject()->GetComponent<platform::RewardedVideoScreen>(); });
    // The screen component sits on the coordinator's own object. An ASSERT, since the pointer is
    // used from here on.
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->canvasObject()->activeSelf());

    room.Show(p, "HealthRewarded");
    room.net.Run(kFrame);
    EXPECT_TRUE(screen->canvasObject()->activeSelf());
    // One frame has passed and slightly less than 3 s remain, yet the text says 3: the fraction is
    // not simply cut off.
    EXPECT_EQ(screen->countdownText()->text, "Reward in 3 s");
    room.net.Run(3.2);
    EXPECT_EQ(screen->countdownText()->text, "Reward earned");
    EXPECT_EQ(room.Of(p).rewards, 1);

    // The click goes through the event system, so this also proves that the button can be hit and
    // is wired to the ad, which calling UserClose directly would not.
    EXPECT_TRUE(ew::EventSystem::Of(*p.world).ClickObject(screen->closeButton()->gameObject()));
    room.net.Run(0.1);
    EXPECT_FALSE(screen->canvasObject()->activeSelf());
    // The reward was already earned, so closing afterwards counts as a normal end and the close
    // action stays unused.
    EXPECT_EQ(room.Of(p).closes, 0);
    EXPECT_EQ(room.Of(p).rewards, 1);
}

TEST(AdReadiness, ClosingTheVideoBeforeTheCountdownEndsForfeitsTheReward) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Interactive(0.5, 5.0));
    room.net.Run(1.0);
    room.Show(p, "AddFuel");
    room.net.Run(1.1);
    auto* screen = p.In(
        [] { return AdManager::Instance()->gameObject()->GetComponent<platform::RewardedVideoScreen>(); });
    // 5 s less the 1.1 s run leaves 3.9 s, shown as 4.
    EXPECT_EQ(screen->countdownText()->text, "Reward in 4 s");
    EXPECT_TRUE(ew::EventSystem::Of(*p.world).ClickObject(screen->closeButton()->gameObject()));
    // Longer than the 3.9 s that were left, so a countdown still running behind the closed screen
    // would have paid by now.
    room.net.Run(6.0);
    EXPECT_EQ(room.Of(p).rewards, 0);
    EXPECT_EQ(room.Of(p).closes, 1);
}

// ---- the room's ad token ---------------------------------------------------------------------------

TEST(AdToken, ViewerHoldsTheTokenAndOthersAreBlockedUntilItEnds) {
    AdRoom room;
    auto& a = room.Host("a", AdPlan::Complete(5));
    auto& b = room.Join("b", AdPlan::Complete(1));
    room.net.Run(0.5);
    EXPECT_TRUE(b.In([&] { return AdRoom::Ads(b).CanShowRewardedNow(); }));

    room.Show(a, "AddFuel");
    room.net.Run(0.3);
    // Each peer's own copy of the room is read, which proves that the token travelled over the
    // network.
    for (auto* p : {&a, &b}) {
        ASSERT_NE(AdRoom::RoomProp(*p, "adViewer"), nullptr) << p->name;
        EXPECT_EQ(*AdRoom::RoomProp(*p, "adViewer"), net::Value(a.client().LocalActor())) << p->name;
    }
    EXPECT_FALSE(a.In([&] { return AdRoom::Ads(a).IsAdTokenOccupiedByOther(); })) << "its own token";
    EXPECT_TRUE(b.In([&] { return AdRoom::Ads(b).IsAdTokenOccupiedByOther(); }));
    EXPECT_FALSE(b.In([&] { return AdRoom::Ads(b).CanShowRewardedNow(); }));
    ASSERT_FALSE(room.Of(b).availability.empty());
    EXPECT_FALSE(room.Of(b).availability.back()) << "b heard that it cannot show an ad now";
    // a is marked as inside an ad for everyone.
    const net::Player* seen = b.client().FindPlayer(a.client().LocalActor());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->props.at("inAd"), net::Value(true));

    // b's own ad is ready, so the token alone stops it. The net is not run before the checks: the
    // refusal and the close action happen within the request itself.
    room.Show(b, "HealthRewarded");
    EXPECT_TRUE(b.log->Contains("[ADS] Rewarded blocked: another ad is active in room."));
    EXPECT_EQ(room.Of(b).closes, 1);
    EXPECT_EQ(room.Of(b).rewards, 0);
    EXPECT_FALSE(AdRoom::Sdk(b).screen().onScreen);
    // A blocked request leaves no event at all, not even rv_not_load, so the analytics do not
    // count it as a missing ad.
    EXPECT_TRUE(AdRoom::EventsA(b).empty());

    // With the 0.3 s above this makes 5.3 s, past the end of a's 5 s ad.
    room.net.Run(5.0);
    EXPECT_EQ(room.Of(a).rewards, 1);
    EXPECT_EQ(AdRoom::RoomProp(b, "adViewer"), nullptr) << "released when a's ad ended";
    EXPECT_TRUE(room.Of(b).availability.back());
    EXPECT_TRUE(b.In([&] { return AdRoom::Ads(b).CanShowRewardedNow(); }));
    room.Show(b, "HealthRewarded");
    room.net.Run(1.5);
    EXPECT_EQ(room.Of(b).rewards, 1);
    // Read from b's side: the mark of a's reward reaches the other players too.
    EXPECT_EQ(b.client().FindPlayer(a.client().LocalActor())->props.count("rwdAt"), 1u);
}

TEST(AdToken, LoserOfASimultaneousRequestDoesNotFreeTheWinnersToken) {
    AdRoom room;
    // The lengths are chosen so that b's 1 s ad ends while a's 4 s ad still runs. c starts as an
    // onlooker whose copy of the room shows who holds the token.
    auto& a = room.Host("a", AdPlan::Complete(4));
    auto& b = room.Join("b", AdPlan::Complete(1));
    auto& c = room.Join("c", AdPlan::Complete(1));
    room.net.Run(0.5);
    // Both ask in the same frame: both requests are sent, the room keeps the first.
    room.Show(a, "AddFuel");
    // The net has not run since a's request, so b cannot know of it and is not blocked; its ad
    // opens without the token.
    room.Show(b, "AddFuel");
    room.net.Run(0.3);
    ASSERT_NE(AdRoom::RoomProp(c, "adViewer"), nullptr);
    EXPECT_EQ(*AdRoom::RoomProp(c, "adViewer"), net::Value(a.client().LocalActor()));
    // b's ad (shown anyway) ends first; its release must leave a's token alone.
    room.net.Run(1.2);
    EXPECT_EQ(room.Of(b).rewards, 1);
    ASSERT_NE(AdRoom::RoomProp(c, "adViewer"), nullptr);
    EXPECT_EQ(*AdRoom::RoomProp(c, "adViewer"), net::Value(a.client().LocalActor()));
    room.Show(c, "AddFuel");
    EXPECT_TRUE(c.log->Contains("[ADS] Rewarded blocked: another ad is active in room."));
    // 4.5 s after the requests a's ad has ended too, and now its holder's release removes the
    // token.
    room.net.Run(3.0);
    EXPECT_EQ(AdRoom::RoomProp(c, "adViewer"), nullptr);
}

TEST(AdToken, LeavingTheRoomReportsNoAdAvailable) {
    AdRoom room;
    auto& a = room.Host("a", AdPlan::Complete(1));
    room.net.Run(0.5);
    // No ad was requested here, so the last availability value can only come from the room and the
    // loss of it.
    a.client().LeaveRoom();
    room.net.Run(0.5);
    ASSERT_FALSE(room.Of(a).availability.empty());
    EXPECT_FALSE(room.Of(a).availability.back());
}

// ---- one coordinator per world ---------------------------------------------------------------------

TEST(AdManagerObjects, RebuildingTheMenuKeepsTheFirstCoordinatorAlone) {
    AdRoom room;
    auto& p = room.Solo("solo", AdPlan::Complete(1));
    room.net.Run(0.5);
    AdManager* first = &AdRoom::Ads(p);
    p.In([&] {
        ew::World::BuildScope build(*p.world);
        // Builds the objects a second time in the same world, as a menu that is shown again would.
        content::BuildSdkObjects(*p.world);
    });
    // A stray copy made some other way stays inert.
    p.In([&] { p.world->CreateObject("Stray")->AddComponent<AdManager>(); });
    room.net.Run(0.5);
    EXPECT_EQ(&AdRoom::Ads(p), first);
    int coordinators = 0;
    // Counts components on all objects, inert ones included, because Instance would not reveal a
    // duplicate.
    for (auto& o : p.world->objects())
        if (o->GetComponent<AdManager>()) ++coordinators;
    // The two are the first coordinator and the stray; a third would have come from the repeated
    // build.
    EXPECT_EQ(coordinators, 2) << "the content added none";
    room.Show(p, "AddFuel");
    room.net.Run(1.5);
    EXPECT_EQ(room.Of(p).rewards, 1);
    // A second coordinator listening to the same ad would record the events twice, so these single
    // entries show that the stray really does nothing.
    EXPECT_EQ(AdRoom::EventsA(p), (Strings{"rv_start", "rv_completed"})) << "handled once";
}
