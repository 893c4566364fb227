/*
 * Runs coroutines in step with a world's clock. A routine that suspends records its wait through
 * BeginWait; Tick later finds the innermost routine of each entry, asks Ready whether its wait is
 * over and resumes it. Entries that end or are stopped are marked dead at once but leave the list
 * only at the end of Tick, so indices hold while routines start and stop others.
 */
#include "engine/Routine.h"

#include <algorithm>
#include <exception>

#include "RoutineScheduler.h"
#include "engine/World.h"

namespace ew {

void Routine::promise_type::unhandled_exception() {
    try {
        // Rethrows the current exception to learn its type. It is logged and goes no further, so a
        // failing routine does not break the tick.
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Routine ended by an unknown exception");
    }
}

namespace detail {
// Stamps the wait with the current world's frame and clock; Resume makes its world current for
// this. At time 10, a game-time wait of 2 seconds gets until = 12.
void BeginWait(Routine::promise_type& p, RoutineWait::Kind kind, double seconds, std::function<bool()> pred) {
    World* w = World::CurrentPtr();
    p.wait.kind = kind;
    p.wait.pred = std::move(pred);
    p.wait.frame = w ? w->time.frameCount : 0;
    if (kind == RoutineWait::Kind::GameTime)
        p.wait.until = (w ? w->time.time : 0) + seconds;
    else if (kind == RoutineWait::Kind::RealTime)
        p.wait.until = (w ? w->time.realtimeSinceStartup : 0) + seconds;
}
}  // namespace detail

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_)
        if (!e->dead) Finish(*e);
}

// Runs the routine up to its first suspension before returning, so a short one may already be
// finished.
RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    if (!routine.valid() || routine.done()) return {};
    auto e = std::make_unique<Entry>();
    e->owner = owner;
    e->root = routine.release();
    e->state = std::make_shared<RoutineHandle::State>();
    RoutineHandle handle(e->state);
    // Resume may start further routines and grow entries_, but the Entry is heap-allocated, so the
    // reference stays valid.
    Entry& ref = *e;
    entries_.push_back(std::move(e));
    Resume(ref, ref.root);
    return handle;
}

void RoutineScheduler::Resume(Entry& e, std::coroutine_handle<> h) {
    e.running = true;
    {
        World::Scope scope(world_);
        h.resume();
    }
    e.running = false;
    // A coroutine must not be destroyed while it runs, so a stop from inside it is only recorded
    // and carried out here.
    if (e.stopRequested || e.root.done()) Finish(e);
}

void RoutineScheduler::Finish(Entry& e) {
    if (e.dead) return;
    // Marked before the frame is destroyed, so destructors of its locals that call back in find
    // the entry dead.
    e.dead = true;
    e.state->finished = true;
    if (e.root) e.root.destroy();
    e.root = {};
}

void RoutineScheduler::Stop(Component* owner, RoutineHandle& handle) {
    if (!handle.state_) return;
    for (auto& e : entries_) {
        if (e->dead || e->owner != owner || e->state != handle.state_) continue;
        if (e->running)
            e->stopRequested = true;
        else
            Finish(*e);
    }
    handle.reset();
}

void RoutineScheduler::StopAll(Component* owner) {
    for (auto& e : entries_) {
        if (e->dead || e->owner != owner) continue;
        if (e->running) {
            e->stopRequested = true;
            e->state->finished = true;
        } else {
            Finish(*e);
        }
    }
}

bool RoutineScheduler::Ready(const RoutineWait& w) const {
    const Time& t = world_.time;
    if (w.kind == RoutineWait::Kind::None) return true;
    // No wait ends in the frame it began, so even a wait of zero seconds lasts until the next
    // frame.
    if (t.frameCount <= w.frame) return false;
    switch (w.kind) {
        case RoutineWait::Kind::Frame:
            return true;
        case RoutineWait::Kind::GameTime:
            // The tolerance absorbs rounding in summed frame times.
            return t.time >= w.until - 1e-9;
        case RoutineWait::Kind::RealTime:
            return t.realtimeSinceStartup >= w.until - 1e-9;
        case RoutineWait::Kind::Until:
            return !w.pred || w.pred();
        case RoutineWait::Kind::While:
            return !w.pred || !w.pred();
        default:
            return true;
    }
}

void RoutineScheduler::Tick() {
    ticking_ = true;
    // Routines started during this pass land beyond n and are first checked in the next Tick.
    size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *entries_[i];
        if (e.dead || e.running) continue;
        Routine::promise_type* leaf = &e.root.promise();
        while (leaf->child) leaf = leaf->child;
        if (!Ready(leaf->wait)) continue;
        // Cleared before resuming, because the routine may record its next wait in the same
        // object.
        leaf->wait.kind = RoutineWait::Kind::None;
        leaf->wait.pred = nullptr;
        Resume(e, Routine::Handle::from_promise(*leaf));
    }
    ticking_ = false;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->dead; }),
                   entries_.end());
}

size_t RoutineScheduler::count() const {
    return std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->dead; });
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!isActiveAndEnabled()) {
        Log::Warning("A routine cannot start on the inactive or disabled object '" + object_->name + "'");
        return {};
    }
    return world_->routines_->Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle& handle) {
    world_->routines_->Stop(this, handle);
}

void Component::StopAllRoutines() {
    world_->routines_->StopAll(this);
}

}  // namespace ew
