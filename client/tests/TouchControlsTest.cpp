// The on-screen touch controls feeding the engine's touch-controls model.
#include <gtest/gtest.h>

#include "client/TouchControls.h"
#include "engine/Input.h"

using namespace ew;
using namespace ew::client;

namespace {
// Tests that drive the touch controls with made-up finger ids and positions on a 1280x720 screen
// and check what reaches the engine's Input. A finger goes through Begin with a role, usually the
// one RoleAt gives for its position, then Move, then End, and the same id ties these calls
// together. Each test gets a fresh Input and TouchControls, so no finger or held button carries
// over. Frames advance only where a test calls BeginFrame, which is what separates one-frame
// states from lasting ones.
struct OnScreenControls : ::testing::Test {
    Input input;  // standalone: feeds apply at once, BeginFrame by hand
    TouchControls tc;
    void SetUp() override { tc.SetScreen(1280, 720); }
    Vector2 Stick() const { return tc.layout().joystickCentre; }
    float R() const { return tc.layout().joystickRadius; }
    Vector2 ButtonCentre(const std::string& name) const {
        for (auto& b : tc.layout().buttons)
            if (b.name == name) return b.centre;
        // A missing name fails the test without stopping it, so the caller carries on with the
        // default position returned below.
        ADD_FAILURE() << "no button " << name;
        return {};
    }
};
}  // namespace

TEST_F(OnScreenControls, LayoutPutsEveryNamedButtonOnScreenApartFromTheJoystick) {
    for (const char* name : {"Attack", "Jump", "CameraSwitch"}) {
        Vector2 c = ButtonCentre(name);
        const TouchButtonLayout* b = tc.layout().ButtonAt(c);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->name, name);
        EXPECT_GE(c.x - b->radius, 0);
        EXPECT_LE(c.x + b->radius, 1280);
        EXPECT_GE(c.y - b->radius, 0);
        EXPECT_LE(c.y + b->radius, 720);
        // Farther apart than both radii together means the two circles cannot overlap.
        EXPECT_GT(Vector2::Distance(c, Stick()), b->radius + R());
        EXPECT_EQ(tc.RoleAt(c), TouchControls::Role::Button);
    }
    EXPECT_EQ(tc.RoleAt(Stick()), TouchControls::Role::Joystick);
    EXPECT_EQ(tc.RoleAt(Vector2(900, 500)), TouchControls::Role::Pad);
    EXPECT_EQ(tc.RoleAt(Vector2(560, 600)), TouchControls::Role::None);  // upper middle: neither
    // The controls keep their size under the thumb: they scale with the shorter side.
    TouchLayout big = LayoutTouchControls(2560, 1440);
    // The shorter side goes from 720 to 1440, so the radius must double.
    EXPECT_NEAR(big.joystickRadius, 2 * R(), 1e-3);
}

TEST_F(OnScreenControls, JoystickFollowsTheFingerAndRunsNearTheRim) {
    // Starting exactly on the centre makes the finger's travel equal to its offset from the
    // centre: half a radius reads as 0.5.
    ASSERT_TRUE(tc.Begin(1, Stick(), tc.RoleAt(Stick()), input));
    tc.Move(1, Stick() + Vector2(R() * 0.5f, 0), input);
    EXPECT_NEAR(input.joystick().Horizontal(), 0.5f, 1e-3);
    EXPECT_FALSE(input.joystick().IsRunning());
    tc.Move(1, Stick() + Vector2(0, R() * 3), input);  // past the rim: clamped to 1, running
    EXPECT_NEAR(input.joystick().Vertical(), 1, 1e-3);
    EXPECT_NEAR(input.joystick().Horizontal(), 0, 1e-3);
    EXPECT_TRUE(input.joystick().IsRunning());
    // The knob stops at the rim although the finger is three radii away.
    EXPECT_NEAR(tc.knobOffset().y, R(), 1e-3);
    tc.End(1, input);
    EXPECT_EQ(input.joystick().value(), Vector2());
    EXPECT_FALSE(input.joystick().IsRunning());
    EXPECT_FALSE(tc.Owns(1));
}

TEST_F(OnScreenControls, ButtonsArePressedHeldAndReleasedLikeKeys) {
    Vector2 a = ButtonCentre("Attack");
    ASSERT_TRUE(tc.Begin(3, a, tc.RoleAt(a), input));
    EXPECT_TRUE(input.ButtonPressed("Attack"));
    EXPECT_TRUE(input.ButtonHeld("Attack"));
    EXPECT_TRUE(tc.ButtonDown("Attack"));
    // The new frame ends the press but not the hold.
    input.BeginFrame();
    tc.Move(3, a + Vector2(300, 0), input);  // sliding off keeps it held
    EXPECT_FALSE(input.ButtonPressed("Attack"));
    EXPECT_TRUE(input.ButtonHeld("Attack"));
    tc.End(3, input);
    EXPECT_TRUE(input.ButtonReleased("Attack"));
    EXPECT_FALSE(input.ButtonHeld("Attack"));
    EXPECT_FALSE(input.ButtonHeld("Jump"));
}

TEST_F(OnScreenControls, PadFingersLookAndASecondJoystickFingerLooksToo) {
    Vector2 p(900, 400);
    ASSERT_TRUE(tc.Begin(1, p, tc.RoleAt(p), input));
    tc.Move(1, p + Vector2(12, -5), input);
    tc.Move(1, p + Vector2(20, -5), input);
    // Moves within one frame add up: 12 then 8 across, -5 then 0 down.
    EXPECT_EQ(input.touchPad().delta(), Vector2(20, -5));
    input.BeginFrame();
    EXPECT_EQ(input.touchPad().delta(), Vector2());

    // Finger 1 is still down on the pad here, but adds nothing as it no longer moves.
    ASSERT_TRUE(tc.Begin(2, Stick(), TouchControls::Role::Joystick, input));
    ASSERT_TRUE(tc.Begin(4, Stick() + Vector2(5, 5), TouchControls::Role::Joystick, input));
    tc.Move(4, Stick() + Vector2(15, 5), input);
    // Measured from where finger 4 landed: 15 - 5 = 10 across, 5 - 5 = 0 down.
    EXPECT_EQ(input.touchPad().delta(), Vector2(10, 0));
    EXPECT_NEAR(input.joystick().Horizontal(), 0, 1e-4);  // the first finger still rules the stick
}

TEST_F(OnScreenControls, ResetLetsGoOfEverything) {
    tc.Begin(1, Stick() + Vector2(R(), 0), TouchControls::Role::Joystick, input);
    tc.Begin(2, ButtonCentre("Jump"), TouchControls::Role::Button, input);
    tc.Reset(input);
    EXPECT_FALSE(input.ButtonHeld("Jump"));
    EXPECT_EQ(input.joystick().value(), Vector2());
    EXPECT_FALSE(tc.Owns(1));
    EXPECT_FALSE(tc.Owns(2));
    // A touch with no role is refused.
    EXPECT_FALSE(tc.Begin(9, Vector2(560, 600), TouchControls::Role::None, input));
}
