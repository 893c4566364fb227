#include "Hands.h"

#include <cmath>

#include <engine/Camera.h>
#include <engine/Input.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "Body.h"
#include "Managers/InputManager.h"
#include "Player/CameraController.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"

namespace sim {

namespace {

// Most a swipe turns the view in one frame, degrees.
constexpr float kMaxTurnPerFrame = 25;
// Share of the remaining turn fed per frame: the camera may apply a swipe one frame late, and a share
// below one settles without swinging past the target either way.
constexpr float kTurnGain = 0.6f;
// The finger that drags slot widgets and the one that holds a press (kept clear of the look pad's and
// buttons' fingers of a phone).
constexpr int kDragFinger = 7;
constexpr int kHoldFinger = 8;

}  // namespace

void Hands::BeginFrame() {
    if (tapRelease_) {
        world_.Service<ew::Input>().SetMouseButton(ew::MouseButton::Left, false);
        tapRelease_ = false;
    }
}

void Hands::ReleaseAll() {
    StickRelease();
    ReleaseHold();
    auto& input = world_.Service<ew::Input>();
    if (attackHeld_ || tapRelease_) input.SetMouseButton(ew::MouseButton::Left, false);
    attackHeld_ = tapRelease_ = false;
    CancelDrag();
}

// ---- stick -------------------------------------------------------------------------------------

ew::Vector2 Hands::ViewStick(const ew::Transform& view, ew::Vector3 direction) {
    direction.y = 0;
    if (direction.magnitude() < 1e-3f) return ew::Vector2(0, 0);
    ew::Vector3 fwd = view.forward(), right = view.right();
    fwd.y = 0;
    right.y = 0;
    if (fwd.magnitude() < 1e-4f) fwd = ew::Vector3(0, 0, 1);
    if (right.magnitude() < 1e-4f) right = ew::Vector3(1, 0, 0);
    fwd = fwd.normalized();
    right = right.normalized();
    ew::Vector3 dir = direction.normalized();
    return ew::Vector2(ew::Vector3::Dot(dir, right), ew::Vector3::Dot(dir, fwd)).normalized() *
           kWalkDeflection;
}

void Hands::Stick(ew::Vector2 value, bool sprint) {
    auto& input = world_.Service<ew::Input>();
    input.SetJoystick(value, sprint);
    input.SetAxis("Horizontal", value.x);
    input.SetAxis("Vertical", value.y);
    input.SetKey(ew::Key::LeftShift, sprint);
    stickHeld_ = true;
}

void Hands::StickTowards(const ew::Transform& view, ew::Vector3 from, ew::Vector3 point, bool sprint) {
    ew::Vector2 stick = ViewStick(view, point - from);
    if (stick.magnitude() == 0) {
        StickRelease();
        return;
    }
    Stick(stick, sprint);
}

void Hands::StickTowards(const Body& b, ew::Vector3 point, bool sprint) {
    StickTowards(b.camera->transform(), b.position, point, sprint);
}

void Hands::StickRelease() {
    if (stickHeld_) StickReset();
}

void Hands::StickReset() {
    auto& input = world_.Service<ew::Input>();
    input.SetJoystick(ew::Vector2(0, 0), false);
    input.SetAxis("Horizontal", 0);
    input.SetAxis("Vertical", 0);
    input.ReleaseKey(ew::Key::LeftShift);
    stickHeld_ = false;
}

bool Hands::StickDeflected() const {
    auto& input = world_.Service<ew::Input>();
    return input.joystick().value().magnitude() > 0 || input.GetAxis("Horizontal") != 0 ||
           input.GetAxis("Vertical") != 0;
}

// ---- look --------------------------------------------------------------------------------------

void Hands::Swipe(ew::Vector2 pixels) {
    auto& input = world_.Service<ew::Input>();
    input.AddLookDelta(pixels);
    input.AddMouseDelta(pixels);
}

void Hands::Turn(const Body& b, float yawDegrees, float pitchDegrees) {
    // The camera turns by the look input × its sensitivity: mouse motion counts a tenth of a degree per
    // pixel and sensitivity unit, the touch pad a hundredth of a pixel per sensitivity unit, squared.
    // Pitch goes down as the look moves up.
    float sens = b.input->_CameraSensity > 0 ? b.input->_CameraSensity : 1;
    float mouse = 0.1f * sens, pad = 0.01f * sens * sens;
    auto& input = world_.Service<ew::Input>();
    input.AddMouseDelta(ew::Vector2(yawDegrees / mouse, -pitchDegrees / mouse));
    input.AddLookDelta(ew::Vector2(yawDegrees / pad, -pitchDegrees / pad));
}

bool Hands::AimAt(const Body& b, ew::Vector3 point, float tolerance) {
    ew::Vector3 eye = b.camera->transform().position();
    ew::Vector3 to = point - eye;
    float flat = std::sqrt(to.x * to.x + to.z * to.z);
    if (to.magnitude() < 1e-3f) return true;
    float wantYaw = std::atan2(to.x, to.z) * ew::Mathf::Rad2Deg;
    float wantPitch = -std::atan2(to.y, flat) * ew::Mathf::Rad2Deg;  // pitch +90 looks straight down
    wantPitch = ew::Mathf::Clamp(wantPitch, b.rig->verticalClamp.x, b.rig->verticalClamp.y);
    float dYaw = ew::Mathf::DeltaAngle(b.rig->yaw, wantYaw);
    float dPitch = wantPitch - b.rig->pitch;
    dYaw = ew::Mathf::Clamp(dYaw * kTurnGain, -kMaxTurnPerFrame, kMaxTurnPerFrame);
    dPitch = ew::Mathf::Clamp(dPitch * kTurnGain, -kMaxTurnPerFrame, kMaxTurnPerFrame);
    if (std::fabs(dYaw) > 0.01f || std::fabs(dPitch) > 0.01f) Turn(b, dYaw, dPitch);
    // What the camera looks at now.
    float off = ew::Vector3::Angle(b.camera->transform().forward(), to);
    float clampedOff =
        std::fabs(ew::Mathf::DeltaAngle(b.rig->yaw, wantYaw)) + std::fabs(wantPitch - b.rig->pitch);
    return off <= tolerance || clampedOff <= tolerance * 0.5f;
}

void Hands::CursorToCentre(const Body& b) {
    ew::Vector2 centre(b.camera->pixelWidth() * 0.5f, b.camera->pixelHeight() * 0.5f);
    world_.Service<ew::Input>().SetMousePosition(centre);
    ew::EventSystem::Of(world_).PointerMove(centre);
}

// ---- attack ------------------------------------------------------------------------------------

void Hands::HoldAttack(const Body& b, bool hold) {
    auto& input = world_.Service<ew::Input>();
    if (hold) {
        if (!attackHeld_) CursorToCentre(b);
        input.SetMouseButton(ew::MouseButton::Left, true);
        // The on-screen button counts only in the frame it is pressed: a held finger swings again only
        // when it presses again, so the touch build is tapped every frame.
        input.TapButton("Attack");
        attackHeld_ = true;
    } else if (attackHeld_) {
        input.SetMouseButton(ew::MouseButton::Left, false);
        attackHeld_ = false;
    }
}

void Hands::TapAttack(const Body& b) {
    CursorToCentre(b);
    TapAttack();
}

void Hands::TapAttack() {
    auto& input = world_.Service<ew::Input>();
    input.TapButton("Attack");
    input.SetMouseButton(ew::MouseButton::Left, true);
    tapRelease_ = true;
}

bool Hands::SwingAt(const Body& b, ew::Vector3 point, float tolerance) {
    bool on = AimAt(b, point, tolerance);
    HoldAttack(b, on);
    return on;
}

// ---- buttons and widgets -----------------------------------------------------------------------

void Hands::TapButton(const char* name) {
    world_.Service<ew::Input>().TapButton(name);
}

void Hands::Jump() {
    TapButton("Jump");
    world_.Service<ew::Input>().TapKey(ew::Key::Space);
}

bool Hands::Click(ew::SceneObject* object) {
    auto& es = ew::EventSystem::Of(world_);
    bool clicked = es.ClickObject(object);
    // The click leaves the mouse pointer over the HUD, and a press that starts over the HUD is no
    // attack: the cursor goes back to the middle of the view, as mouse look keeps it.
    if (ew::Camera* cam = ew::Camera::main(world_)) {
        ew::Vector2 centre(cam->pixelWidth() * 0.5f, cam->pixelHeight() * 0.5f);
        es.PointerMove(centre);
        world_.Service<ew::Input>().SetMousePosition(centre);
    }
    return clicked;
}

bool Hands::TapSlot(InventorySlotUI* widget) {
    return widget && Click(widget->gameObject());
}

bool Hands::ClickNamed(const std::string& name) {
    ew::SceneObject* o = world_.Find(name);
    if (!o || !o->activeInHierarchy()) return false;
    Click(o);
    return true;
}

// ---- a held press ------------------------------------------------------------------------------

void Hands::PressHold(ew::Vector2 at) {
    ReleaseHold();
    holdAt_ = at;
    world_.Service<ew::Input>().TouchBegin(kHoldFinger, holdAt_);
    ew::EventSystem::Of(world_).PointerDown(holdAt_, kHoldFinger);
    holding_ = true;
}

void Hands::ReleaseHold() {
    if (!holding_) return;
    ew::EventSystem::Of(world_).PointerUp(holdAt_, kHoldFinger);
    world_.Service<ew::Input>().TouchEnd(kHoldFinger, holdAt_);
    holding_ = false;
}

ew::RectTransform* Hands::PressableRect(ew::SceneObject* panel) {
    if (!panel) return nullptr;
    for (ew::Component* comp : panel->GetComponentsInChildren<ew::Component>()) {
        if (dynamic_cast<ew::IPointerDownHandler*>(comp)) {
            if (auto* rect = comp->GetComponent<ew::RectTransform>()) return rect;
        }
    }
    return panel->GetComponent<ew::RectTransform>();
}

// ---- drags -------------------------------------------------------------------------------------

void Hands::BeginDrag(ew::Vector2 from, ew::Vector2 to) {
    CancelDrag();
    dragFrom_ = from;
    dragTo_ = to;
    world_.Service<ew::Input>().TouchBegin(kDragFinger, dragFrom_);
    ew::EventSystem::Of(world_).PointerDown(dragFrom_, kDragFinger);
    dragStage_ = 1;
}

bool Hands::BeginSlotDrag(InventorySlotUI* widget, ew::Vector2 to) {
    auto* rect = widget ? widget->GetComponent<ew::RectTransform>() : nullptr;
    if (!rect) return false;
    BeginDrag(rect->GetWorldRect().center(), to);
    return true;
}

bool Hands::BeginSlotDragOnto(const Body& b, InventorySlotUI* widget, ew::Vector3 point) {
    ew::Vector2 to;
    if (!widget || !widget->GetComponent<ew::RectTransform>()) return false;
    if (!ScreenPoint(b, point, &to) || OverSlotRow(b, to)) return false;
    return BeginSlotDrag(widget, to);
}

bool Hands::DragFrame() {
    auto& es = ew::EventSystem::Of(world_);
    auto& input = world_.Service<ew::Input>();
    switch (dragStage_) {
        case 0:
            return false;
        case 1: {
            // Out of the row, past the drag threshold: the widget takes the drag.
            ew::Vector2 mid = dragFrom_ + (dragTo_ - dragFrom_) * 0.3f;
            input.TouchMove(kDragFinger, mid);
            es.PointerMove(mid, kDragFinger);
            dragStage_ = 2;
            return false;
        }
        case 2:
            input.TouchMove(kDragFinger, dragTo_);
            input.SetMousePosition(dragTo_);
            es.PointerMove(dragTo_, kDragFinger);
            dragStage_ = 3;
            return false;
        default:
            // Let go over the target.
            input.SetMousePosition(dragTo_);
            es.PointerUp(dragTo_, kDragFinger);
            input.TouchEnd(kDragFinger, dragTo_);
            dragStage_ = 0;
            return true;
    }
}

void Hands::CancelDrag() {
    if (dragStage_ == 0) return;
    ew::EventSystem::Of(world_).PointerCancel(kDragFinger);
    world_.Service<ew::Input>().TouchCancel(kDragFinger);
    dragStage_ = 0;
}

// ---- the screen --------------------------------------------------------------------------------

bool Hands::ScreenPoint(const Body& b, ew::Vector3 point, ew::Vector2* out) {
    ew::Vector3 onScreen = b.camera->WorldToScreenPoint(point);
    *out = ew::Vector2(onScreen.x, onScreen.y);
    return onScreen.z > 0;
}

bool Hands::OverSlotRow(const Body& b, ew::Vector2 at) {
    auto* row = b.inventory && b.inventory->slotUIParent
                    ? b.inventory->slotUIParent->gameObject()->GetComponent<ew::RectTransform>()
                    : nullptr;
    return row && row->ContainsScreenPoint(at);
}

}  // namespace sim
