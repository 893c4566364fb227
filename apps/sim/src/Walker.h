#pragma once
// A bot's walking: straight at a goal on the ground with the stick, looking where it goes, and a simple
// way around what blocks it. Every second it checks its headway; with less than half a metre it steps
// sideways for a moment (alternating sides, longer each time) and hops, as a player would around a
// stump or a rock. stuck() counts those detours since the goal was set: callers give a goal up when it
// climbs (see the woodcutter's phases).
#include <engine/Math.h>

namespace sim {

struct Body;
class Hands;

class Walker {
  public:
    explicit Walker(Hands& hands) : hands_(hands) {}

    // One frame of walking to `goal`; true (and the stick let go) once within `radius` metres of it on
    // the ground. A goal more than half a metre from the last one starts a new walk.
    bool To(const Body& b, double now, ew::Vector3 goal, float radius, bool sprint);
    // One frame of walking to the spot `stand` metres from `target` on this side of it (to reach, hit or
    // pick up what is there); true on arrival within 0.3 m of the spot.
    bool Approach(const Body& b, double now, ew::Vector3 target, float stand, bool sprint);
    // Forgets the goal (a new phase): the next To starts afresh.
    void Reset();

    // Detours taken on the way to the current goal.
    int stuck() const { return stuckCount_; }
    bool walking() const { return walking_; }

  private:
    Hands& hands_;
    ew::Vector3 goal_;
    bool walking_ = false;
    double progressAt_ = 0;
    ew::Vector3 progressFrom_;
    double detourUntil_ = -1;
    int detourSide_ = 1;
    int stuckCount_ = 0;
};

}  // namespace sim
