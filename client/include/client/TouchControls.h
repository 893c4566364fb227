#pragma once
// The on-screen touch controls: a virtual joystick at the lower left (running when pushed to the rim),
// a look pad over the rest of the right half, and the named buttons "Attack", "Jump" and "CameraSwitch"
// at the lower right. Fingers are given to it by the input router; it feeds the engine's touch-controls
// model (Input::SetJoystick, AddLookDelta, PressButton/ReleaseButton) and says what to draw.
//
// Positions are screen pixels from the bottom-left corner (as everywhere in the engine).
//
// A game's interface may draw a button's face itself: an active interface element named after the
// button ("Attack" or "AttackButton"; for "CameraSwitch" also "CameraButton(s)") becomes that button's
// place and size, and the controls then leave its drawing to the interface.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace ew {
class Input;
class World;
}  // namespace ew

namespace ew::client {

struct TouchButtonLayout {
    std::string name;
    Vector2 centre;
    float radius = 0;
    std::string label;
    bool adopted = false;  // the interface draws this button (see TouchControls::AdoptInterface)
};

struct TouchLayout {
    Vector2 joystickCentre;
    float joystickRadius = 0;
    std::vector<TouchButtonLayout> buttons;
    // Fingers that land here drive the joystick (the lower left part of the screen).
    bool InJoystickZone(Vector2 p) const;
    // Fingers that land here drive the look pad (the right half).
    bool InPadZone(Vector2 p) const;
    // The button under a point, or null.
    const TouchButtonLayout* ButtonAt(Vector2 p) const;
    float width = 0, height = 0;
};

// Sizes follow the shorter side of the screen, so the controls keep their size under the thumb.
TouchLayout LayoutTouchControls(int screenWidth, int screenHeight);

class TouchControls {
  public:
    enum class Role { None, Joystick, Pad, Button };

    void SetScreen(int width, int height);
    // Takes the places of the buttons the interface shows (see the top of this file); once per frame.
    void AdoptInterface(World& world);
    const TouchLayout& layout() const { return layout_; }

    // Whether a finger landing at `p` belongs to the controls (a button, the joystick zone, the pad),
    // leaving aside the interface: the router asks the interface first for the joystick and pad zones.
    Role RoleAt(Vector2 p) const;
    // Takes a finger with the given role (from RoleAt). Returns false for Role::None.
    bool Begin(int finger, Vector2 p, Role role, Input& input);
    // A finger of the controls moved / lifted; false when the finger is not one of the controls'.
    bool Move(int finger, Vector2 p, Input& input);
    bool End(int finger, Input& input);
    // Lets go of everything (focus lost).
    void Reset(Input& input);
    bool Owns(int finger) const { return fingers_.count(finger) > 0; }

    // For drawing.
    Vector2 knobOffset() const { return knob_; }  // pixels from the joystick centre
    bool ButtonDown(const std::string& name) const;

  private:
    struct Finger {
        Role role;
        Vector2 last;
        std::string button;
    };
    void FeedJoystick(Vector2 p, Input& input);
    TouchLayout layout_;
    std::vector<TouchButtonLayout> own_;  // the buttons' own places, before adopting the interface's
    std::map<int, Finger> fingers_;
    Vector2 knob_;
};

}  // namespace ew::client
