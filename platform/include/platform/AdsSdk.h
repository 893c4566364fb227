#pragma once
// AdsSdk: the rewarded-video ads service of one world. It loads, shows and closes rewarded ads on the
// world's clock (never on threads) and reports what happened through events.
//
// Operations (what the ad coordinator uses):
//   sdk.Build();                    // build the manager: starts loading the first ad
//   sdk.IsRewardedReady();          // an ad is loaded and can be shown now
//   sdk.LoadRewarded();             // start a load unless one is loaded or loading
//   sdk.ShowRewarded();             // puts the loaded ad on screen; false (and nothing happens) if none
//   sdk.Tick();                     // once per frame: raises the events that have come due
//
// Events (subscribe with Add(handler, owner), unsubscribe with Remove(id) or RemoveAll(owner)):
//   rewardedLoaded                  an ad finished loading; IsRewardedReady() is now true
//   rewardedFailedToLoad(error)     a load failed; the text says why ("No fill")
//   rewardedCompleted               the viewer earned the reward (the ad is still on screen)
//   rewardedClosed                  the rewarded ad left the screen (after a reward, or without one)
//   interstitialClosed              the full-screen close of the interstitial channel
// Events are raised only from Tick(), in the order they came due, never from inside the operations;
// handlers may call any operation. Events that a handler causes come due on the next Tick at the
// earliest.
//
// Plans (AdPlan) decide how ads behave:
//   interactive     the game: a load takes loadSeconds (1.5 s); a shown ad counts down `seconds` (5 s) on
//                   screen() — the client draws a full-screen "rewarded video" with the countdown and a
//                   close button. When the countdown ends the reward is earned (rewardedCompleted); the
//                   ad stays until UserClose(), which raises rewardedClosed. Closing earlier forfeits the
//                   reward.
//   never           no ad ever loads: every load fails with "No fill".
//   complete:N      always ready; a shown ad earns the reward after N s, then closes (rewardedCompleted,
//                   rewardedClosed in one Tick).
//   close:N         always ready; a shown ad closes after N s without reward (rewardedClosed only).
//   interstitial:N  always ready; a shown ad ends after N s with the interstitial-channel close only
//                   (interstitialClosed; no rewarded event at all).
// "Always ready" means loads with loadSeconds 0 finish at once: IsRewardedReady() turns true inside
// LoadRewarded() (rewardedLoaded follows on the next Tick). After an ad leaves the screen the next one
// is loaded automatically (autoReload), so scripted plans are ready again right away.
// UserClose() works in every plan: it closes the ad on screen now (reward only if already earned).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/Event.h"

namespace platform {

struct AdPlan {
    enum class Ending {
        Interactive,   // countdown, then the user closes
        Complete,      // reward and close after `seconds`
        Close,         // close without reward after `seconds`
        Interstitial,  // interstitial-channel close only, after `seconds`
    };
    bool fills = true;       // false: every load fails ("never")
    double loadSeconds = 0;  // time a load takes
    Ending ending = Ending::Complete;
    double seconds = 0;      // time on screen before the ending (interactive: the countdown)
    bool autoReload = true;  // load the next ad when one leaves the screen

    static AdPlan Interactive(double loadSeconds = 1.5, double countdown = 5.0);
    static AdPlan Never();
    static AdPlan Complete(double afterSeconds);
    static AdPlan Close(double afterSeconds);
    static AdPlan Interstitial(double afterSeconds);

    // The plan's text form ("interactive", "never", "complete:2", …) as ParseAdPlan reads it.
    std::string ToString() const;
    bool operator==(const AdPlan&) const = default;
};

// Longest time a scripted ad may stay on screen (one hour).
inline constexpr double kMaxAdSeconds = 3600;

// Reads "interactive", "never", "complete:N", "close:N" or "interstitial:N" (N seconds: a plain decimal
// number from 0 to kMaxAdSeconds, e.g. "2" or "0.5"). Anything else gives nullopt and a message in
// *error that names the accepted forms.
std::optional<AdPlan> ParseAdPlan(std::string_view text, std::string* error = nullptr);

// What the client draws while an ad is on screen.
struct AdScreen {
    bool onScreen = false;
    bool interactive = false;  // the plan waits for UserClose()
    double secondsLeft = 0;    // countdown to the reward (0 once earned)
    bool rewardEarned = false;
};

class AdsSdk {
  public:
    // `clock` must outlive the SDK (the world's clock: it keeps running while the time scale is 0).
    explicit AdsSdk(const ew::Clock& clock, AdPlan plan = AdPlan::Interactive());
    ~AdsSdk();
    AdsSdk(const AdsSdk&) = delete;
    AdsSdk& operator=(const AdsSdk&) = delete;

    // Builds the manager (idempotent) and starts the first load. Before Build, Load and Show do nothing.
    void Build();
    bool built() const { return built_; }

    bool IsRewardedReady() const { return state_ == State::Ready; }
    void LoadRewarded();
    bool ShowRewarded();
    // The viewer pressed the close button of the ad on screen.
    void UserClose();

    // Raises the events that are due at the clock's current time.
    void Tick();

    // Replaces the plan. A loaded (not shown) ad is dropped and, once built, a new load starts; an ad on
    // screen finishes under the plan it was shown with.
    void SetPlan(const AdPlan& plan);
    const AdPlan& plan() const { return plan_; }

    AdScreen screen() const;
    bool loading() const { return state_ == State::Loading; }

    ew::Event<> rewardedLoaded;
    ew::Event<const std::string&> rewardedFailedToLoad;
    ew::Event<> rewardedCompleted;
    ew::Event<> rewardedClosed;
    ew::Event<> interstitialClosed;

    static constexpr const char* kNoFillError = "No fill";

  private:
    enum class State { Idle, Loading, Ready, OnScreen };
    enum class Due { Loaded, LoadFailed, Completed, Closed, InterstitialClosed };
    struct Pending {
        double at;
        unsigned long seq;
        Due what;
        unsigned long generation;  // which load or show it belongs to
    };
    void Schedule(double at, Due what, unsigned long generation);
    void Fire(const Pending& p);
    void LeaveScreen();
    double now() const { return clock_.Now(); }

    const ew::Clock& clock_;
    AdPlan plan_;
    AdPlan showing_;  // plan of the ad on screen
    State state_ = State::Idle;
    bool built_ = false;
    bool rewardEarned_ = false;
    double shownAt_ = 0;
    unsigned long loadGen_ = 0, showGen_ = 0, seq_ = 0;
    std::vector<Pending> pending_;
};

}  // namespace platform
