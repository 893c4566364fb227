/*
 * Plays out rewarded and interstitial ads from a plan that says whether a load fills, how long it
 * takes and how the show ends. After Build the state goes from Idle through Loading (skipped by an
 * instant fill) to Ready, OnScreen and back to Idle. Loading, showing and closing raise no events
 * themselves: they queue timed ones, which Tick takes when due and Fire turns into state changes
 * and listener calls. A queued event carries the generation of its load or show, so bumping that
 * counter cancels it without a search of the queue.
 */
#include "platform/AdsSdk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

// --- plans -------------------------------------------------------------------------------------

AdPlan AdPlan::Interactive(double loadSeconds, double countdown) {
    // Here seconds is the wait until the reward, not until the close: the ad stays up until
    // UserClose.
    AdPlan p;
    p.loadSeconds = loadSeconds;
    p.ending = Ending::Interactive;
    p.seconds = countdown;
    return p;
}
AdPlan AdPlan::Never() {
    AdPlan p;
    p.fills = false;
    return p;
}
AdPlan AdPlan::Complete(double afterSeconds) {
    AdPlan p;
    p.ending = Ending::Complete;
    p.seconds = afterSeconds;
    return p;
}
AdPlan AdPlan::Close(double afterSeconds) {
    AdPlan p;
    p.ending = Ending::Close;
    p.seconds = afterSeconds;
    return p;
}
AdPlan AdPlan::Interstitial(double afterSeconds) {
    AdPlan p;
    p.ending = Ending::Interstitial;
    p.seconds = afterSeconds;
    return p;
}

namespace {
std::string FormatSeconds(double s) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, s);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}
}  // namespace

std::string AdPlan::ToString() const {
    if (!fills) return "never";
    switch (ending) {
        case Ending::Interactive:
            return "interactive";
        case Ending::Complete:
            return "complete:" + FormatSeconds(seconds);
        case Ending::Close:
            return "close:" + FormatSeconds(seconds);
        case Ending::Interstitial:
            return "interstitial:" + FormatSeconds(seconds);
    }
    return "interactive";
}

// "complete:5" splits at the first colon into the kind "complete" and the number "5". "never:3"
// fails as an unknown plan, because the plans without a number match only as whole text.
std::optional<AdPlan> ParseAdPlan(std::string_view text, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<AdPlan> {
        if (error)
            *error = std::string("bad ad plan (") + why +
                     "); expected interactive, never, complete:N, close:N or interstitial:N with N seconds "
                     "from 0 to 3600";
        return std::nullopt;
    };
    if (text == "interactive") return AdPlan::Interactive();
    if (text == "never") return AdPlan::Never();
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return fail("unknown plan");
    std::string_view kind = text.substr(0, colon), number = text.substr(colon + 1);
    AdPlan (*make)(double);
    if (kind == "complete")
        make = AdPlan::Complete;
    else if (kind == "close")
        make = AdPlan::Close;
    else if (kind == "interstitial")
        make = AdPlan::Interstitial;
    else
        return fail("unknown plan");
    if (number.empty()) return fail("missing seconds");
    double seconds = 0;
    auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), seconds, std::chars_format::fixed);
    // from_chars stops at the first character it cannot use, so "5s" and "1e3" leave end short of
    // the text's end and fail. It does accept "inf" and "nan"; the isfinite test has to come
    // before the range check, which NaN would pass because it compares false both ways.
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(seconds))
        return fail("seconds must be a plain decimal number");
    if (seconds < 0 || seconds > kMaxAdSeconds) return fail("seconds out of range");
    return make(seconds);
}

// --- the SDK -----------------------------------------------------------------------------------

AdsSdk::AdsSdk(const ew::Clock& clock, AdPlan plan) : clock_(clock), plan_(plan), showing_(plan) {}
AdsSdk::~AdsSdk() = default;

void AdsSdk::Build() {
    if (built_) return;
    built_ = true;
    LoadRewarded();
}

void AdsSdk::LoadRewarded() {
    // Outside Idle a load is under way, an ad is waiting or one is on screen, so a repeated call
    // has no effect.
    if (!built_ || state_ != State::Idle) return;
    ++loadGen_;
    if (!plan_.fills) {
        state_ = State::Loading;
        Schedule(now() + plan_.loadSeconds, Due::LoadFailed, loadGen_);
    } else if (plan_.loadSeconds <= 0) {
        state_ = State::Ready;  // instant fill; the event follows on the next Tick
        Schedule(now(), Due::Loaded, loadGen_);
    } else {
        state_ = State::Loading;
        Schedule(now() + plan_.loadSeconds, Due::Loaded, loadGen_);
    }
}

bool AdsSdk::ShowRewarded() {
    if (!built_ || state_ != State::Ready) return false;
    state_ = State::OnScreen;
    // The show keeps its own copy of the plan, so a SetPlan while the ad is up leaves this ending
    // alone.
    showing_ = plan_;
    rewardEarned_ = false;
    shownAt_ = now();
    ++showGen_;
    double end = shownAt_ + showing_.seconds;
    switch (showing_.ending) {
        case AdPlan::Ending::Interactive:
            Schedule(end, Due::Completed, showGen_);
            break;
        case AdPlan::Ending::Complete:
            Schedule(end, Due::Completed, showGen_);
            // Due at the same time as the reward. Tick breaks the tie by seq, so the reward
            // arrives first only because it is scheduled first.
            Schedule(end, Due::Closed, showGen_);
            break;
        case AdPlan::Ending::Close:
            Schedule(end, Due::Closed, showGen_);
            break;
        case AdPlan::Ending::Interstitial:
            Schedule(end, Due::InterstitialClosed, showGen_);
            break;
    }
    return true;
}

// Queues the close for a later Tick. If the countdown is still running, the reward is dropped
// along with the scripted ending. A second call before that Tick cancels the first close and
// queues another, so listeners still get one.
void AdsSdk::UserClose() {
    if (state_ != State::OnScreen) return;
    ++showGen_;  // drops the scripted ending of this show
    Schedule(now(), showing_.ending == AdPlan::Ending::Interstitial ? Due::InterstitialClosed : Due::Closed,
             showGen_);
}

void AdsSdk::SetPlan(const AdPlan& plan) {
    plan_ = plan;
    if (state_ == State::Ready || state_ == State::Loading) {
        // Even an ad that is Ready is discarded and loaded again under the new plan.
        state_ = State::Idle;
        ++loadGen_;  // the old load's events no longer count
        LoadRewarded();
    }
}

AdScreen AdsSdk::screen() const {
    AdScreen s;
    if (state_ != State::OnScreen) return s;
    s.onScreen = true;
    s.interactive = showing_.ending == AdPlan::Ending::Interactive;
    s.rewardEarned = rewardEarned_;
    // Shown at 10 with 5 seconds to run, the ad has 3 left at 12; after 15 the value stays at 0.
    s.secondsLeft = rewardEarned_ ? 0 : std::max(0.0, shownAt_ + showing_.seconds - now());
    return s;
}

void AdsSdk::Schedule(double at, Due what, unsigned long generation) {
    pending_.push_back({at, seq_++, what, generation});
}

void AdsSdk::Tick() {
    const double t = now();
    const unsigned long limit = seq_;  // events scheduled by handlers wait for the next Tick
    for (;;) {
        auto best = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->seq >= limit || it->at > t) continue;
            if (best == pending_.end() || it->at < best->at || (it->at == best->at && it->seq < best->seq))
                best = it;
        }
        if (best == pending_.end()) break;
        // Copied and erased before Fire, because a listener may schedule more events and push_back
        // can invalidate iterators into pending_. For the same reason each round searches from the
        // start.
        Pending p = *best;
        pending_.erase(best);
        Fire(p);
    }
}

void AdsSdk::Fire(const Pending& p) {
    switch (p.what) {
        case Due::Loaded:
            if (p.generation != loadGen_) return;
            // An instant fill is Ready already and may even be on screen by now, so only Loading
            // moves on.
            if (state_ == State::Loading) state_ = State::Ready;
            rewardedLoaded();
            return;
        case Due::LoadFailed:
            if (p.generation != loadGen_ || state_ != State::Loading) return;
            // The state is set before the event is raised, so a listener can call LoadRewarded at
            // once; nothing here retries by itself.
            state_ = State::Idle;
            rewardedFailedToLoad(std::string(kNoFillError));
            return;
        case Due::Completed:
            if (p.generation != showGen_ || state_ != State::OnScreen || rewardEarned_) return;
            rewardEarned_ = true;
            rewardedCompleted();
            return;
        case Due::Closed:
        case Due::InterstitialClosed:
            if (p.generation != showGen_ || state_ != State::OnScreen) return;
            LeaveScreen();
            if (p.what == Due::Closed)
                rewardedClosed();
            else
                interstitialClosed();
            return;
    }
}

void AdsSdk::LeaveScreen() {
    state_ = State::Idle;
    ++showGen_;
    if (plan_.autoReload) LoadRewarded();
}

}  // namespace platform
