// The capped loop's choice of the world's resolution from a second's frame times.
#include <gtest/gtest.h>

#include <vector>

#include "AdaptiveResolution.h"

using namespace ew::client;

namespace {
// `n` frames of `ms` milliseconds followed by `slow` frames of 400 ms (a world loading, a save).
std::vector<double> Frames(int n, double ms, int slow = 0) {
    std::vector<double> v(static_cast<size_t>(n), ms / 1000);
    v.insert(v.end(), static_cast<size_t>(slow), 0.4);
    return v;
}
}  // namespace

TEST(AdaptiveResolution, FollowsTheTypicalFrameAndNotItsHitches) {
    const double budget = 1.0 / 30;
    struct Case {
        const char* what;
        float scale;
        std::vector<double> busy;
        float next;
    };
    const Case cases[] = {
        {"most frames late: a tenth down", 1.0f, Frames(20, 40), 0.9f},
        {"late at the lowest scale: stays", 0.5f, Frames(20, 40), 0.5f},
        {"a few loading hitches among frames in time: stays", 1.0f, Frames(24, 28, 6), 1.0f},
        {"hitches at a low scale with room: still goes up", 0.6f, Frames(24, 15, 6), 0.7f},
        {"room even if all the work grows with the pixels: a tenth up", 0.6f, Frames(25, 18), 0.7f},
        {"in time now, but not at the higher scale: stays", 0.8f, Frames(25, 25), 0.8f},
        {"full resolution with room: stays", 1.0f, Frames(30, 5), 1.0f},
        {"no frames: stays", 0.7f, {}, 0.7f},
    };
    for (const Case& c : cases) {
        std::vector<double> busy = c.busy;
        EXPECT_NEAR(NextResolutionScale(c.scale, busy, budget), c.next, 1e-4) << c.what;
    }
}
