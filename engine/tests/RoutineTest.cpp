/*
 * Pins down when coroutine routines run, wait and end inside a world. StartRoutine runs a routine
 * up to its first wait, and each Advance then moves the world one frame and resumes those whose
 * wait is over. Runner logs each step with its frame number, so the expected strings fix both
 * order and timing. The stop tests count ticks and shared_ptr owners to show that a stopped
 * routine does not run again and that its frame is released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/World.h"

using namespace ew;

namespace {

struct Runner : Component {
    std::vector<std::string> log;
    // The frame count is part of the text, so a step that runs in the right order but one frame
    // late still fails the comparison.
    void Note(const std::string& s) { log.push_back(s + "@" + std::to_string(world().time.frameCount)); }
};

Routine Steps(Runner* r) {
    r->Note("begin");
    co_await NextFrame();
    r->Note("frame");
    co_await WaitSeconds(0.1);
    r->Note("seconds");
}

Routine Inner(Runner* r) {
    r->Note("inner-begin");
    co_await NextFrame();
    r->Note("inner-end");
}

Routine Outer(Runner* r) {
    r->Note("outer-begin");
    co_await Inner(r);
    r->Note("outer-after");
    co_await Inner(r);
    r->Note("outer-end");
}

// Holds a token so tests can see the frame's locals released when the routine is stopped.
Routine Forever(std::shared_ptr<int> token, int* ticks) {
    auto keep = token;
    while (true) {
        // The tick is counted before the wait, so merely starting the routine already gives 1.
        ++*ticks;
        co_await NextFrame();
    }
}

}  // namespace

TEST(Routines, RunToFirstWaitThenResumeInLaterFrames) {
    World w;
    auto* r = w.CreateObject("o")->AddComponent<Runner>();
    auto h = r->StartRoutine(Steps(r));
    EXPECT_EQ(r->log, (std::vector<std::string>{"begin@0"}));
    EXPECT_TRUE(h.running());
    w.Advance(0.05);  // frame 1: NextFrame is over
    w.Advance(0.05);  // frame 2: 0.05 of 0.1 s
    EXPECT_EQ(r->log.size(), 2u);
    // The wait began in frame 1 at 0.05 s, so it is over at 0.15 s, which is frame 3.
    w.Advance(0.05);  // frame 3: 0.1 s reached
    EXPECT_EQ(r->log, (std::vector<std::string>{"begin@0", "frame@1", "seconds@3"}));
    EXPECT_TRUE(h.finished());
}

TEST(Routines, NestedRoutinesRunInline) {
    World w;
    auto* r = w.CreateObject("o")->AddComponent<Runner>();
    r->StartRoutine(Outer(r));
    for (int i = 0; i < 3; ++i) w.Advance(0.02);
    // Awaiting an inner routine costs no frame of its own: inner-end, outer-after and the next
    // inner-begin all fall in frame 1. The third Advance adds nothing.
    EXPECT_EQ(r->log,
              (std::vector<std::string>{"outer-begin@0", "inner-begin@0", "inner-end@1", "outer-after@1",
                                        "inner-begin@1", "inner-end@2", "outer-end@2"}));
}

TEST(Routines, GameTimeWaitsStopWithTimeScaleRealtimeWaitsDoNot) {
    World w;
    auto* r = w.CreateObject("o")->AddComponent<Runner>();
    bool game = false, real = false;
    // The flag is a parameter, which is copied into the coroutine's frame. A capture would live in
    // the lambda object, which would then have to outlive the routine.
    auto gameWait = [](bool* f) -> Routine {
        co_await WaitSeconds(0.5);
        *f = true;
    };
    auto realWait = [](bool* f) -> Routine {
        co_await WaitRealtime(0.5);
        *f = true;
    };
    r->StartRoutine(gameWait(&game));
    r->StartRoutine(realWait(&real));
    w.time.timeScale = 0;
    // Ten steps of 0.1 s pass in real time, well over the 0.5 s wait, while a scale of 0 adds no
    // game time at all.
    w.RunFor(1.0, 0.1);
    EXPECT_FALSE(game);
    EXPECT_TRUE(real);
    w.time.timeScale = 1;
    w.RunFor(0.6, 0.1);
    EXPECT_TRUE(game);
}

TEST(Routines, WaitUntilAndWhileCheckOncePerFrame) {
    World w;
    auto* r = w.CreateObject("o")->AddComponent<Runner>();
    int value = 0;
    bool until = false, whileDone = false;
    auto a = [](int* v, bool* f) -> Routine {
        co_await WaitUntil([v] { return *v >= 3; });
        *f = true;
    };
    auto b = [](int* v, bool* f) -> Routine {
        co_await WaitWhile([v] { return *v < 2; });
        *f = true;
    };
    // At 0 both routines have to wait: the first needs at least 3, and the second holds while the
    // value is below 2. The value 5 releases both.
    r->StartRoutine(a(&value, &until));
    r->StartRoutine(b(&value, &whileDone));
    value = 5;  // already true: still waits for the next frame
    EXPECT_FALSE(until);
    w.Advance(0.02);
    EXPECT_TRUE(until);
    EXPECT_TRUE(whileDone);
}

struct StopCase {
    const char* name;
    std::function<void(World&, Runner*)> stop;
    int ticksAfter;  // destruction happens at the end of the frame, after one more tick
};

class RoutineStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RoutineStop, StoppingReleasesTheFrameAndEndsTicks) {
    World w;
    auto* r = w.CreateObject("o")->AddComponent<Runner>();
    auto token = std::make_shared<int>(1);
    int ticks = 0;
    r->StartRoutine(Forever(token, &ticks));
    w.Advance(0.02);
    // One tick came from StartRoutine and one from the first Advance.
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(token.use_count(), 3);  // ours, the parameter and the local copy
    GetParam().stop(w, r);
    w.Advance(0.02);
    w.Advance(0.02);
    // Two frames are run so that a late extra tick would show. The immediate stops stay at 2,
    // while Destroy allows one more and ends at 3.
    EXPECT_EQ(ticks, 2 + GetParam().ticksAfter);
    // Only the test's own pointer is left, so the coroutine frame, with its parameter and its
    // local copy, has been destroyed.
    EXPECT_EQ(token.use_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RoutineStop,
    ::testing::Values(StopCase{"StopAll", [](World&, Runner* r) { r->StopAllRoutines(); }, 0},
                      StopCase{"Disable", [](World&, Runner* r) { r->SetEnabled(false); }, 0},
                      StopCase{"Deactivate", [](World&, Runner* r) { r->gameObject()->SetActive(false); }, 0},
                      StopCase{"Destroy", [](World& w, Runner* r) { w.Destroy(r->gameObject()); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Routines, StopOneByHandleAndStopSelfFromInside) {
    World w;
    auto* r = w.CreateObject("o")->AddComponent<Runner>();
    int a = 0, b = 0;
    auto ha = r->StartRoutine(Forever(std::make_shared<int>(0), &a));
    auto hb = r->StartRoutine(Forever(std::make_shared<int>(0), &b));
    r->StopRoutine(ha);
    EXPECT_TRUE(ha.finished());
    w.Advance(0.02);
    // a keeps the single tick from its start, while b, on the same component, also ran in this
    // frame.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(hb.running());

    // A routine that disables its own component stops at once, safely, while running.
    bool after = false;
    auto selfStop = [](Runner* self, bool* afterFlag) -> Routine {
        co_await NextFrame();
        // The routine is still executing here, and a coroutine may be destroyed only while
        // suspended, so its frame has to last until the next co_await. It is not resumed after
        // that.
        self->SetEnabled(false);
        co_await NextFrame();
        *afterFlag = true;
    };
    r->SetEnabled(true);
    auto hs = r->StartRoutine(selfStop(r, &after));
    w.Advance(0.02);
    w.Advance(0.02);
    EXPECT_FALSE(after);
    EXPECT_TRUE(hs.finished());
}

TEST(Routines, CannotStartOnInactiveObject) {
    World w;
    auto* o = w.CreateObject("o");
    auto* r = o->AddComponent<Runner>();
    o->SetActive(false);
    int ticks = 0;
    // Calling Forever only creates the routine. Its body would first run inside StartRoutine,
    // which refuses here, so ticks stays 0 and the handle is finished from the outset.
    auto h = r->StartRoutine(Forever(std::make_shared<int>(0), &ticks));
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(ticks, 0);
}
