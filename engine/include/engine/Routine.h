#pragma once
// Timed routines as C++20 coroutines.
//
//   Routine Blink() {
//       while (true) {
//           light->enabled = !light->enabled;
//           co_await WaitSeconds(0.5f);      // game time: stops while the time scale is 0
//       }
//   }
//   handle = StartRoutine(Blink());            // from a component
//
// A routine runs at once up to its first wait, then is resumed by its world once per frame (after
// Update, before LateUpdate) when its wait is over. Every wait lasts at least until the next frame.
// Waits: WaitSeconds (game time), WaitRealtime (real time), NextFrame(), WaitUntil(pred), WaitWhile(pred)
// and `co_await OtherRoutine()`, which runs the other routine inside this one and continues when it ends.
// A routine belongs to the component that started it and is stopped (its frame destroyed, locals
// released) when that component is disabled, its object deactivated or destroyed, or StopRoutine /
// StopAllRoutines is called. It never outlives its component.
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace ew {

class World;
class Component;

struct RoutineWait {
    enum class Kind { None, Frame, GameTime, RealTime, Until, While };
    Kind kind = Kind::None;
    double until = 0;  // for GameTime / RealTime
    long frame = 0;    // frame in which the wait began; resumes only in a later frame
    std::function<bool()> pred;
};

class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        RoutineWait wait;
        std::coroutine_handle<> continuation;  // the routine awaiting this one
        promise_type* child = nullptr;         // the routine this one awaits
        promise_type* parent = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                auto c = h.promise().continuation;
                return c ? c : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a routine from another routine runs it inline.
    struct Awaiter {
        Routine& r;
        bool await_ready() const { return r.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) {
            auto& cp = r.h_.promise();
            cp.continuation = parent;
            cp.parent = &parent.promise();
            parent.promise().child = &cp;
            return r.h_;
        }
        void await_resume() {
            if (r.h_) {
                auto& cp = r.h_.promise();
                if (cp.parent) cp.parent->child = nullptr;
            }
        }
    };
    Awaiter operator co_await() & { return Awaiter{*this}; }
    Awaiter operator co_await() && { return Awaiter{*this}; }

  private:
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
// Sets the innermost routine's wait; `frame` and times are read from the current world.
void BeginWait(Routine::promise_type& p, RoutineWait::Kind kind, double seconds, std::function<bool()> pred);
}  // namespace detail

struct WaitSeconds {
    explicit WaitSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::BeginWait(h.promise(), RoutineWait::Kind::GameTime, seconds, {});
    }
    void await_resume() const noexcept {}
};

struct WaitRealtime {
    explicit WaitRealtime(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::BeginWait(h.promise(), RoutineWait::Kind::RealTime, seconds, {});
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { detail::BeginWait(h.promise(), RoutineWait::Kind::Frame, 0, {}); }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::BeginWait(h.promise(), RoutineWait::Kind::Until, 0, std::move(pred));
    }
    void await_resume() const noexcept {}
};

struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::BeginWait(h.promise(), RoutineWait::Kind::While, 0, std::move(pred));
    }
    void await_resume() const noexcept {}
};

// A started routine. Reads as finished once the routine has ended or was stopped; an empty handle
// (never started) reads as finished too.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    bool finished() const { return !state_ || state_->finished; }
    bool running() const { return !finished(); }
    explicit operator bool() const { return running(); }
    void reset() { state_.reset(); }
    bool operator==(const RoutineHandle& o) const { return state_ == o.state_; }

    struct State {
        bool finished = false;
    };

  private:
    friend class RoutineScheduler;
    explicit RoutineHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

}  // namespace ew
