#pragma once
// A bot's hands on the world's input model: the movement stick (read in the view's frame), look swipes
// and aiming, the attack input, taps of on-screen buttons and of scene objects (HUD buttons, slot
// widgets), a press held on a UI element, and drags of a slot widget across the screen.
//
// Every input goes through ew::Input and the event system, as a player's fingers, mouse and keys
// would; both of the game's input modes are fed at once (touch controls and keyboard/mouse), so the
// player's input manager reads the one its HUD was built for. Nothing sets game state.
//
// Frame order: BeginFrame() first (it lets go of what a tap pressed in the frame before), then the
// bot's decisions. The hands remember what they hold, so ReleaseAll() lets go of exactly that.
#include <string>

#include <engine/Math.h>

namespace ew {
class World;
class SceneObject;
class Transform;
class RectTransform;
}  // namespace ew
class InventorySlotUI;

namespace sim {

struct Body;

class Hands {
  public:
    // Stick deflection of a walk: movement runs at full speed for any deflection, and staying below the
    // joystick's running threshold keeps sprinting a separate choice (its flag, or Shift).
    static constexpr float kWalkDeflection = 0.8f;

    explicit Hands(ew::World& world) : world_(world) {}
    Hands(const Hands&) = delete;
    Hands& operator=(const Hands&) = delete;

    // Before the frame's decisions: the mouse button a tap pressed last frame goes up.
    void BeginFrame();
    // Lets go of everything held: the stick, a held press, the attack input, a drag in progress.
    void ReleaseAll();

    // ---- stick ----
    // Holds the stick at `value` (x right, y forward in the view), sprinting or not.
    void Stick(ew::Vector2 value, bool sprint);
    // Holds the stick so the player walks from `from` towards `point` on the ground, read in the frame of
    // `view` (the camera). Lets go when `point` is where it stands.
    void StickTowards(const ew::Transform& view, ew::Vector3 from, ew::Vector3 point, bool sprint);
    void StickTowards(const Body& b, ew::Vector3 point, bool sprint);
    // Lets go of the stick when these hands hold it.
    void StickRelease();
    // Centres the stick and lets go of Shift whoever set them (a scripted step handing over).
    void StickReset();
    // The stick or its axes are off centre (whoever set them).
    bool StickDeflected() const;
    // The stick value that walks along `direction` (ground plane) in the frame of `view`; zero for none.
    static ew::Vector2 ViewStick(const ew::Transform& view, ew::Vector3 direction);

    // ---- look ----
    // Swipes the look pad and moves the mouse by `pixels` (a scripted look).
    void Swipe(ew::Vector2 pixels);
    // Turns the view by degrees (yaw right, pitch down), through the look pad and the mouse at the
    // player's camera sensitivity.
    void Turn(const Body& b, float yawDegrees, float pitchDegrees);
    // Turns the view a share of the way towards `point`; true when the camera looks at it within
    // `tolerance` degrees (or as near as the pitch limits allow). Call every frame until true.
    bool AimAt(const Body& b, ew::Vector3 point, float tolerance);
    // The mouse cursor to the middle of the view, as mouse look keeps it (a press that starts over the
    // HUD is no attack).
    void CursorToCentre(const Body& b);

    // ---- attack ----
    // Holds the attack input down (the swing repeats) or lets go of it.
    void HoldAttack(const Body& b, bool hold);
    bool attackHeld() const { return attackHeld_; }
    // One press of the attack input (a pickup, a single swing), released at the next BeginFrame. With a
    // body, the cursor goes to the middle of the view first.
    void TapAttack(const Body& b);
    void TapAttack();
    // One frame of a fight: turns towards `point` and holds the attack input while the view is on it
    // (within `tolerance` degrees), else lets go. Call every frame; true while on target.
    bool SwingAt(const Body& b, ew::Vector3 point, float tolerance = 6);

    // ---- buttons and widgets ----
    // A tap on a named on-screen button ("Jump", "CameraSwitch", …).
    void TapButton(const char* name);
    // A hop: the jump button and Space.
    void Jump();
    // A click on a scene object through the event system (a HUD button, a slot widget: a tap on a slot
    // uses or equips its item); the cursor goes back to the middle of the view. True when it took it.
    bool Click(ew::SceneObject* object);
    bool TapSlot(InventorySlotUI* widget);
    // A click on the scene object named `name` when it is there and shown; false otherwise.
    bool ClickNamed(const std::string& name);

    // ---- a held press (a hold button) ----
    // Presses and holds at a screen point until ReleaseHold.
    void PressHold(ew::Vector2 at);
    void ReleaseHold();
    bool holding() const { return holding_; }
    // The part of `panel` that takes a press (its first pointer-down handler with a rect), else the
    // panel's own rect; nullptr when there is neither.
    static ew::RectTransform* PressableRect(ew::SceneObject* panel);

    // ---- drags ----
    // Starts a drag from `from` to `to` (screen pixels): pressed now; DragFrame moves it out past the
    // drag threshold, then over `to`, then lets go there.
    void BeginDrag(ew::Vector2 from, ew::Vector2 to);
    // Starts a drag of a slot widget from its centre to `to`; false when the widget has no rect.
    bool BeginSlotDrag(InventorySlotUI* widget, ew::Vector2 to);
    // Starts a drag of a slot widget onto where `point` shows on the screen (aim at it first); false
    // when the widget has no rect, or the point is behind the camera or over the slot row.
    bool BeginSlotDragOnto(const Body& b, InventorySlotUI* widget, ew::Vector3 point);
    // The next step of the drag, once a frame; true in the frame it lets go (the drop happened).
    bool DragFrame();
    bool dragging() const { return dragStage_ > 0; }
    void CancelDrag();

    // ---- the screen ----
    // Where `point` shows on the screen in pixels; false when it is behind the camera.
    static bool ScreenPoint(const Body& b, ew::Vector3 point, ew::Vector2* out);
    // The screen point lies over the slot row (a drop there stays in the row).
    static bool OverSlotRow(const Body& b, ew::Vector2 at);

  private:
    ew::World& world_;
    bool stickHeld_ = false;
    bool attackHeld_ = false;
    bool tapRelease_ = false;  // the mouse button a tap pressed goes up at the next BeginFrame
    bool holding_ = false;
    ew::Vector2 holdAt_;
    int dragStage_ = 0;  // 0 none, 1 pressed, 2 out of the row, 3 over the target
    ew::Vector2 dragFrom_, dragTo_;
};

}  // namespace sim
