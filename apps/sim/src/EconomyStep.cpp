/*
 * Runs one economy task as a step that is polled once a frame. Each frame passes the same gates in
 * order: a failure recorded earlier, the player being found, its inventory and interactor, first
 * person, and only then the economy. Success is read from the economy's tally, and a reason in
 * missing_ ends the step for good.
 */
#include "EconomyStep.h"

#include <engine/World.h>

#include "Player/CameraController.h"

namespace sim {

namespace {
// A step alone looks farther than a woodcutter passing by.
Economy::Options StepOptions(unsigned task, bool sprint) {
    Economy::Options o;
    o.tasks = task;
    o.flowerReach = 150;
    o.harvestReach = 150;
    o.flowerCap = 1000;
    o.huntWolves = true;
    o.sprint = sprint;
    return o;
}
}  // namespace

// The economy keeps references to the hands, walker and eyes, so those members must stay declared
// before it.
EconomyStep::EconomyStep(ew::World& world, unsigned task, bool sprint)
    : world_(world),
      task_(task),
      hands_(world),
      walk_(hands_),
      eyes_(world),
      economy_(world, hands_, walk_, eyes_, StepOptions(task, sprint)) {}

// Expects a single task bit: a mask such as All (31) matches no case and yields 0, so the step
// would keep running.
int EconomyStep::Done() const {
    const EconomyTally& t = economy_.tally();
    switch (task_) {
        case Economy::Flowers:
            return t.flowersPicked;
        case Economy::Seeds:
            return t.seedsBought;
        case Economy::Plant:
            return t.planted;
        case Economy::Harvest:
            return t.harvested;
        case Economy::Trade:
            return t.trades;
        default:
            return 0;
    }
}

EconomyStep::State EconomyStep::Frame(double now) {
    hands_.BeginFrame();
    if (!missing_.empty()) return State::NotAvailable;
    ew::World::Scope scope(world_);
    Body b;
    if (!b.Find(world_)) return State::Running;  // the game scene or the player is not there yet
    if (!b.inventory || !b.interactor) {
        missing_ = "the player has no inventory or interactor";
        return State::NotAvailable;
    }
    if (!b.rig->isFirstPerson) {
        // Taps are at least a second apart, and the third gets its second too: with taps at 0, 1
        // and 2, it gives up at 3.
        if (now - lastSwitchTap_ >= 1.0) {
            if (switchTaps_ >= 3) {
                missing_ = "the camera switch does not switch to first person";
                return State::NotAvailable;
            }
            hands_.TapButton("CameraSwitch");
            lastSwitchTap_ = now;
            ++switchTaps_;
        }
        return State::Running;
    }
    // The result is ignored, since an idle economy does not end the step.
    economy_.Frame(b, now);
    return Done() > 0 ? State::Done : State::Running;
}

std::string EconomyStep::Detail() const {
    if (!missing_.empty()) return missing_;
    const EconomyTally& t = economy_.tally();
    std::string what = economy_.What();
    return std::to_string(t.flowersPicked) + " flowers picked, " + std::to_string(t.seedsBought) +
           " seed packs bought, " + std::to_string(t.planted) + " planted, " + std::to_string(t.harvested) +
           " harvested, " + std::to_string(t.trades) + " trades" + (what.empty() ? "" : " (" + what + ")");
}

}  // namespace sim
