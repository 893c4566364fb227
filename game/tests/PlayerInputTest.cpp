// The input manager's snapshot in touch mode and in keyboard mode (the way bots drive a player), and
// which input manager is the world's instance.
#include <gtest/gtest.h>

#include <engine/Input.h>
#include <engine/Prefs.h>
#include <engine/UI.h>
#include <engine/UIEvents.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>

#include "Managers/InputManager.h"

namespace {

struct PlayerInputTest : ::testing::Test {
    ew::World world;
    ew::Input& in = world.Service<ew::Input>();
    InputManager* im = nullptr;

    PlayerInputTest() {
        ew::Logger::SetConsole(false);
        ew::World::Scope scope(world);
        im = world.CreateObject("HUD")->AddComponent<InputManager>();
        world.Advance(0.02);
    }
    void Frame() { world.Advance(0.02); }
};

TEST_F(PlayerInputTest, KeyboardModeReadsKeysMouseAxesAndTheCameraButton) {
    in.SetAxis("Horizontal", -0.5f);
    in.SetAxis("Vertical", 0.25f);
    in.PressKey(ew::Key::LeftShift);
    in.TapKey(ew::Key::Space);
    in.SetMouseButton(ew::MouseButton::Left, true);
    in.AddMouseDelta({30, -20});
    in.AddScroll(1);
    in.TapButton("CameraSwitch");
    Frame();
    EXPECT_EQ(im->_MoveControl, ew::Vector2(-0.5f, 0.25f));
    EXPECT_TRUE(im->_Sprint);
    EXPECT_TRUE(im->_Jump);
    EXPECT_TRUE(im->_LeftMouse);
    EXPECT_FLOAT_EQ(im->_ViewControl.x, 3);
    EXPECT_FLOAT_EQ(im->_ViewControl.y, -2);
    EXPECT_FLOAT_EQ(im->_Rotate, 0.1f);
    EXPECT_TRUE(im->_CameraSwitch);
    Frame();  // edges last one frame; held state stays
    EXPECT_FALSE(im->_Jump);
    EXPECT_FALSE(im->_CameraSwitch);
    EXPECT_EQ(im->_ViewControl, ew::Vector2::zero());
    EXPECT_TRUE(im->_Sprint);
    EXPECT_TRUE(im->_LeftMouse);
}

// A press on the HUD (a slot, a button) is the interface's: held, it is no attack until it is released;
// a press on the world is.
TEST_F(PlayerInputTest, ALeftPressThatBeganOverTheInterfaceIsNoAttack) {
    {
        ew::World::Scope scope(world);
        auto* canvas = world.CreateObject("Canvas");
        canvas->AddComponent<ew::Canvas>();
        auto* slot = ew::CreateUIObject(world, "Slot", canvas);
        slot->GetComponent<ew::RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 200});
        slot->AddComponent<ew::Image>();
    }
    auto& events = ew::EventSystem::Of(world);
    const struct {
        ew::Vector2 at;
        bool attack;
    } cases[] = {{{50, 50}, false}, {{600, 400}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attack ? "over the world" : "over the slot");
        events.PointerMove(c.at);
        in.SetMouseButton(ew::MouseButton::Left, true);
        Frame();
        EXPECT_EQ(im->_LeftMouse, c.attack);
        events.PointerMove({600, 400});  // dragged off the slot: still the interface's press
        Frame();
        EXPECT_EQ(im->_LeftMouse, c.attack);
        in.SetMouseButton(ew::MouseButton::Left, false);
        Frame();
        EXPECT_FALSE(im->_LeftMouse);
    }
}

TEST_F(PlayerInputTest, TouchModeReadsTheJoystickTouchPadAndNamedButtons) {
    im->_Touch = true;
    im->Rotate(-1);  // the rotate buttons' value is kept as they set it
    in.SetJoystick({0.3f, 0.4f}, true);
    in.AddLookDelta({100, 50});
    in.TapButton("Attack");
    in.TapButton("Jump");
    in.TapButton("CameraSwitch");
    in.TapKey(ew::Key::Space);  // keys do not count in touch mode
    Frame();
    EXPECT_FLOAT_EQ(im->_MoveControl.x, 0.3f);
    EXPECT_FLOAT_EQ(im->_MoveControl.y, 0.4f);
    EXPECT_TRUE(im->_Sprint);
    EXPECT_FLOAT_EQ(im->_ViewControl.x, 100 * 5 * 0.01f);
    EXPECT_FLOAT_EQ(im->_ViewControl.y, 50 * 5 * 0.01f);
    EXPECT_TRUE(im->_LeftMouse);
    EXPECT_TRUE(im->_Jump);
    EXPECT_TRUE(im->_CameraSwitch);
    EXPECT_EQ(im->_Rotate, -1);
    Frame();
    EXPECT_FALSE(im->_LeftMouse);
    EXPECT_FALSE(im->_Jump);
}

TEST_F(PlayerInputTest, TheDevicesTouchControlsSwitchTouchModeOn) {
    // The HUD template says keyboard; a device running the on-screen controls still drives the player.
    ASSERT_FALSE(im->_Touch);
    in.SetTouchMode(true);
    in.SetJoystick({0, 1}, false);
    in.SetAxis("Vertical", -1);  // the keyboard axis is not read in touch mode
    Frame();
    EXPECT_FLOAT_EQ(im->_MoveControl.y, 1);
    in.SetTouchMode(false);
    Frame();
    EXPECT_FLOAT_EQ(im->_MoveControl.y, -1);
}

TEST_F(PlayerInputTest, TheFirstInputManagerIsTheInstanceUntilItIsGone) {
    ew::World::Scope scope(world);
    EXPECT_EQ(InputManager::Instance(), im);
    world.CreateObject("HUD2")->AddComponent<InputManager>();
    EXPECT_EQ(InputManager::Instance(), im);
    world.Destroy(im->gameObject());
    Frame();
    EXPECT_EQ(InputManager::Instance(), nullptr);
    auto* third = world.CreateObject("HUD3")->AddComponent<InputManager>();
    EXPECT_EQ(InputManager::Instance(), third);
}

TEST(PlayerInputSettings, TheHudsInputManagerTakesTheStoredSensitivity) {
    ew::Logger::SetConsole(false);
    for (bool stored : {false, true}) {
        ew::World world;
        ew::World::Scope scope(world);
        if (stored) world.Service<ew::PrefsService>().prefs().SetInt("_CameraSensity", 8);
        auto* im = world.CreateObject("HUD")->AddComponent<InputManager>();
        EXPECT_EQ(im->_CameraSensity, stored ? 8.0f : 5.0f);
    }
}

}  // namespace
