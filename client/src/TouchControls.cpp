/*
 * Turns finger touches into joystick, look and button input. SetScreen computes the layout, and
 * AdoptInterface may then move buttons onto matching ones of the game's interface. A touch gets
 * its role from RoleAt and is recorded by Begin; Move and End then act on that recorded role,
 * wherever the finger has gone since. The finger map is the shared state: it decides when a button
 * is released and what ButtonDown reports.
 */
#include "client/TouchControls.h"

#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/UI.h"
#include "engine/World.h"

namespace ew::client {

// Covers the left 40% and the lower 60% of the screen, with y running up. Between this and the pad
// zone lies a strip without a role, x from 512 to 640 on a width of 1280.
bool TouchLayout::InJoystickZone(Vector2 p) const {
    return p.x < width * 0.4f && p.y < height * 0.6f;
}

bool TouchLayout::InPadZone(Vector2 p) const {
    return p.x >= width * 0.5f;
}

// Where buttons overlap, the first in the list wins. The pointer refers into the buttons vector,
// so it must not be kept across a new layout.
const TouchButtonLayout* TouchLayout::ButtonAt(Vector2 p) const {
    for (const auto& b : buttons)
        if (Vector2::Distance(p, b.centre) <= b.radius) return &b;
    return nullptr;
}

TouchLayout LayoutTouchControls(int w, int h) {
    TouchLayout l;
    l.width = static_cast<float>(std::max(1, w));
    l.height = static_cast<float>(std::max(1, h));
    // Sizes scale with the shorter side. At 1280x720 u is 1, which puts the joystick at (155, 225)
    // with radius 95, Attack at (1150, 130) with radius 70, and Jump at (1000, 118) with radius
    // 48.
    float u = std::min(l.width, l.height) / 720.0f;
    l.joystickRadius = 95 * u;
    // Above the lower-left corner, where status bars usually sit.
    l.joystickCentre = Vector2(60 * u + l.joystickRadius, 130 * u + l.joystickRadius);
    float attackR = 70 * u;
    Vector2 attack(l.width - 60 * u - attackR, 60 * u + attackR);
    l.buttons.push_back({"Attack", attack, attackR, "Attack"});
    l.buttons.push_back({"Jump", Vector2(attack.x - attackR - 80 * u, 70 * u + 48 * u), 48 * u, "Jump"});
    l.buttons.push_back(
        {"CameraSwitch", Vector2(attack.x + 10 * u, attack.y + attackR + 75 * u), 40 * u, "Cam"});
    return l;
}

void TouchControls::SetScreen(int width, int height) {
    layout_ = LayoutTouchControls(width, height);
    // An untouched copy, from which AdoptInterface restores buttons.
    own_ = layout_.buttons;
}

void TouchControls::AdoptInterface(World& world) {
    for (size_t i = 0; i < layout_.buttons.size() && i < own_.size(); ++i) {
        TouchButtonLayout& b = layout_.buttons[i];
        std::vector<std::string> names = {b.name, b.name + "Button"};
        if (b.name == "CameraSwitch") names.insert(names.end(), {"CameraButton", "CameraButtons"});
        // Starts again from the own placement on each call, so a button whose interface
        // counterpart has vanished or been hidden goes back to its place and loses the adopted
        // flag.
        b = own_[i];
        for (const auto& n : names) {
            SceneObject* o = world.Find(n);
            if (!o || !o->GetComponent<RectTransform>()) continue;
            UINode node = ResolveUINode(o);
            if (!node.canvas || node.canvas->effectiveRenderMode() != Canvas::RenderMode::ScreenSpaceOverlay)
                continue;
            // An empty or nearly transparent element does not count, and the next name is tried.
            if (node.rect.width <= 0 || node.rect.height <= 0 || node.alpha <= 0.01f) continue;
            b.centre = node.rect.center();
            b.radius = std::min(node.rect.width, node.rect.height) * 0.5f;
            b.adopted = true;
            break;
        }
    }
}

// Buttons are tested first because they lie inside the zones; otherwise the pad would swallow
// their touches.
TouchControls::Role TouchControls::RoleAt(Vector2 p) const {
    if (layout_.ButtonAt(p)) return Role::Button;
    if (layout_.InJoystickZone(p)) return Role::Joystick;
    if (layout_.InPadZone(p)) return Role::Pad;
    return Role::None;
}

void TouchControls::FeedJoystick(Vector2 p, Input& input) {
    Vector2 d = p - layout_.joystickCentre;
    float r = std::max(1.0f, layout_.joystickRadius);
    // The offset is scaled to the radius and capped at length 1, keeping its direction: with
    // radius 95, a finger 190 to the right gives (2, 0), then (1, 0), and the knob stops at 95.
    Vector2 v(d.x / r, d.y / r);
    float m = v.magnitude();
    if (m > 1) v = v * (1 / m);
    knob_ = v * r;
    input.SetJoystick(v);
}

bool TouchControls::Begin(int finger, Vector2 p, Role role, Input& input) {
    if (role == Role::None) return false;
    // One finger per joystick: a second one on the joystick becomes a look finger.
    if (role == Role::Joystick)
        for (auto& [id, f] : fingers_)
            if (f.role == Role::Joystick) role = Role::Pad;
    Finger f{role, p, {}};
    if (role == Role::Button) {
        const TouchButtonLayout* b = layout_.ButtonAt(p);
        // The role comes from the caller, so the point may miss every button; then nothing is
        // pressed or recorded, and later Move and End calls for this finger return false.
        if (!b) return false;
        f.button = b->name;
        input.PressButton(b->name);
    } else if (role == Role::Joystick) {
        FeedJoystick(p, input);
    }
    fingers_[finger] = f;
    return true;
}

bool TouchControls::Move(int finger, Vector2 p, Input& input) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return false;
    Finger& f = it->second;
    if (f.role == Role::Joystick)
        FeedJoystick(p, input);
    else if (f.role == Role::Pad)
        input.AddLookDelta(p - f.last);
    // A button stays pressed while its finger slides off it, like a held key.
    f.last = p;
    return true;
}

bool TouchControls::End(int finger, Input& input) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return false;
    // Copied and erased first, so the search below sees only the other fingers. With two fingers
    // on Attack, lifting one keeps it pressed and lifting the second releases it.
    Finger f = it->second;
    fingers_.erase(it);
    if (f.role == Role::Joystick) {
        knob_ = Vector2();
        input.SetJoystick(Vector2(), false);
    } else if (f.role == Role::Button) {
        bool stillHeld = false;
        for (auto& [id, o] : fingers_)
            if (o.role == Role::Button && o.button == f.button) stillHeld = true;
        if (!stillHeld) input.ReleaseButton(f.button);
    }
    return true;
}

void TouchControls::Reset(Input& input) {
    // End erases from fingers_, which would invalidate a running iteration over the map, so the
    // ids are collected beforehand.
    std::vector<int> ids;
    for (auto& [id, f] : fingers_) ids.push_back(id);
    for (int id : ids) End(id, input);
}

bool TouchControls::ButtonDown(const std::string& name) const {
    for (auto& [id, f] : fingers_)
        if (f.role == Role::Button && f.button == name) return true;
    return false;
}

}  // namespace ew::client
