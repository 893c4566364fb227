/*
 * Holds the state of keys, mouse, touches, axes and on-screen controls, and answers queries about
 * it. Setters wrap each change in a closure for Feed(), which applies it at once between frames
 * but queues it while a frame runs, so answers do not shift in the middle of a frame. The world's
 * hooks mark the start of a frame and call BeginFrame() after it, which clears the one-frame flags
 * and deltas and then replays the queue. Held state lasts until another change, while down and up
 * flags last for one frame.
 */
#include "engine/Input.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/Log.h"
#include "engine/World.h"

namespace ew {

namespace {
// clang-format off
constexpr std::array<const char*, static_cast<size_t>(Key::Count)> kKeyNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "Space", "Enter", "Tab", "Backspace", "Escape", "Delete",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
// clang-format on
static_assert(kKeyNames.back() != nullptr, "every key needs a name");

// A mouse delta of 10 adds 1.0 to its axis.
constexpr float kMouseAxisScale = 0.1f;
constexpr float kScrollAxisScale = 0.1f;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter because tolower() is undefined for negative char values, which UTF-8 bytes
    // can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int Index(Key k) {
    return static_cast<int>(k);
}
// Callers index the key arrays only after this check, so None and out-of-range values never reach
// them.
bool ValidKey(Key k) {
    return k > Key::None && k < Key::Count;
}
}  // namespace

const char* KeyName(Key key) {
    auto i = static_cast<size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "None";
}

std::optional<Key> KeyFromName(std::string_view name) {
    // Starts at 1, so the text "None" gives nullopt and not a key.
    for (size_t i = 1; i < kKeyNames.size(); ++i)
        if (EqualsIgnoreCase(name, kKeyNames[i])) return static_cast<Key>(i);
    return std::nullopt;
}

// --- construction ----------------------------------------------------------------------------------

Input::Input() = default;

// Both hooks capture this, so the object must stay at the same address while they are registered.
Input::Input(World& world) : world_(&world) {
    beforeHook_ = world.AddFrameHook(FramePhase::BeforeFrame, [this] { inFrame_ = true; });
    afterHook_ = world.AddFrameHook(FramePhase::AfterFrame, [this] { BeginFrame(); });
}

Input::~Input() {
    // The hooks must go before the object does, or the world would call into a destroyed Input.
    if (world_) {
        world_->RemoveFrameHook(beforeHook_);
        world_->RemoveFrameHook(afterHook_);
    }
}

Input& Input::Current() {
    return World::Current().Service<Input>();
}

// A queued closure can run long after the setter has returned, so it must own its data. That is
// why the setters capture strings by value.
template <class F>
void Input::Feed(F&& apply) {
    if (inFrame_)
        pending_.emplace_back(std::forward<F>(apply));
    else
        apply();
}

// Old edges are cleared before the queue is replayed; the other way round, input that arrived
// during a frame would be wiped before anyone could read it.
void Input::BeginFrame() {
    std::fill(std::begin(keyDown_), std::end(keyDown_), false);
    std::fill(std::begin(keyUp_), std::end(keyUp_), false);
    std::fill(std::begin(mouseDown_), std::end(mouseDown_), false);
    std::fill(std::begin(mouseUp_), std::end(mouseUp_), false);
    mouseDelta_ = scrollDelta_ = Vector2::zero();
    touchPad_.delta_ = Vector2::zero();
    text_.clear();
    // Only held buttons keep an entry. A missing name reads as false in the queries, so dropping
    // the rest changes no answer and keeps the map small.
    for (auto it = buttons_.begin(); it != buttons_.end();) {
        it->second.pressed = it->second.released = false;
        if (!it->second.held)
            it = buttons_.erase(it);
        else
            ++it;
    }
    // Finished touches are dropped by moving the others forward in place, which keeps their order.
    // With touches ended, moved, began, the last two end up at 0 and 1. The array touchFrameStart_
    // runs parallel to touches_ and must be compacted with it.
    size_t keep = 0;
    for (size_t i = 0; i < touches_.size(); ++i) {
        Touch t = touches_[i];
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vector2::zero();
        touches_[keep] = t;
        // The current position becomes the base from which the next frame's delta is measured.
        touchFrameStart_[keep] = t.position;
        ++keep;
    }
    touches_.resize(keep);
    touchFrameStart_.resize(keep);

    // From here until the next BeforeFrame hook, setters take effect at once.
    inFrame_ = false;
    // The queue is moved to a local so that the loop walks a list Feed() cannot grow. The clear is
    // needed because a moved-from vector has no guaranteed content.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& f : pending) f();
}

// --- keyboard ----------------------------------------------------------------------------------------

bool Input::GetKey(Key k) const {
    return ValidKey(k) && keyHeld_[Index(k)];
}
bool Input::GetKeyDown(Key k) const {
    return ValidKey(k) && keyDown_[Index(k)];
}
bool Input::GetKeyUp(Key k) const {
    return ValidKey(k) && keyUp_[Index(k)];
}

// Mouse buttons count as keys here, but touches and named buttons do not.
bool Input::anyKey() const {
    return std::any_of(std::begin(keyHeld_), std::end(keyHeld_), [](bool b) { return b; }) ||
           std::any_of(std::begin(mouseHeld_), std::end(mouseHeld_), [](bool b) { return b; });
}

bool Input::anyKeyDown() const {
    return std::any_of(std::begin(keyDown_), std::end(keyDown_), [](bool b) { return b; }) ||
           std::any_of(std::begin(mouseDown_), std::end(mouseDown_), [](bool b) { return b; });
}

void Input::ApplyKey(Key k, bool down) {
    if (!ValidKey(k)) return;
    int i = Index(k);
    // A repeated report of the same state is ignored, so key repeat does not raise keyDown_ again.
    if (down == keyHeld_[i]) return;
    keyHeld_[i] = down;
    if (down)
        keyDown_[i] = true;
    else
        keyUp_[i] = true;
}

void Input::SetKey(Key k, bool down) {
    Feed([this, k, down] { ApplyKey(k, down); });
}

// Both edges land in the same frame: GetKeyDown() and GetKeyUp() are true while GetKey() is false.
// If the key was already held, only the release shows.
void Input::TapKey(Key k) {
    Feed([this, k] {
        ApplyKey(k, true);
        ApplyKey(k, false);
    });
}

void Input::AddText(std::string_view utf8) {
    Feed([this, s = std::string(utf8)] { text_ += s; });
}

// --- mouse -------------------------------------------------------------------------------------------

bool Input::GetMouseButton(int b) const {
    return b >= 0 && b < kMouseButtons && mouseHeld_[b];
}
bool Input::GetMouseButtonDown(int b) const {
    return b >= 0 && b < kMouseButtons && mouseDown_[b];
}
bool Input::GetMouseButtonUp(int b) const {
    return b >= 0 && b < kMouseButtons && mouseUp_[b];
}
bool Input::GetMouseButton(MouseButton b) const {
    return GetMouseButton(static_cast<int>(b));
}
bool Input::GetMouseButtonDown(MouseButton b) const {
    return GetMouseButtonDown(static_cast<int>(b));
}
bool Input::GetMouseButtonUp(MouseButton b) const {
    return GetMouseButtonUp(static_cast<int>(b));
}

void Input::ApplyMouse(int b, bool down) {
    if (b < 0 || b >= kMouseButtons || mouseHeld_[b] == down) return;
    mouseHeld_[b] = down;
    if (down)
        mouseDown_[b] = true;
    else
        mouseUp_[b] = true;
}

void Input::SetMouseButton(MouseButton b, bool down) {
    Feed([this, b, down] { ApplyMouse(static_cast<int>(b), down); });
}

// Moving the position produces no delta; that has to be fed separately.
void Input::SetMousePosition(Vector2 p) {
    Feed([this, p] { mousePosition_ = p; });
}
void Input::AddMouseDelta(Vector2 d) {
    Feed([this, d] { mouseDelta_ += d; });
}
// Replaces what AddMouseDelta() has gathered so far, so the order of the two calls matters.
void Input::SetMouseDelta(Vector2 d) {
    Feed([this, d] { mouseDelta_ = d; });
}
void Input::AddScroll(Vector2 n) {
    Feed([this, n] { scrollDelta_ += n; });
}

// --- axes --------------------------------------------------------------------------------------------

float Input::GetAxis(std::string_view name) const {
    return AxisValue(name);
}

float Input::AxisValue(std::string_view name) const {
    auto it = axes_.find(name);
    float fed = it != axes_.end() ? it->second : 0.0f;
    // Two keys for the same direction count once, so D with the right arrow is still 1.
    auto key = [this](Key a, Key b) { return GetKey(a) || GetKey(b) ? 1.0f : 0.0f; };
    if (name == "Horizontal")
        return Mathf::Clamp(key(Key::D, Key::RightArrow) - key(Key::A, Key::LeftArrow) + fed, -1.0f, 1.0f);
    if (name == "Vertical")
        return Mathf::Clamp(key(Key::W, Key::UpArrow) - key(Key::S, Key::DownArrow) + fed, -1.0f, 1.0f);
    // Mouse and scroll axes are not clamped: a delta of 25 reads as 2.5.
    if (name == "Mouse X") return mouseDelta_.x * kMouseAxisScale + fed;
    if (name == "Mouse Y") return mouseDelta_.y * kMouseAxisScale + fed;
    if (name == "Mouse ScrollWheel") return scrollDelta_.y * kScrollAxisScale + fed;
    // The insert succeeds only the first time, so each unknown name is warned about once and not
    // on every read.
    if (it == axes_.end() && warnedAxes_.insert(std::string(name)).second)
        Log::Warning("Input: unknown axis \"" + std::string(name) + "\" reads 0");
    return fed;
}

// The value stays across frames until it is set again or the axes are cleared.
void Input::SetAxis(std::string name, float value) {
    Feed([this, name = std::move(name), value] { axes_[name] = value; });
}

void Input::ClearAxes() {
    Feed([this] { axes_.clear(); });
}

// --- touches -----------------------------------------------------------------------------------------

Touch Input::GetTouch(int i) const {
    // A bad index gives a cancelled touch with finger -1 instead of reading past the end.
    if (i < 0 || i >= touchCount()) return Touch{-1, {}, {}, TouchPhase::Canceled};
    return touches_[static_cast<size_t>(i)];
}

void Input::TouchBegin(int id, Vector2 p) {
    Feed([this, id, p] {
        // A finger that starts again replaces its old entry, even one that ended in this same
        // frame, so an id is never listed twice.
        for (size_t i = 0; i < touches_.size(); ++i)
            if (touches_[i].fingerId == id) {
                touches_.erase(touches_.begin() + static_cast<long>(i));
                touchFrameStart_.erase(touchFrameStart_.begin() + static_cast<long>(i));
                break;
            }
        touches_.push_back(Touch{id, p, Vector2::zero(), TouchPhase::Began});
        touchFrameStart_.push_back(p);
    });
}

void Input::TouchMove(int id, Vector2 p) {
    Feed([this, id, p] {
        for (size_t i = 0; i < touches_.size(); ++i) {
            Touch& t = touches_[i];
            if (t.fingerId != id || t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
            t.position = p;
            // Measured from the start of the frame, not from the last move. From x 10 to 14 and
            // back to 12 gives 2, however many moves were fed.
            t.deltaPosition = p - touchFrameStart_[i];
            // A new touch stays Began for its whole first frame even if it moves, so the start is
            // not missed.
            if (t.phase != TouchPhase::Began)
                t.phase = t.deltaPosition == Vector2::zero() ? TouchPhase::Stationary : TouchPhase::Moved;
            return;
        }
    });
}

void Input::TouchEnd(int id, Vector2 p) {
    Feed([this, id, p] {
        for (size_t i = 0; i < touches_.size(); ++i) {
            Touch& t = touches_[i];
            if (t.fingerId != id || t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
            t.position = p;
            t.deltaPosition = p - touchFrameStart_[i];
            // The entry stays listed so the end can be seen; BeginFrame() removes it.
            t.phase = TouchPhase::Ended;
            return;
        }
    });
}

// A touch that already ended keeps that phase, so an end is not turned into a cancel.
void Input::TouchCancel(int id) {
    Feed([this, id] {
        for (Touch& t : touches_)
            if (t.fingerId == id && t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
    });
}

// --- touch controls ----------------------------------------------------------------------------------

void Input::SetTouchMode(bool on) {
    Feed([this, on] { touchMode_ = on; });
}

// Running is judged on the clamped length, so values beyond the unit circle count as 1.
void Input::SetJoystick(Vector2 value) {
    Vector2 v = Vector2::ClampMagnitude(value, 1.0f);
    SetJoystick(v, v.magnitude() >= VirtualJoystick::kRunThreshold);
}

void Input::SetJoystick(Vector2 value, bool running) {
    Vector2 v = Vector2::ClampMagnitude(value, 1.0f);
    Feed([this, v, running] {
        joystick_.value_ = v;
        joystick_.running_ = running;
    });
}

void Input::AddLookDelta(Vector2 pixels) {
    // Gathers several moves within a frame; BeginFrame() sets the sum back to zero.
    Feed([this, pixels] { touchPad_.delta_ += pixels; });
}

bool Input::ButtonPressed(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.pressed;
}
bool Input::ButtonHeld(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.held;
}
bool Input::ButtonReleased(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.released;
}

// The lookup creates missing entries. Releasing an unknown name therefore leaves an idle one,
// which reads as false and is removed by BeginFrame().
void Input::ApplyButton(const std::string& name, bool down) {
    ButtonState& b = buttons_[name];
    if (b.held == down) return;
    b.held = down;
    if (down)
        b.pressed = true;
    else
        b.released = true;
}

void Input::PressButton(std::string name) {
    Feed([this, name = std::move(name)] { ApplyButton(name, true); });
}
void Input::ReleaseButton(std::string name) {
    Feed([this, name = std::move(name)] { ApplyButton(name, false); });
}
void Input::TapButton(std::string name) {
    Feed([this, name = std::move(name)] {
        ApplyButton(name, true);
        ApplyButton(name, false);
    });
}

// Held keys and buttons go through the usual release, so their up flags are raised for one frame.
// Joystick and axes simply return to rest, and touches that have not ended are cancelled.
void Input::ReleaseAll() {
    Feed([this] {
        for (int i = 1; i < kKeys; ++i) ApplyKey(static_cast<Key>(i), false);
        for (int b = 0; b < kMouseButtons; ++b) ApplyMouse(b, false);
        for (auto& [name, state] : buttons_)
            if (state.held) {
                state.held = false;
                state.released = true;
            }
        for (Touch& t : touches_)
            if (t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
        joystick_ = VirtualJoystick{};
        axes_.clear();
    });
}

}  // namespace ew
