#pragma once
// Device input into the engine: keys, text, the mouse and fingers, fed between frames into the world's
// Input model and its EventSystem (pointer events for the interface), and the on-screen touch controls.
// Window-system neutral: the window translates its events into these calls (positions already in screen
// pixels from the bottom-left corner).
//
// Mouse look. The mouse is captured (the window hides it and reports relative motion, which becomes the
// look input) while playing: a world scene (not "MainMenu") with a main camera, the window focused, no
// interface panel covering the middle of the screen (an open menu, a crafting panel: a pointer target at
// least a quarter of the screen wide and high under the centre), and the player has not let go of it
// with Escape. A click on the world (not on the interface) takes it again. While captured, the pointer
// of the interface is the centre of the screen. Free, the mouse moves the interface's pointer only.
//
// A press of the mouse in progress (a drag of a slot out of the slot row) keeps the capture as it is
// until the button is released, so the drag ends where the player lets go.
//
// Touch mode (phones, or --touch on a desktop where the mouse plays a finger): a finger goes, by where
// it lands, to an on-screen button, else to the interface when it is over a pointer target, else to the
// joystick or the look pad. Every finger is also a touch of the Input model.
//
// Slot keys: the number keys 1 to 9 tap the n-th widget (from the left) of the interface's slot row (an
// active object named kSlotRowName), unless a text field has the keyboard focus. The tap is a click of
// the event system at the widget's centre, the same path as a click or a finger's tap, with a pointer of
// its own (kKeyPointer) so the mouse's hover and press are left alone.
#include <map>
#include <string>

#include "client/TouchControls.h"
#include "engine/Input.h"
#include "engine/Math.h"

namespace ew {
class World;
}

namespace ew::client {

class InputRouter {
  public:
    InputRouter(World& world, bool touchMode);

    bool touchMode() const { return touchMode_; }
    TouchControls& touchControls() { return touch_; }
    const TouchControls& touchControls() const { return touch_; }
    void SetScreen(int width, int height);

    // --- keyboard -------------------------------------------------------------------------------
    // `repeat`: a key held long enough to repeat (only text editing uses repeats).
    void KeyEvent(Key key, bool down, bool repeat = false);
    void TextEvent(const std::string& utf8);

    // --- mouse ----------------------------------------------------------------------------------
    // `relative`: motion in pixels, y up (meaningful while captured).
    void MouseMotion(Vector2 position, Vector2 relative);
    void MouseButtonEvent(MouseButton button, bool down, Vector2 position);
    void MouseWheel(Vector2 notches);
    // The mouse left the window: the interface stops showing anything under it.
    void MouseLeft();

    // --- fingers --------------------------------------------------------------------------------
    // Finger ids are any integers the window has; they are mapped to small touch ids (0, 1, …).
    void FingerDown(long long finger, Vector2 position);
    void FingerMotion(long long finger, Vector2 position);
    void FingerUp(long long finger, Vector2 position);

    // --- window -----------------------------------------------------------------------------------
    void FocusChanged(bool focused);

    // Once per frame before the world steps: the touch controls take the interface's button places.
    void FrameStart();
    // Decides the mouse capture for the coming frame (call once per frame before stepping the world).
    // Returns whether the mouse should be captured; `changed` tells the window to switch its mode.
    bool UpdateCapture(bool* changed = nullptr);
    bool captured() const { return captured_; }
    bool releasedByPlayer() const { return userReleased_; }
    // Whether a panel of the interface covers the middle of the screen (see the top of this file).
    bool PanelOverCentre() const;

    // The slot row the number keys use, and the pointer id of their taps (a touch-like id: it leaves
    // the widget at release and is far above the ids of real fingers).
    static constexpr const char* kSlotRowName = "SlotRow";
    static constexpr int kKeyPointer = 0x4000;
    // Taps the widget `index` (0 = leftmost) of the slot row; false when there is none.
    bool TapSlot(int index);

  private:
    bool CaptureAllowed() const;
    Vector2 Centre() const;
    int TouchId(long long finger, bool create);
    bool OverInterface(Vector2 p) const;
    bool MousePressed() const;

    World& world_;
    bool touchMode_;
    TouchControls touch_;
    int width_ = 1, height_ = 1;
    bool focused_ = true;
    bool captured_ = false;
    bool userReleased_ = false;
    Vector2 mouse_;
    // Fingers: window id → touch id, and which go to the interface.
    std::map<long long, int> fingerIds_;
    std::map<int, bool> fingerToUi_;
    static constexpr long long kMouseFinger = -0x7fffffffffffLL;
};

}  // namespace ew::client
