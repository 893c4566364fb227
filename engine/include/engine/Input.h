#pragma once
// Input: the player's input as one snapshot per frame — keyboard, mouse, touches and the touch-controls
// model (virtual joystick, touch pad, named on-screen buttons). A world service:
//
//   auto& in = world.Service<ew::Input>();         // or ew::Input::Current()
//   if (in.GetKeyDown(ew::Key::Space)) ...;
//
// Who writes it: the client's devices (keyboard, mouse, touch screen, the on-screen controls it draws) and,
// headless, tests and bots — all through the "feeding" functions below. Nothing else is needed: there
// is no device layer in the engine.
//
// Frame semantics (the service created by the world hooks itself into the world's frame):
//   * The snapshot is constant during a frame. Input fed BETWEEN frames (the client polls its devices,
//     a test sets a key, then the world steps) is visible during the next frame. Input fed DURING a frame
//     (a bot component pressing a button in its Update) is held back and becomes visible during the
//     following frame, so every component sees the same input whichever order they update in.
//   * "Down" / "pressed this frame" and "up" / "released this frame" are true during exactly one frame;
//     "held" stays true from the press until the release. A press and a release fed before the same
//     frame show as down AND up in that frame and not held.
//   * After each frame (FramePhase::AfterFrame) BeginFrame() clears the edges and the per-frame deltas
//     (mouse motion, scroll, touch-pad motion, typed text), removes ended touches, and then applies what
//     was fed during the frame. Read input in Update/LateUpdate/FixedUpdate, not in AfterFrame hooks.
//     So after World::Step returns, the edges of that frame are already gone: a test checks
//     GetKeyDown & co. from inside a component (or a routine), held state and positions from anywhere.
//   * FixedUpdate runs before Update in a frame and sees the same snapshot; in a frame with several fixed
//     steps each sees it, in a frame with none it is not seen by FixedUpdate at all (read edges in Update).
// A standalone Input (default constructor, no world) applies everything at once; call BeginFrame() by
// hand between "frames".
//
// Axes (GetAxis == GetAxisRaw; raw values, no smoothing or gravity):
//   "Horizontal"        D or RightArrow = +1, A or LeftArrow = −1 (both: 0), plus SetAxis; clamped −1..1
//   "Vertical"          W or UpArrow = +1, S or DownArrow = −1, plus SetAxis; clamped −1..1
//   "Mouse X", "Mouse Y" this frame's mouse motion in pixels × 0.1 (y up), plus SetAxis
//   "Mouse ScrollWheel" this frame's scroll in notches (up positive) × 0.1, plus SetAxis
//   any other name       its SetAxis value; unknown names read 0 and log one warning per name
// SetAxis values are held like an analog stick until changed (SetAxis(name, 0) or ClearAxes()).
//
// Touch controls: in touch mode the client draws a virtual joystick, a touch pad and the named buttons,
// and feeds their state here; the same calls work for bots in any mode. Joystick values are clamped to
// the unit disc; the joystick reports running when pushed to 0.9 of its radius or more (or as fed
// explicitly). The touch pad's look delta is its finger's motion this frame in pixels × sensitivity ×
// TouchPad::kScale (0.01).
//
// Screen positions are pixels from the bottom-left corner, y up (Screen.h).
// Single-threaded: feed and read on the thread that steps the world.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace ew {

class World;

// clang-format off
enum class Key : uint8_t {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    Space, Enter, Tab, Backspace, Escape, Delete,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// clang-format on
// The enumerator's name ("A", "Alpha0", "Space", "LeftShift", …); "None" for out-of-range values.
const char* KeyName(Key key);
// The key of a name, ignoring case; nullopt for unknown names.
std::optional<Key> KeyFromName(std::string_view name);

enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // pixels, bottom-left origin
    Vector2 deltaPosition;  // motion since the previous frame (0 in the frame it began)
    TouchPhase phase = TouchPhase::Began;
};

// The virtual movement joystick of the touch controls.
class VirtualJoystick {
  public:
    static constexpr float kRunThreshold = 0.9f;
    float Horizontal() const { return value_.x; }
    float Vertical() const { return value_.y; }
    Vector2 value() const { return value_; }
    bool IsRunning() const { return running_; }

  private:
    friend class Input;
    Vector2 value_;
    bool running_ = false;
};

// The look touch pad of the touch controls.
class TouchPad {
  public:
    static constexpr float kScale = 0.01f;
    // This frame's finger motion × sensitivity × kScale.
    Vector2 GetLookDelta(float sensitivity) const { return delta_ * (sensitivity * kScale); }
    // This frame's finger motion in pixels.
    Vector2 delta() const { return delta_; }

  private:
    friend class Input;
    Vector2 delta_;
};

class Input {
  public:
    // Standalone (tests of the model itself): feeds apply at once; call BeginFrame() between frames.
    Input();
    // World service: hooks BeginFrame into the world's frame (see the top of this file).
    explicit Input(World& world);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The input of the current world.
    static Input& Current();

    // --- keyboard --------------------------------------------------------------------------------
    bool GetKey(Key key) const;      // held
    bool GetKeyDown(Key key) const;  // pressed this frame
    bool GetKeyUp(Key key) const;    // released this frame
    bool anyKey() const;             // any key or mouse button held
    bool anyKeyDown() const;         // any key or mouse button pressed this frame
    // Text typed this frame (UTF-8), for text fields.
    const std::string& inputString() const { return text_; }

    // --- mouse -----------------------------------------------------------------------------------
    bool GetMouseButton(MouseButton b) const;
    bool GetMouseButtonDown(MouseButton b) const;
    bool GetMouseButtonUp(MouseButton b) const;
    // 0 left, 1 right, 2 middle; other numbers read false.
    bool GetMouseButton(int b) const;
    bool GetMouseButtonDown(int b) const;
    bool GetMouseButtonUp(int b) const;
    Vector2 mousePosition() const { return mousePosition_; }
    Vector2 mouseDelta() const { return mouseDelta_; }         // pixels this frame, y up
    Vector2 mouseScrollDelta() const { return scrollDelta_; }  // notches this frame, y up positive

    // --- axes --------------------------------------------------------------------------------------
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const { return GetAxis(name); }

    // --- touches -----------------------------------------------------------------------------------
    // Touches of this frame in the order they began; ended and cancelled ones stay for the frame in which
    // they ended.
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // Touch i of touches(); a default Touch (finger −1, phase Canceled) when i is out of range.
    Touch GetTouch(int i) const;

    // --- touch controls ----------------------------------------------------------------------------
    bool touchMode() const { return touchMode_; }
    const VirtualJoystick& joystick() const { return joystick_; }
    const TouchPad& touchPad() const { return touchPad_; }
    // Named on-screen buttons ("Attack", "Jump", "CameraSwitch", …). Unknown names read false.
    bool ButtonPressed(std::string_view name) const;   // pressed this frame
    bool ButtonHeld(std::string_view name) const;      // held down
    bool ButtonReleased(std::string_view name) const;  // released this frame

    // --- feeding (devices, tests, bots) ------------------------------------------------------------
    void SetKey(Key key, bool down);
    void PressKey(Key key) { SetKey(key, true); }
    void ReleaseKey(Key key) { SetKey(key, false); }
    // Down and up before the same frame: that frame sees GetKeyDown and GetKeyUp, never GetKey.
    void TapKey(Key key);
    void AddText(std::string_view utf8);

    void SetMouseButton(MouseButton b, bool down);
    void SetMousePosition(Vector2 pixels);
    // Motion of this frame in pixels (y up); Add accumulates several device events, Set replaces.
    void AddMouseDelta(Vector2 pixels);
    void SetMouseDelta(Vector2 pixels);
    // Scroll of this frame in notches (y up positive; x for horizontal wheels); accumulates.
    void AddScroll(Vector2 notches);
    void AddScroll(float notchesUp) { AddScroll(Vector2(0, notchesUp)); }

    void SetAxis(std::string name, float value);
    void ClearAxes();

    // Touches by finger id. Move/End/Cancel of an unknown finger are ignored; Begin of a finger that is
    // still down replaces it.
    void TouchBegin(int fingerId, Vector2 position);
    void TouchMove(int fingerId, Vector2 position);
    void TouchEnd(int fingerId, Vector2 position);
    void TouchCancel(int fingerId);

    void SetTouchMode(bool on);
    // Joystick value, clamped to the unit disc; running follows kRunThreshold unless given.
    void SetJoystick(Vector2 value);
    void SetJoystick(Vector2 value, bool running);
    // Touch-pad finger motion of this frame in pixels; accumulates.
    void AddLookDelta(Vector2 pixels);
    // On-screen buttons: Press holds the button down until Release; Tap is a press and release before the
    // same frame (pressed and released this frame, not held).
    void PressButton(std::string name);
    void ReleaseButton(std::string name);
    void TapButton(std::string name);

    // Releases every key, mouse button and on-screen button (with up edges), cancels every touch, centres
    // the joystick and clears the axes — for a lost window focus, or a bot handing back control.
    void ReleaseAll();

    // Starts the next frame's snapshot (see the top of this file). The world calls it after every frame;
    // call it by hand only on a standalone Input.
    void BeginFrame();

  private:
    struct ButtonState {
        bool held = false, pressed = false, released = false;
    };
    static constexpr int kKeys = static_cast<int>(Key::Count);
    static constexpr int kMouseButtons = 3;

    template <class F>
    void Feed(F&& apply);
    void ApplyKey(Key key, bool down);
    void ApplyMouse(int b, bool down);
    void ApplyButton(const std::string& name, bool down);
    float AxisValue(std::string_view name) const;

    World* world_ = nullptr;
    int beforeHook_ = 0, afterHook_ = 0;
    bool inFrame_ = false;
    std::vector<std::function<void()>> pending_;

    bool keyHeld_[kKeys] = {}, keyDown_[kKeys] = {}, keyUp_[kKeys] = {};
    bool mouseHeld_[kMouseButtons] = {}, mouseDown_[kMouseButtons] = {}, mouseUp_[kMouseButtons] = {};
    Vector2 mousePosition_, mouseDelta_, scrollDelta_;
    std::string text_;
    std::map<std::string, float, std::less<>> axes_;
    mutable std::set<std::string, std::less<>> warnedAxes_;
    std::vector<Touch> touches_;
    std::vector<Vector2> touchFrameStart_;  // position of touches_[i] at the start of this frame
    bool touchMode_ = false;
    VirtualJoystick joystick_;
    TouchPad touchPad_;
    std::map<std::string, ButtonState, std::less<>> buttons_;
};

}  // namespace ew
