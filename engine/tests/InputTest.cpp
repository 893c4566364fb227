/*
 * Checks how keys, mouse, touches, sticks, on-screen buttons and text fed into an Input turn into
 * state for one frame. In the tests with a world, input is fed between calls to Advance and read
 * by components inside Update, because the down and up edges are cleared once the frame ends. The
 * tests on a bare Input read fed values at once and call BeginFrame themselves to move on, which
 * drops edges, deltas and text but keeps what is held. Held state and edges are checked separately
 * throughout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

using ew::Input;
using ew::Key;
using ew::TouchPhase;
using ew::Vector2;

namespace {

// Records what Update sees of the space key, frame by frame.
struct KeyProbe : ew::Component {
    struct Seen {
        bool held, down, up;
    };
    std::vector<Seen> frames;
    void Update() override {
        auto& in = world().Service<Input>();
        // One entry per frame, with all three values read in the same Update, so that a test can
        // compare the held state with its edges.
        frames.push_back({in.GetKey(Key::Space), in.GetKeyDown(Key::Space), in.GetKeyUp(Key::Space)});
    }
};

// Runs a check during Update (between frames the edges of the last frame are already cleared).
struct UpdateProbe : ew::Component {
    std::function<void(Input&)> check;
    // Lets the caller prove that Update ran; without it a check that was skipped would pass
    // silently.
    int runs = 0;
    void Update() override {
        if (check) check(world().Service<Input>());
        // Cleared after its first use, so a check written for one frame can't run again in a later
        // one.
        check = nullptr;
        ++runs;
    }
};

struct InputWorld : ::testing::Test {
    ew::World world;
    // Refers to the world's own Input, the same object the probes reach through Service, so
    // feeding it here is what they see. It needs world to be declared first.
    Input& input = world.Service<Input>();
    KeyProbe* probe = world.CreateObject("probe")->AddComponent<KeyProbe>();
    void Frame() { world.Advance(1.0 / 30.0); }
    // One frame with `check` run during its Update.
    void FrameChecking(std::function<void(Input&)> check) {
        // A fresh object for each call, removed again afterwards, so checks don't pile up from
        // frame to frame. The count below must be exactly 1.
        auto* p = world.CreateObject("check")->AddComponent<UpdateProbe>();
        p->check = std::move(check);
        Frame();
        EXPECT_EQ(p->runs, 1);
        world.Destroy(p->gameObject());
    }
    // Needs at least one Frame() before it, since back() on an empty vector is undefined.
    KeyProbe::Seen Last() const { return probe->frames.back(); }
};

TEST_F(InputWorld, KeyDownForExactlyOneFrameThenHeldThenUpForOneFrame) {
    Frame();
    EXPECT_FALSE(Last().held);
    // Fed between two frames, so the next Update is the first to see it.
    input.PressKey(Key::Space);
    Frame();
    EXPECT_TRUE(Last().down);
    EXPECT_TRUE(Last().held);
    EXPECT_FALSE(Last().up);
    Frame();
    EXPECT_FALSE(Last().down);
    EXPECT_TRUE(Last().held);
    Frame();
    EXPECT_FALSE(Last().down);
    EXPECT_TRUE(Last().held);
    input.ReleaseKey(Key::Space);
    Frame();
    EXPECT_FALSE(Last().held);
    EXPECT_TRUE(Last().up);
    EXPECT_FALSE(Last().down);
    Frame();
    EXPECT_FALSE(Last().up);
    EXPECT_FALSE(Last().held);
    // Between frames the snapshot is still the one of the last frame (edges cleared after it).
    EXPECT_FALSE(input.GetKeyUp(Key::Space));
}

TEST_F(InputWorld, RepeatedSetWhileHeldGivesNoSecondDown) {
    input.SetKey(Key::Space, true);
    Frame();
    input.SetKey(Key::Space, true);  // key repeat from the device
    Frame();
    EXPECT_FALSE(Last().down);
    EXPECT_TRUE(Last().held);
    input.SetKey(Key::Space, false);
    // The second release finds the key already up and must not disturb the pending up edge.
    input.SetKey(Key::Space, false);
    Frame();
    EXPECT_TRUE(Last().up);
}

TEST_F(InputWorld, TapBeforeAFrameIsDownAndUpInThatFrameOnly) {
    // Press and release both fall before the frame. Both edges are kept although the key ends up
    // not held, so code that looks only at GetKey misses the tap.
    input.TapKey(Key::Space);
    Frame();
    EXPECT_TRUE(Last().down);
    EXPECT_TRUE(Last().up);
    EXPECT_FALSE(Last().held);
    Frame();
    EXPECT_FALSE(Last().down);
    EXPECT_FALSE(Last().up);
}

// A component that presses a key during its Update: nobody sees it in that frame, everybody in the next.
struct Presser : ew::Component {
    bool pressNow = false;
    void Update() override {
        if (pressNow) world().Service<Input>().PressKey(Key::Space);
        // Reset so that the key is pressed in one frame only.
        pressNow = false;
    }
};

TEST_F(InputWorld, InputFedDuringAFrameShowsInTheNextFrameForEveryone) {
    auto* presser = world.CreateObject("presser")->AddComponent<Presser>();
    auto* late = world.CreateObject("late probe")->AddComponent<KeyProbe>();  // updates after the presser
    Frame();
    presser->pressNow = true;
    Frame();
    // This probe was created before the presser and the other one after it. Neither sees the key
    // yet, so the update order makes no difference to what a component reads.
    EXPECT_FALSE(probe->frames.back().down);
    EXPECT_FALSE(late->frames.back().down);
    EXPECT_FALSE(late->frames.back().held);
    Frame();
    EXPECT_TRUE(probe->frames.back().down);
    EXPECT_TRUE(late->frames.back().down);
    Frame();
    EXPECT_FALSE(late->frames.back().down);
    EXPECT_TRUE(late->frames.back().held);
}

TEST_F(InputWorld, FixedUpdateAndUpdateSeeTheSameDown) {
    struct FixedProbe : ew::Component {
        int downs = 0;
        // Adds 1 for each fixed step that sees the edge. Code that acts on a key down in
        // FixedUpdate can therefore act twice in one frame.
        void FixedUpdate() override { downs += world().Service<Input>().GetKeyDown(Key::T); }
    };
    auto* fixed = world.CreateObject("fixed")->AddComponent<FixedProbe>();
    input.PressKey(Key::T);
    world.Advance(0.05);  // two fixed steps in this frame
    EXPECT_EQ(fixed->downs, 2);
    world.Advance(0.05);
    // The key is still held, but the edge is gone, so further steps add nothing.
    EXPECT_EQ(fixed->downs, 2);
}

TEST_F(InputWorld, MouseButtonsAndMotion) {
    input.SetMouseButton(ew::MouseButton::Left, true);
    input.SetMousePosition({100, 200});
    input.AddMouseDelta({3, -2});
    // Deltas add up within a frame: (3, -2) and (7, 0) give (10, -2). The mouse and scroll axes
    // read a tenth of that, so 10 becomes 1.0 and a scroll of 2 becomes 0.2.
    input.AddMouseDelta({7, 0});
    input.AddScroll(2);
    FrameChecking([](Input& in) {
        EXPECT_TRUE(in.GetMouseButton(0));
        EXPECT_TRUE(in.GetMouseButtonDown(ew::MouseButton::Left));
        EXPECT_FALSE(in.GetMouseButton(1));
        // A button number nobody pressed, well past the usual ones, simply reads as not held.
        EXPECT_FALSE(in.GetMouseButton(7));
        EXPECT_TRUE(in.anyKey());
        EXPECT_TRUE(in.anyKeyDown());
        EXPECT_EQ(in.mousePosition(), Vector2(100, 200));
        EXPECT_EQ(in.mouseDelta(), Vector2(10, -2));
        EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 1.0f);
        EXPECT_FLOAT_EQ(in.GetAxis("Mouse Y"), -0.2f);
        EXPECT_FLOAT_EQ(in.GetAxis("Mouse ScrollWheel"), 0.2f);
    });
    FrameChecking([](Input& in) {  // no motion this frame
        EXPECT_TRUE(in.GetMouseButton(0));
        EXPECT_FALSE(in.GetMouseButtonDown(0));
        EXPECT_FALSE(in.anyKeyDown());
        EXPECT_EQ(in.mousePosition(), Vector2(100, 200));  // the position stays
        EXPECT_EQ(in.GetAxis("Mouse X"), 0.0f);
        EXPECT_EQ(in.GetAxis("Mouse ScrollWheel"), 0.0f);
    });
    input.SetMouseDelta({1, 1});
    input.SetMouseDelta({4, 5});  // Set replaces
    input.SetMouseButton(ew::MouseButton::Left, false);
    FrameChecking([](Input& in) {
        EXPECT_EQ(in.mouseDelta(), Vector2(4, 5));
        EXPECT_TRUE(in.GetMouseButtonUp(0));
        // anyKey counts mouse buttons too: it was true while the left one was held and is false
        // after its release.
        EXPECT_FALSE(in.anyKey());
    });
}

TEST(InputAxes, HorizontalAndVerticalFromKeysRawAndClamped) {
    Input in;
    EXPECT_EQ(in.GetAxis("Horizontal"), 0.0f);
    in.PressKey(Key::D);
    EXPECT_EQ(in.GetAxis("Horizontal"), 1.0f);
    in.PressKey(Key::RightArrow);  // both right keys: still 1
    EXPECT_EQ(in.GetAxis("Horizontal"), 1.0f);
    in.PressKey(Key::A);  // left and right: 0
    // Two right keys against one left key still cancel out, so each side counts once however many
    // of its keys are held.
    EXPECT_EQ(in.GetAxis("Horizontal"), 0.0f);
    in.ReleaseKey(Key::D);
    in.ReleaseKey(Key::RightArrow);
    EXPECT_EQ(in.GetAxis("Horizontal"), -1.0f);
    in.PressKey(Key::UpArrow);
    EXPECT_EQ(in.GetAxis("Vertical"), 1.0f);
    in.PressKey(Key::S);
    EXPECT_EQ(in.GetAxis("Vertical"), 0.0f);
    in.ReleaseKey(Key::UpArrow);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), -1.0f);
    // A fed stick value adds to the keys and is clamped.
    in.SetAxis("Vertical", -0.5f);
    // S gives -1 and the stick -0.5; the sum of -1.5 is clamped to -1. With S released, the
    // stick's -0.5 shows again.
    EXPECT_EQ(in.GetAxis("Vertical"), -1.0f);
    in.ReleaseKey(Key::S);
    EXPECT_EQ(in.GetAxis("Vertical"), -0.5f);
    in.BeginFrame();
    EXPECT_EQ(in.GetAxis("Vertical"), -0.5f);  // held like a stick
    in.SetAxis("Custom", 0.25f);
    EXPECT_EQ(in.GetAxis("Custom"), 0.25f);
    in.ClearAxes();
    EXPECT_EQ(in.GetAxis("Vertical"), 0.0f);
}

TEST(InputAxes, UnknownAxisReadsZeroAndWarnsOnce) {
    // Must exist before the first read, since it has to catch the warning that read logs.
    ew::LogCapture log(ew::Logger::Process());
    Input in;
    EXPECT_EQ(in.GetAxis("Fire1"), 0.0f);
    EXPECT_EQ(in.GetAxis("Fire1"), 0.0f);
    EXPECT_EQ(log.Count("Input: unknown axis \"Fire1\" reads 0"), 1);
}

TEST(InputKeys, NamesRoundTrip) {
    // None is not part of the round trip, because its name is refused by KeyFromName below, and
    // Count is only the end marker.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        auto k = static_cast<Key>(i);
        EXPECT_EQ(ew::KeyFromName(ew::KeyName(k)), k) << ew::KeyName(k);
    }
    EXPECT_STREQ(ew::KeyName(Key::T), "T");
    EXPECT_STREQ(ew::KeyName(Key::LeftShift), "LeftShift");
    // The lookup ignores case here: "space" finds the key written Space.
    EXPECT_EQ(ew::KeyFromName("space"), Key::Space);
    EXPECT_EQ(ew::KeyFromName("None"), std::nullopt);
    EXPECT_EQ(ew::KeyFromName("Hyper"), std::nullopt);
    Input in;
    in.PressKey(Key::None);
    // None and Count are not real keys; pressing them is ignored instead of marking something as
    // held.
    in.PressKey(Key::Count);
    EXPECT_FALSE(in.anyKey());
    EXPECT_FALSE(in.GetKey(Key::Count));
}

TEST(InputTouches, PhasesAcrossFrames) {
    Input in;
    in.TouchBegin(3, {10, 10});
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.GetTouch(0).fingerId, 3);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vector2::zero());

    in.BeginFrame();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    in.TouchMove(3, {15, 12});
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    in.TouchMove(3, {20, 14});
    // Measured from (10, 10), where the frame began, and not from the last move, which would give
    // (5, 2).
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vector2(10, 4));  // since the start of the frame
    EXPECT_EQ(in.GetTouch(0).position, Vector2(20, 14));

    in.BeginFrame();
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vector2::zero());
    in.TouchBegin(4, {500, 300});  // a second finger
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.GetTouch(1).phase, TouchPhase::Began);
    // The ended touch stays listed until the next BeginFrame, so indices hold still within a frame
    // and readers get to see the Ended phase.
    in.TouchEnd(3, {21, 14});
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(0).position, Vector2(21, 14));
    in.TouchMove(3, {99, 99});  // after the end: ignored
    EXPECT_EQ(in.GetTouch(0).position, Vector2(21, 14));

    in.BeginFrame();  // the ended touch is gone
    ASSERT_EQ(in.touchCount(), 1);
    // Finger 4 has slid from index 1 to index 0. Follow a finger across frames by its fingerId,
    // not by its index.
    EXPECT_EQ(in.GetTouch(0).fingerId, 4);
    in.TouchCancel(4);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Canceled);
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);
    // With no touch at that index, the result is a placeholder whose fingerId is -1.
    EXPECT_EQ(in.GetTouch(0).fingerId, -1);
    in.TouchMove(42, {1, 1});  // unknown finger
    EXPECT_EQ(in.touchCount(), 0);
}

TEST(InputTouches, DownAndUpBeforeOneFrameShowsEnded) {
    Input in;
    in.TouchBegin(1, {5, 5});
    in.TouchEnd(1, {6, 5});
    ASSERT_EQ(in.touchCount(), 1);
    // The Began phase is overwritten before any frame shows it, so code that waits for Began
    // misses such a quick touch.
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(InputWorld, OnScreenButtonsPressedThisFrameAndHeld) {
    input.SetTouchMode(true);
    input.PressButton("Jump");
    FrameChecking([](Input& in) {
        EXPECT_TRUE(in.touchMode());
        EXPECT_TRUE(in.ButtonPressed("Jump"));
        EXPECT_TRUE(in.ButtonHeld("Jump"));
        EXPECT_FALSE(in.ButtonPressed("Attack"));
        // A name that was never fed reads as not held, without an error.
        EXPECT_FALSE(in.ButtonHeld("Nonexistent"));
    });
    FrameChecking([](Input& in) {
        EXPECT_FALSE(in.ButtonPressed("Jump"));
        EXPECT_TRUE(in.ButtonHeld("Jump"));
    });
    input.ReleaseButton("Jump");
    // A tap leaves both edges set and the button not held, as with keys, while the release of the
    // other button shows in the same frame.
    input.TapButton("CameraSwitch");
    FrameChecking([](Input& in) {
        EXPECT_FALSE(in.ButtonHeld("Jump"));
        EXPECT_TRUE(in.ButtonReleased("Jump"));
        EXPECT_TRUE(in.ButtonPressed("CameraSwitch"));
        EXPECT_TRUE(in.ButtonReleased("CameraSwitch"));
        EXPECT_FALSE(in.ButtonHeld("CameraSwitch"));
    });
    FrameChecking([](Input& in) {
        EXPECT_FALSE(in.ButtonReleased("Jump"));
        EXPECT_FALSE(in.ButtonPressed("CameraSwitch"));
    });
}

TEST(InputTouchControls, JoystickAndTouchPad) {
    Input in;
    in.SetJoystick({0.3f, 0.4f});
    EXPECT_FLOAT_EQ(in.joystick().Horizontal(), 0.3f);
    EXPECT_FLOAT_EQ(in.joystick().Vertical(), 0.4f);
    EXPECT_FALSE(in.joystick().IsRunning());
    // The length is 5, so the stick becomes (0.6, 0.8): the direction is kept and the length cut
    // to 1. Running starts at a length of 0.9, which the values 0.9 and 0.89 below pin from both
    // sides.
    in.SetJoystick({3, 4});  // clamped to the unit disc, at the rim: running
    EXPECT_NEAR(in.joystick().Horizontal(), 0.6f, 1e-6f);
    EXPECT_NEAR(in.joystick().Vertical(), 0.8f, 1e-6f);
    EXPECT_TRUE(in.joystick().IsRunning());
    in.SetJoystick({0, 0.9f});
    EXPECT_TRUE(in.joystick().IsRunning());
    in.SetJoystick({0, 0.89f});
    EXPECT_FALSE(in.joystick().IsRunning());
    in.SetJoystick({0, 0.2f}, true);  // explicit
    EXPECT_TRUE(in.joystick().IsRunning());
    in.BeginFrame();
    EXPECT_FLOAT_EQ(in.joystick().Vertical(), 0.2f);  // the stick stays where it is

    in.AddLookDelta({10, -4});
    in.AddLookDelta({10, 0});
    EXPECT_EQ(in.touchPad().delta(), Vector2(20, -4));
    Vector2 look = in.touchPad().GetLookDelta(5);
    // The two deltas add up to (20, -4), which is then multiplied by the sensitivity passed in and
    // by kScale. Unlike the stick, this is motion and is gone after BeginFrame.
    EXPECT_FLOAT_EQ(look.x, 20 * 5 * ew::TouchPad::kScale);
    EXPECT_FLOAT_EQ(look.y, -4 * 5 * ew::TouchPad::kScale);
    in.BeginFrame();
    EXPECT_EQ(in.touchPad().GetLookDelta(5), Vector2::zero());
}

TEST(InputText, TypedTextIsPerFrame) {
    Input in;
    in.AddText("h");
    // One character in two UTF-8 bytes; the text is appended as bytes and must come back
    // unchanged.
    in.AddText("\xc3\xa9");
    EXPECT_EQ(in.inputString(), "h\xc3\xa9");
    in.BeginFrame();
    EXPECT_EQ(in.inputString(), "");
}

TEST(InputRelease, ReleaseAllGivesUpEdgesAndCancelsTouches) {
    Input in;
    in.PressKey(Key::W);
    in.SetMouseButton(ew::MouseButton::Right, true);
    in.PressButton("Attack");
    in.TouchBegin(1, {1, 1});
    in.SetJoystick({1, 0});
    in.SetAxis("Horizontal", 1);
    // Moves past the frame of the presses, so that the edges read below come from ReleaseAll
    // alone.
    in.BeginFrame();
    in.ReleaseAll();
    EXPECT_FALSE(in.GetKey(Key::W));
    EXPECT_TRUE(in.GetKeyUp(Key::W));
    EXPECT_TRUE(in.GetMouseButtonUp(1));
    EXPECT_TRUE(in.ButtonReleased("Attack"));
    EXPECT_FALSE(in.ButtonHeld("Attack"));
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Canceled);
    // Sticks and fed axes have no edges, so releasing them just sets them back to zero.
    EXPECT_EQ(in.joystick().value(), Vector2::zero());
    EXPECT_EQ(in.GetAxis("Horizontal"), 0.0f);
}

TEST(InputWorlds, EachWorldHasItsOwnInput) {
    ew::World a, b;
    a.Service<Input>().PressKey(Key::T);
    a.Advance(0.02);
    // Both worlds run a frame, so the second one reads false because its Input is separate and not
    // because it has yet to run.
    b.Advance(0.02);
    EXPECT_TRUE(a.Service<Input>().GetKey(Key::T));
    EXPECT_FALSE(b.Service<Input>().GetKey(Key::T));
    {
        ew::World::Scope scope(b);
        // Compares addresses: the current Input must be the very object owned by the scoped world,
        // not an equal copy.
        EXPECT_EQ(&Input::Current(), &b.Service<Input>());
    }
}

}  // namespace
