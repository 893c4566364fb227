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

namespace {

// A slot widget's stand-in: counts its taps and remembers the pointer that made them.
class TapProbe : public Component, public IPointerClickHandler {
  public:
    int taps = 0;
    int pointer = 0;
    void OnPointerClick(const PointerEventData& e) override {
        ++taps;
        pointer = e.pointerId;
    }
};

// Reads the mouse as the game does during a drag: in its own frame, from the Input model.
class HeldProbe : public Component {
  public:
    std::vector<bool> held;
    std::vector<Vector2> at;
    void Update() override {
        held.push_back(Input::Current().GetMouseButton(MouseButton::Left));
        at.push_back(Input::Current().mousePosition());
    }
};

// Records the pointer positions of the drag events.
class DragTrace : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
  public:
    std::vector<std::pair<std::string, Vector2>> events;
    int pointer = 0;
    void OnBeginDrag(const PointerEventData& e) override {
        events.push_back({"begin", e.position});
        pointer = e.pointerId;
    }
    void OnDrag(const PointerEventData& e) override { events.push_back({"drag", e.position}); }
    void OnEndDrag(const PointerEventData& e) override { events.push_back({"end", e.position}); }
};

struct SlotKeys : Router {
    std::vector<TapProbe*> slots;  // in child order
    SceneObject* row = nullptr;
    // A slot row at the bottom centre with three widgets whose children are not in screen order.
    void BuildRow() {
        auto* canvasObj = world.Find("HUD");
        row = CreateUIObject(world, InputRouter::kSlotRowName, canvasObj);
        row->GetComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0, 0}, {190, 10}, {900, 110});
        row->GetComponent<RectTransform>()->pivot = {0, 0};
        for (float x : {250.0f, 50.0f, 450.0f}) {
            auto* w = Element(row, "Slot", {x, 55}, {90, 90});
            slots.push_back(w->AddComponent<TapProbe>());
        }
    }
};

}  // namespace

TEST_F(SlotKeys, NumberKeysTapTheSlotsFromTheLeftWhileTheMouseLooksOn) {
    Load("GameScene");
    World::Scope s(world);
    BuildRow();
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    ASSERT_TRUE(r.UpdateCapture());
    // Keys 1, 2, 3 are the leftmost, middle and rightmost widget, whatever their child order.
    r.KeyEvent(Key::Alpha1, true);
    r.KeyEvent(Key::Alpha1, false);
    EXPECT_EQ(slots[1]->taps, 1);
    r.KeyEvent(Key::Alpha3, true);
    r.KeyEvent(Key::Alpha3, true, true);  // a held key does not tap again
    r.KeyEvent(Key::Alpha3, false);
    EXPECT_EQ(slots[2]->taps, 1);
    EXPECT_EQ(slots[0]->taps, 0);
    EXPECT_EQ(slots[2]->pointer, InputRouter::kKeyPointer);
    // The game sees the key as well; the mouse stays the crosshair and keeps the capture.
    EXPECT_TRUE(input().GetKeyUp(Key::Alpha3));
    EXPECT_EQ(input().mousePosition(), Vector2(640, 360));
    EXPECT_FALSE(events().IsPointerOverUI());
    EXPECT_TRUE(r.UpdateCapture());
    // No fourth widget; a hidden widget is not counted.
    r.KeyEvent(Key::Alpha4, true);
    EXPECT_FALSE(r.TapSlot(3));
    slots[1]->gameObject()->SetActive(false);
    EXPECT_TRUE(r.TapSlot(0));
    EXPECT_EQ(slots[0]->taps, 1);
}

TEST_F(SlotKeys, NumberKeysTypeIntoAFocusedFieldAndTapNothing) {
    Load("GameScene");
    World::Scope s(world);
    BuildRow();
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    events().SetSelected(field.get());
    ASSERT_NE(events().focusedInputField(), nullptr);
    r.KeyEvent(Key::Alpha1, true);
    r.TextEvent("1");
    r.KeyEvent(Key::Alpha1, false);
    EXPECT_EQ(slots[1]->taps, 0);
    EXPECT_EQ(field->GetComponent<InputField>()->text(), "1");
    // Without a slot row (the menu), the keys do nothing but reach the game.
    row->SetActive(false);
    events().SetSelected(nullptr);
    r.KeyEvent(Key::Alpha2, true);
    EXPECT_TRUE(input().GetKey(Key::Alpha2));
    EXPECT_FALSE(r.TapSlot(0));
}

TEST_F(Router, AMouseDragOutOfTheInterfaceReportsWhereThePointerIsAndHoldsTheButtonForTheGame) {
    Load("GameScene");
    World::Scope s(world);
    auto* trace = dragger->AddComponent<DragTrace>();
    auto* probe = world.CreateObject("Probe")->AddComponent<HeldProbe>();
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    ASSERT_TRUE(r.UpdateCapture());
    r.KeyEvent(Key::Escape, true);  // the mouse is let go to reach the HUD
    r.KeyEvent(Key::Escape, false);
    ASSERT_FALSE(r.UpdateCapture());
    r.MouseMotion({330, 50}, {});
    r.MouseButtonEvent(MouseButton::Left, true, {330, 50});
    Frame();
    // Out onto the world, frame by frame, as a hand moves.
    const Vector2 path[] = {{360, 120}, {450, 250}, {640, 380}};
    for (Vector2 p : path) {
        r.MouseMotion(p, {});
        EXPECT_FALSE(r.UpdateCapture());
        Frame();
    }
    r.MouseButtonEvent(MouseButton::Left, false, {640, 380});
    Frame();
    ASSERT_GE(trace->events.size(), 4u);
    EXPECT_EQ(trace->pointer, PointerEventData::kMouse);
    EXPECT_EQ(trace->events.front().first, "begin");
    EXPECT_EQ(trace->events.front().second, Vector2(360, 120));
    EXPECT_EQ(trace->events[1], std::make_pair(std::string("drag"), Vector2(360, 120)));
    EXPECT_EQ(trace->events[trace->events.size() - 2],
              std::make_pair(std::string("drag"), Vector2(640, 380)));
    EXPECT_EQ(trace->events.back(), std::make_pair(std::string("end"), Vector2(640, 380)));
    // In every frame of the drag the game saw the button held and the pointer where it was.
    ASSERT_GE(probe->held.size(), 5u);
    size_t last = probe->held.size() - 1;
    for (size_t i = probe->held.size() - 5; i < last; ++i) EXPECT_TRUE(probe->held[i]) << i;
    EXPECT_EQ(probe->at[last - 1], Vector2(640, 380));
    EXPECT_FALSE(probe->held[last]);
}

TEST_F(Router, APressOnTheInterfaceKeepsTheMouseFreeUntilItIsReleased) {
    Load("GameScene");
    World::Scope s(world);
    InputRouter r(world, false);
    r.SetScreen(1280, 720);
    panel->SetActive(true);  // a panel over the middle frees the mouse
    ASSERT_FALSE(r.UpdateCapture());
    r.MouseMotion({330, 50}, {});
    r.MouseButtonEvent(MouseButton::Left, true, {330, 50});
    panel->SetActive(false);  // it closes while the press goes on
    r.MouseMotion({500, 300}, {});
    EXPECT_FALSE(r.UpdateCapture());
    EXPECT_EQ(input().mousePosition(), Vector2(500, 300));
    r.MouseButtonEvent(MouseButton::Left, false, {500, 300});
    EXPECT_TRUE(r.UpdateCapture());
}

TEST_F(Router, ATouchDragReportsItsFingerAndPositions) {
    Load("GameScene");
    World::Scope s(world);
    auto* trace = dragger->AddComponent<DragTrace>();
    InputRouter r(world, true);
    r.SetScreen(1280, 720);
    r.FingerDown(42, {330, 50});
    r.FingerMotion(42, {400, 200});
    r.FingerMotion(42, {700, 420});
    // The dragging finger is a touch of the model with the same id as the drag's pointer.
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().GetTouch(0).fingerId, trace->pointer);
    EXPECT_EQ(input().GetTouch(0).position, Vector2(700, 420));
    r.FingerUp(42, {700, 420});
    EXPECT_EQ(input().GetTouch(0).phase, TouchPhase::Ended);
    ASSERT_GE(trace->events.size(), 3u);
    EXPECT_EQ(trace->events.front(), std::make_pair(std::string("begin"), Vector2(400, 200)));
    EXPECT_EQ(trace->events.back(), std::make_pair(std::string("end"), Vector2(700, 420)));
}
