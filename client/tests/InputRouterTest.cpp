// Device input into the engine: pointer events for the interface, the input model for the game, the
// mouse capture for looking around, and touches split between the interface and the touch controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/InputRouter.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "engine/UI.h"
#include "engine/World.h"

using namespace ew;
using namespace ew::client;

namespace {

// Records the drag events an interface element receives.
class DragProbe : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    std::vector<std::string> events;
    void OnBeginDrag(const PointerEventData&) override { events.push_back("begin"); }
    void OnDrag(const PointerEventData&) override { events.push_back("drag"); }
    void OnEndDrag(const PointerEventData&) override { events.push_back("end"); }
};

struct Router : ::testing::Test {
    World world;
    int clicks = 0;
    Ref<SceneObject> panel, field, dragger;

    SceneObject* Element(SceneObject* parent, const char* name, Vector2 pos, Vector2 size) {
        auto* o = CreateUIObject(world, name, parent);
        o->GetComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, pos, size);
        o->AddComponent<Image>();
        return o;
    }
    // Both scenes have the same interface: a button at the lower left, a text field, a drag handle and
    // a hidden full-screen panel. The world scene also has the main camera.
    void BuildUi() {
        auto* canvasObj = world.CreateObject("HUD");
        canvasObj->AddComponent<Canvas>();
        auto* btn = Element(canvasObj, "Button", {20, 20}, {100, 40});
        btn->AddComponent<Button>()->onClick.Add([this] { ++clicks; });
        auto* f = Element(canvasObj, "Field", {20, 100}, {200, 40});
        f->AddComponent<InputField>();
        field = f;
        auto* d = Element(canvasObj, "Handle", {300, 20}, {60, 60});
        d->AddComponent<DragProbe>();
        dragger = d;
        auto* p = Element(canvasObj, "Panel", {100, 100}, {1080, 520});
        p->SetActive(false);
        panel = p;
    }
    void SetUp() override {
        world.RegisterScene("MainMenu", [this](World&) { BuildUi(); });
        world.RegisterScene("GameScene", [this](World& w) {
            BuildUi();
            auto* cam = w.CreateObject("Camera");
            cam->tag = "MainCamera";
            cam->AddComponent<Camera>();
        });
        Screen::Of(world).SetSize(1280, 720);
    }
    void Load(const char* scene) {
        World::Scope s(world);
        world.LoadScene(scene);
        world.Advance(1.0 / 30);
        world.Advance(1.0 / 30);
    }
    void Frame() {
        World::Scope s(world);
        world.Advance(1.0 / 30);
    }
    Input& input() { return world.Service<Input>(); }
    EventSystem& events() { return EventSystem::Of(world); }
};

}  // namespace

TEST_F(Router, MouseClicksReachTheInterfaceAndTheGame) {
    Load("MainMenu");
    World::Scope s(world);
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    EXPECT_FALSE(r.UpdateCapture());  // the menu keeps the mouse free
    r.MouseMotion({50, 30}, {0, 0});
    r.MouseButtonEvent(MouseButton::Left, true, {50, 30});
    EXPECT_TRUE(input().GetMouseButton(MouseButton::Left));
    EXPECT_EQ(input().mousePosition(), Vector2(50, 30));
    r.MouseButtonEvent(MouseButton::Left, false, {50, 30});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(input().GetMouseButton(MouseButton::Left));
    // A press that slides off the button does not click it.
    r.MouseButtonEvent(MouseButton::Left, true, {50, 30});
    r.MouseMotion({600, 400}, {550, 370});
    r.MouseButtonEvent(MouseButton::Left, false, {600, 400});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Router, MouseDragsBeginMoveAndEnd) {
    Load("MainMenu");
    World::Scope s(world);
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    r.UpdateCapture();
    r.MouseMotion({320, 40}, {});
    r.MouseButtonEvent(MouseButton::Left, true, {320, 40});
    for (int i = 1; i <= 4; ++i) r.MouseMotion({320.0f + 10 * i, 40}, {10, 0});
    r.MouseButtonEvent(MouseButton::Left, false, {360, 40});
    auto& ev = dragger->GetComponent<DragProbe>()->events;
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front(), "begin");
    EXPECT_EQ(ev[1], "drag");
    EXPECT_EQ(ev.back(), "end");
}

TEST_F(Router, TypingGoesToTheFocusedField) {
    Load("MainMenu");
    World::Scope s(world);
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    r.UpdateCapture();
    r.MouseMotion({60, 120}, {});
    r.MouseButtonEvent(MouseButton::Left, true, {60, 120});
    r.MouseButtonEvent(MouseButton::Left, false, {60, 120});
    r.TextEvent("Лес ");
    r.TextEvent("ok");
    r.KeyEvent(Key::Backspace, true);
    r.KeyEvent(Key::Backspace, false);
    r.KeyEvent(Key::Backspace, true, true);  // a held key repeats in the field
    EXPECT_EQ(field->GetComponent<InputField>()->text(), "Лес ");
    EXPECT_EQ(input().inputString(), "Лес ok");
}

TEST_F(Router, TheWorldCapturesTheMouseForLooking) {
    Load("GameScene");
    World::Scope s(world);
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    bool changed = false;
    EXPECT_TRUE(r.UpdateCapture(&changed));
    EXPECT_TRUE(changed);
    r.MouseMotion({900, 100}, {15, -4});
    r.MouseMotion({910, 100}, {5, 0});
    EXPECT_EQ(input().mouseDelta(), Vector2(20, -4));
    EXPECT_EQ(input().mousePosition(), Vector2(640, 360));  // the pointer is the crosshair
    Frame();
    EXPECT_NEAR(input().GetAxis("Mouse X"), 0, 1e-6);  // per frame: gone after the frame
    r.MouseMotion({910, 100}, {30, 10});
    EXPECT_NEAR(input().GetAxis("Mouse X"), 3, 1e-4);
    EXPECT_NEAR(input().GetAxis("Mouse Y"), 1, 1e-4);
    // A click while captured is the game's (the attack), at the crosshair, not the lower-left button.
    r.MouseButtonEvent(MouseButton::Left, true, {50, 30});
    EXPECT_TRUE(input().GetMouseButton(MouseButton::Left));
    r.MouseButtonEvent(MouseButton::Left, false, {50, 30});
    EXPECT_EQ(clicks, 0);
}

TEST_F(Router, PanelsAndEscapeFreeTheMouseAndAWorldClickTakesItBack) {
    Load("GameScene");
    World::Scope s(world);
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    ASSERT_TRUE(r.UpdateCapture());

    panel->SetActive(true);  // a menu opens over the middle
    EXPECT_TRUE(r.PanelOverCentre());
    EXPECT_FALSE(r.UpdateCapture());
    panel->SetActive(false);
    EXPECT_TRUE(r.UpdateCapture());

    r.KeyEvent(Key::Escape, true);
    r.KeyEvent(Key::Escape, false);
    EXPECT_FALSE(r.UpdateCapture());
    EXPECT_TRUE(r.releasedByPlayer());
    // Free: the HUD's button can be used, and that does not take the mouse.
    r.MouseMotion({50, 30}, {});
    r.MouseButtonEvent(MouseButton::Left, true, {50, 30});
    r.MouseButtonEvent(MouseButton::Left, false, {50, 30});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(r.UpdateCapture());
    // A click on the world takes it, without being an attack.
    r.MouseMotion({700, 500}, {});
    r.MouseButtonEvent(MouseButton::Left, true, {700, 500});
    EXPECT_FALSE(input().GetMouseButton(MouseButton::Left));
    r.MouseButtonEvent(MouseButton::Left, false, {700, 500});
    EXPECT_TRUE(r.UpdateCapture());
}

TEST_F(Router, LosingFocusReleasesEverything) {
    Load("GameScene");
    World::Scope s(world);
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    r.UpdateCapture();
    r.KeyEvent(Key::W, true);
    r.KeyEvent(Key::LeftShift, true);
    EXPECT_TRUE(input().GetKey(Key::W));
    r.FocusChanged(false);
    EXPECT_FALSE(input().GetKey(Key::W));
    EXPECT_FALSE(input().GetKey(Key::LeftShift));
    EXPECT_FALSE(r.UpdateCapture());
    r.FocusChanged(true);
    EXPECT_TRUE(r.UpdateCapture());
}

TEST_F(Router, FingersSplitBetweenInterfaceAndTouchControls) {
    Load("GameScene");
    World::Scope s(world);
    InputRouter r(world, true);
    r.SetScreen(1280, 720);
    EXPECT_TRUE(input().touchMode());
    EXPECT_FALSE(r.UpdateCapture());  // fingers never capture

    // On the interface's button (inside the joystick zone): the interface wins.
    r.FingerDown(1001, {50, 30});
    r.FingerUp(1001, {50, 30});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(input().joystick().value(), Vector2());

    // Elsewhere in the lower left: the joystick; on the right: the look pad; a named button.
    const TouchLayout& l = r.touchControls().layout();
    r.FingerDown(7, l.joystickCentre + Vector2(0, 200));  // above the stick, still its zone
    EXPECT_NEAR(input().joystick().Vertical(), 1, 1e-4);
    EXPECT_TRUE(input().joystick().IsRunning());
    r.FingerDown(8, {900, 450});
    r.FingerMotion(8, {930, 440});
    EXPECT_EQ(input().touchPad().delta(), Vector2(30, -10));
    Vector2 jump;
    for (auto& b : l.buttons)
        if (b.name == "Jump") jump = b.centre;
    r.FingerDown(9, jump);
    EXPECT_TRUE(input().ButtonHeld("Jump"));
    // Every finger is also a touch of the model, with small ids.
    ASSERT_EQ(input().touchCount(), 3);
    for (const auto& t : input().touches()) EXPECT_LT(t.fingerId, 4);
    r.FingerUp(7, {});
    r.FingerUp(9, jump);
    EXPECT_EQ(input().joystick().value(), Vector2());
    EXPECT_FALSE(input().ButtonHeld("Jump"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Router, TheMouseIsAFingerInTouchMode) {
    Load("GameScene");
    World::Scope s(world);
    InputRouter r(world, true);
    r.SetScreen(1280, 720);
    r.MouseButtonEvent(MouseButton::Left, true, {50, 30});
    EXPECT_EQ(input().touchCount(), 1);
    EXPECT_FALSE(input().GetMouseButton(MouseButton::Left));
    r.MouseButtonEvent(MouseButton::Left, false, {50, 30});
    EXPECT_EQ(clicks, 1);
    const TouchLayout& l = r.touchControls().layout();
    r.MouseButtonEvent(MouseButton::Left, true, l.joystickCentre);
    r.MouseMotion(l.joystickCentre + Vector2(-l.joystickRadius, 0), {});
    EXPECT_NEAR(input().joystick().Horizontal(), -1, 1e-4);
    r.MouseButtonEvent(MouseButton::Left, false, {});
    EXPECT_EQ(input().joystick().value(), Vector2());
}

TEST_F(Router, TouchButtonsTakeThePlaceOfTheInterfacesOwnButtonFaces) {
    Load("GameScene");
    World::Scope s(world);
    // The interface shows an attack button at the upper left (a picture, no Button component).
    auto* canvasObj = world.Find("HUD");
    auto* face = CreateUIObject(world, "AttackButton", canvasObj);
    face->GetComponent<RectTransform>()->Set({0, 1}, {0, 1}, {0, 1}, {10, -10}, {100, 100});
    face->AddComponent<Image>();
    InputRouter r(world, true);
    r.SetScreen(1280, 720);
    r.FrameStart();
    const TouchButtonLayout* b = r.touchControls().layout().ButtonAt({60, 660});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "Attack");
    EXPECT_TRUE(b->adopted);
    r.FingerDown(5, {60, 660});
    EXPECT_TRUE(input().ButtonHeld("Attack"));
    r.FingerUp(5, {60, 660});
    // Gone from the interface: the control's own place again.
    face->SetActive(false);
    r.FrameStart();
    EXPECT_EQ(r.touchControls().layout().ButtonAt({60, 660}), nullptr);
    const TouchLayout fresh = LayoutTouchControls(1280, 720);
    EXPECT_EQ(r.touchControls().layout().ButtonAt(fresh.buttons[0].centre)->name, "Attack");
}
