/*
 * Declares the list of running routines that Component starts and stops and Tick advances.
 */
#pragma once
// Internal: the per-world list of running routines.
#include <memory>
#include <vector>

#include "engine/Routine.h"

namespace ew {

class RoutineScheduler {
  public:
    explicit RoutineScheduler(World& w) : world_(w) {}
    ~RoutineScheduler();

    RoutineHandle Start(Component* owner, Routine routine);
    void Stop(Component* owner, RoutineHandle& handle);
    void StopAll(Component* owner);
    // Resumes every routine whose wait is over.
    void Tick();
    size_t count() const;

  private:
    struct Entry {
        Component* owner;
        Routine::Handle root;
        // Shared with the handles given out, so they can still read finished after the entry is
        // gone.
        std::shared_ptr<RoutineHandle::State> state;
        bool running = false;
        // Set when a routine is stopped while running; Resume finishes it once control returns.
        bool stopRequested = false;
        bool dead = false;
    };
    bool Ready(const RoutineWait& w) const;
    void Resume(Entry& e, std::coroutine_handle<> h);
    void Finish(Entry& e);
    World& world_;
    std::vector<std::unique_ptr<Entry>> entries_;
    bool ticking_ = false;
};

}  // namespace ew
