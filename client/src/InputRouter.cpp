/*
 * Feeds key, text, mouse, finger and focus events to the world's Input service and to the
 * interface's EventSystem. Mouse clicks reach both, aimed at the screen centre while the mouse is
 * captured. In touch mode a finger is bound at its press either to the interface or to the touch
 * controls and keeps that choice until it lifts. UpdateCapture recomputes the capture state from
 * the scene, camera, focus and what covers the centre; the mouse handlers read that state, so a
 * change applies from the next event on.
 */
#include "client/InputRouter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/UI.h"
#include "engine/World.h"

namespace ew::client {

namespace {
// Alpha1..Alpha9 → 0..8; −1 for other keys.
int SlotKeyIndex(Key key) {
    // Relies on Alpha1 to Alpha9 having consecutive enum values: Alpha3 gives 2, and a key before
    // or after the run falls outside 0..8.
    int k = static_cast<int>(key) - static_cast<int>(Key::Alpha1);
    return k >= 0 && k < 9 ? k : -1;
}

// The first active object of that name on an enabled screen canvas, in draw order.
SceneObject* FindInterfaceObject(World& world, const std::string& name) {
    for (Canvas* c : EventSystem::Of(world).canvases()) {
        if (c->effectiveRenderMode() != Canvas::RenderMode::ScreenSpaceOverlay) continue;
        SceneObject* found = nullptr;
        // The visitor returns nothing and so cannot end the walk; the !found test keeps the first
        // match when a name occurs twice.
        VisitCanvas(*c, [&](const UINode& n) {
            if (!found && n.object->name == name) found = n.object;
        });
        if (found) return found;
    }
    return nullptr;
}

PointerButton ToPointer(MouseButton b) {
    switch (b) {
        case MouseButton::Left:
            return PointerButton::Left;
        case MouseButton::Right:
            return PointerButton::Right;
        case MouseButton::Middle:
            return PointerButton::Middle;
    }
    // Reached only for a value outside the three cases, which then counts as the left button.
    return PointerButton::Left;
}
}  // namespace

InputRouter::InputRouter(World& world, bool touchMode) : world_(world), touchMode_(touchMode) {
    world_.Service<Input>().SetTouchMode(touchMode);
    touch_.SetScreen(width_, height_);
}

void InputRouter::SetScreen(int width, int height) {
    // A size of 0 or less becomes 1, so Centre and the quarter-screen test in PanelOverCentre do
    // not work with an empty screen.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    touch_.SetScreen(width_, height_);
}

Vector2 InputRouter::Centre() const {
    return Vector2(width_ * 0.5f, height_ * 0.5f);
}

// --- keyboard -----------------------------------------------------------------------------------

void InputRouter::KeyEvent(Key key, bool down, bool repeat) {
    auto& es = EventSystem::Of(world_);
    if (down && (key == Key::Backspace || key == Key::Enter) && es.focusedInputField()) {
        // Text editing keys go to the focused field (with repeats); the game still sees the key below.
        if (key == Key::Backspace)
            es.Backspace();
        else if (!repeat)
            es.Submit();
    }
    // From here on only real presses and releases count, so holding a digit taps its slot once.
    if (repeat) return;
    // Escape only sets the flag; UpdateCapture lets the mouse go. The flag holds until a click on
    // the world or the main menu scene clears it.
    if (down && key == Key::Escape && captured_) userReleased_ = true;
    world_.Service<Input>().SetKey(key, down);
    if (int slot = SlotKeyIndex(key); down && slot >= 0 && !es.focusedInputField()) TapSlot(slot);
}

// Clicks the index-th visible widget by screen position, not by child order: with widgets at x =
// 300, 100 and 200, index 0 clicks the one at 100 and index 3 returns false. The click goes
// through the EventSystem under kKeyPointer, apart from the mouse's pointer.
bool InputRouter::TapSlot(int index) {
    SceneObject* row = FindInterfaceObject(world_, kSlotRowName);
    if (!row || index < 0) return false;
    // The widgets as the player sees them: active children with a rectangle, left to right.
    std::vector<std::pair<float, Vector2>> widgets;
    for (Transform* ch : row->transform().children()) {
        SceneObject* o = ch->gameObject();
        if (!o->activeInHierarchy()) continue;
        UINode n = ResolveUINode(o);
        if (!n.hasRect || n.rect.width <= 0 || n.rect.height <= 0) continue;
        widgets.push_back({n.rect.x, n.rect.center()});
    }
    // Stable, so widgets with the same x stay in child order.
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (index >= static_cast<int>(widgets.size())) return false;
    EventSystem::Of(world_).Click(widgets[static_cast<size_t>(index)].second, kKeyPointer);
    return true;
}

void InputRouter::TextEvent(const std::string& utf8) {
    if (utf8.empty()) return;
    world_.Service<Input>().AddText(utf8);
    EventSystem::Of(world_).TypeText(utf8);
}

// --- mouse --------------------------------------------------------------------------------------

void InputRouter::MouseMotion(Vector2 position, Vector2 relative) {
    auto& in = world_.Service<Input>();
    if (touchMode_) {
        mouse_ = position;
        in.SetMousePosition(position);
        // The mouse's finger is in the map only between its press and release, so plain hovering
        // moves no touch.
        if (fingerIds_.count(kMouseFinger)) FingerMotion(kMouseFinger, position);
        return;
    }
    // A captured mouse yields movement only; the stored position stays put.
    if (captured_) {
        in.AddMouseDelta(relative);
        return;
    }
    mouse_ = position;
    in.SetMousePosition(position);
    EventSystem::Of(world_).PointerMove(position);
}

void InputRouter::MouseButtonEvent(MouseButton button, bool down, Vector2 position) {
    auto& in = world_.Service<Input>();
    if (touchMode_) {
        // The mouse plays one finger; other buttons do nothing.
        if (button != MouseButton::Left) return;
        if (down)
            FingerDown(kMouseFinger, position);
        else
            FingerUp(kMouseFinger, position);
        return;
    }
    auto& es = EventSystem::Of(world_);
    Vector2 p = captured_ ? Centre() : position;
    // This only clears the flag: UpdateCapture takes the mouse at its next call, if CaptureAllowed
    // agrees. A click on the interface skips this branch and works as usual.
    if (!captured_ && down && button == MouseButton::Left && userReleased_ && !OverInterface(p)) {
        // A click on the world takes the mouse back; the click itself is not an attack.
        userReleased_ = false;
        return;
    }
    in.SetMousePosition(p);
    in.SetMouseButton(button, down);
    if (down)
        es.PointerDown(p, PointerEventData::kMouse, ToPointer(button));
    else
        es.PointerUp(p, PointerEventData::kMouse);
}

void InputRouter::MouseWheel(Vector2 notches) {
    world_.Service<Input>().AddScroll(notches);
    EventSystem::Of(world_).Scroll(captured_ ? Centre() : mouse_, notches);
}

void InputRouter::MouseLeft() {
    if (touchMode_ || captured_) return;
    auto* p = EventSystem::Of(world_).pointer(PointerEventData::kMouse);
    if (p && p->pointerPress) return;  // a press in progress keeps its pointer (a drag out and back)
    // A point far outside the screen, so nothing stays hovered once the cursor has left the
    // window.
    EventSystem::Of(world_).PointerMove(Vector2(-1e6f, -1e6f));
}

// --- fingers ------------------------------------------------------------------------------------

int InputRouter::TouchId(long long finger, bool create) {
    auto it = fingerIds_.find(finger);
    if (it != fingerIds_.end()) return it->second;
    if (!create) return -1;
    // Takes the smallest free number: with 0 and 2 in use a new finger gets 1, and a lifted
    // finger's number is used again.
    int id = 0;
    for (;; ++id) {
        bool used = false;
        for (auto& [f, t] : fingerIds_) used = used || t == id;
        if (!used) break;
    }
    fingerIds_[finger] = id;
    return id;
}

bool InputRouter::OverInterface(Vector2 p) const {
    return EventSystem::Of(world_).Raycast(p) != nullptr;
}

bool InputRouter::MousePressed() const {
    if (touchMode_) return false;
    const auto* p = EventSystem::Of(world_).pointer(PointerEventData::kMouse);
    return (p && p->pointerPress) || world_.Service<Input>().GetMouseButton(MouseButton::Left);
}

void InputRouter::FingerDown(long long finger, Vector2 p) {
    auto& in = world_.Service<Input>();
    if (!touchMode_) {
        touchMode_ = true;  // a real touch screen switches the controls on
        in.SetTouchMode(true);
    }
    // A second press without a release first ends the old touch, which frees its id and its
    // binding.
    if (fingerIds_.count(finger)) FingerUp(finger, p);
    int id = TouchId(finger, true);
    in.TouchBegin(id, p);
    TouchControls::Role role = touch_.RoleAt(p);
    // An on-screen control button wins over the interface at the same point; the other roles give
    // way to it. A finger that touch_.Begin refuses also goes to the interface.
    bool toUi = role != TouchControls::Role::Button && OverInterface(p);
    if (!toUi && touch_.Begin(id, p, role, in)) {
        fingerToUi_[id] = false;
        return;
    }
    fingerToUi_[id] = true;
    EventSystem::Of(world_).PointerDown(p, id);
}

void InputRouter::FingerMotion(long long finger, Vector2 p) {
    int id = TouchId(finger, false);
    // An unknown finger is ignored, for example one still on the glass after FocusChanged emptied
    // the maps.
    if (id < 0) return;
    auto& in = world_.Service<Input>();
    in.TouchMove(id, p);
    if (fingerToUi_[id])
        EventSystem::Of(world_).PointerMove(p, id);
    else
        touch_.Move(id, p, in);
}

void InputRouter::FingerUp(long long finger, Vector2 p) {
    int id = TouchId(finger, false);
    if (id < 0) return;
    auto& in = world_.Service<Input>();
    in.TouchEnd(id, p);
    if (fingerToUi_[id]) {
        // Moves the pointer to the lifting point first, so a drag ends where the finger left.
        EventSystem::Of(world_).PointerMove(p, id);
        EventSystem::Of(world_).PointerUp(p, id);
    } else {
        touch_.End(id, in);
    }
    fingerToUi_.erase(id);
    fingerIds_.erase(finger);
}

// --- window -------------------------------------------------------------------------------------

void InputRouter::FocusChanged(bool focused) {
    focused_ = focused;
    if (focused) return;
    auto& in = world_.Service<Input>();
    auto& es = EventSystem::Of(world_);
    // The pointers must be cancelled before the maps are cleared, since the maps say which ids the
    // interface holds.
    for (auto& [finger, id] : fingerIds_)
        if (fingerToUi_[id]) es.PointerCancel(id);
    touch_.Reset(in);
    fingerIds_.clear();
    fingerToUi_.clear();
    // Releases that happen while the window is out of focus may not arrive here, so everything
    // held is let go now.
    in.ReleaseAll();
    if (auto* p = es.pointer(PointerEventData::kMouse); p && p->pointerPress)
        es.PointerCancel(PointerEventData::kMouse);
}

void InputRouter::FrameStart() {
    if (touchMode_) touch_.AdoptInterface(world_);
}

bool InputRouter::PanelOverCentre() const {
    Vector2 c = Centre();
    for (const auto& hit : EventSystem::Of(world_).RaycastAll(c)) {
        UINode n = ResolveUINode(hit.object);
        // Both sides must reach a quarter of the screen, 480 by 270 at 1920 by 1080, so a
        // crosshair or a narrow bar does not block the capture.
        if (n.rect.width >= width_ * 0.25f && n.rect.height >= height_ * 0.25f) return true;
    }
    return false;
}

bool InputRouter::CaptureAllowed() const {
    if (touchMode_ || !focused_) return false;
    if (world_.activeSceneName().empty() || world_.activeSceneName() == "MainMenu") return false;
    if (!Camera::main(world_)) return false;
    return !PanelOverCentre();
}

bool InputRouter::UpdateCapture(bool* changed) {
    // Only taking the mouse waits for the end of a press; when the capture is no longer allowed,
    // it is given up at once.
    bool want = CaptureAllowed() && !userReleased_;
    // A press in progress (a drag out of the slot row) keeps the mouse as it is until it is released.
    if (want != captured_ && !captured_ && MousePressed()) want = captured_;
    if (world_.activeSceneName() == "MainMenu") userReleased_ = false;  // a new game starts captured
    bool was = captured_;
    captured_ = want;
    if (captured_ != was) {
        auto& in = world_.Service<Input>();
        auto& es = EventSystem::Of(world_);
        if (captured_) {
            // The interface's pointer sits at the crosshair from now on.
            es.PointerMove(Centre());
            in.SetMousePosition(Centre());
        }
        // Set in both directions: after a release the wheel aims at the centre until the first
        // real motion.
        mouse_ = Centre();
    }
    if (changed) *changed = captured_ != was;
    return captured_;
}

}  // namespace ew::client
