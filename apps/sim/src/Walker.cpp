#include "Walker.h"

#include <engine/Camera.h>
#include <engine/Transform.h>

#include "Body.h"
#include "Hands.h"

namespace sim {

// Steers one frame per call: Approach turns a target into a standing spot and hands it to To,
// which sets stick and view until arrival. Progress and detour state carry over between calls.
// Reset clears the walk but neither releases the stick nor resets the detour side.
void Walker::Reset() {
    walking_ = false;
    detourUntil_ = -1;
    stuckCount_ = 0;
}

bool Walker::To(const Body& b, double now, ew::Vector3 goal, float radius, bool sprint) {
    // goal_ keeps the walk's first goal, so small shifts add up until they pass 0.5 m and restart
    // the stuck count.
    if (!walking_ || Horizontal(goal, goal_) > 0.5f) {
        walking_ = true;
        goal_ = goal;
        progressAt_ = now;
        progressFrom_ = b.position;
        detourUntil_ = -1;
        stuckCount_ = 0;
    }
    if (Horizontal(b.position, goal) <= radius) {
        hands_.StickRelease();
        return true;
    }
    // Every second: when it moved less than half a metre, something is in the way.
    if (now - progressAt_ >= 1.0) {
        if (Horizontal(b.position, progressFrom_) < 0.5f && now >= detourUntil_) {
            ++stuckCount_;
            detourSide_ = -detourSide_;
            // The first detour lasts 0.8 s, the second 1.0 s; from the third (1.2 s), one outlasts
            // the next check, which then only renews the baseline.
            detourUntil_ = now + 0.6 + 0.2 * stuckCount_;
            hands_.Jump();
        }
        progressAt_ = now;
        progressFrom_ = b.position;
    }
    ew::Vector3 target = goal;
    if (now < detourUntil_) {
        ew::Vector3 to = goal - b.position;
        to.y = 0;
        ew::Vector3 side =
            ew::Vector3::Cross(ew::Vector3::up(), to.normalized()) * static_cast<float>(detourSide_);
        // Recomputed from the current position each frame, so the sidestep ends by time, not
        // arrival.
        target = b.position + side * 2.0f + to.normalized() * 0.3f;
    }
    // Look where it walks (a little down, as a player watching the ground).
    ew::Vector3 eye = b.camera->transform().position();
    ew::Vector3 ahead = target - eye;
    ahead.y = 0;
    if (ahead.magnitude() > 0.1f)
        hands_.AimAt(b, eye + ahead.normalized() * 4.0f + ew::Vector3(0, -0.8f, 0), 90);
    hands_.StickTowards(b, target, sprint);
    return false;
}

bool Walker::Approach(const Body& b, double now, ew::Vector3 target, float stand, bool sprint) {
    return To(b, now, StandOff(b.position, target, stand), 0.3f, sprint);
}

}  // namespace sim
