#pragma once
// InputManager: one input snapshot per frame for the local player, sampled late in the frame from the
// touch controls (virtual joystick, touch pad, the on-screen buttons "Attack", "Jump", "CameraSwitch")
// or from keyboard and mouse. Lives inside the local player's HUD; Instance() is the first one created
// in the world, later ones do not replace it (once it is destroyed, the next one created takes over).
//
// Keyboard mode: attack = left mouse button held, jump = Space pressed, sprint = left Shift held, axes
// "Horizontal"/"Vertical" move, "Mouse X"/"Mouse Y" look, "Mouse ScrollWheel" rotates a placed object,
// and the on-screen button "CameraSwitch" switches the camera. A bot drives a player by feeding exactly
// these into its world's ew::Input (SetAxis, PressKey, TapKey, SetMouseButton, TapButton).
#include <string>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>

class InputManager : public ew::Component, public ew::WorldSingleton<InputManager> {
  public:
    bool _Touch = false;  // set on the HUD template: true for the phone build

    bool _LeftMouse = false;     // attack/use this frame
    bool _Jump = false;          // jump pressed this frame
    bool _Sprint = false;        // sprint held
    bool _CameraSwitch = false;  // first/third person switch pressed this frame
    float _Rotate = 0;           // placing rotation: > 0 one way, < 0 the other, 0 none
    ew::Vector2 _ViewControl;    // look delta of this frame
    ew::Vector2 _MoveControl;    // movement stick, x right, y forward

    float _CameraSensity = 5;

    ew::Ref<ew::SceneObject> _AttackButton, _RotateButtons, _CameraButtons;
    ew::Ref<ew::Image> _AttackImg;
    std::string _AttackIcon, _InteractiveIcon;  // sprites of the attack button's face

    // The attack button shows the interactive icon (something lootable in reach) or the attack icon.
    void InteractiveButton(bool active);
    void AttackButton(bool active);
    void CameraButtons(bool active);
    void RotateButtons(bool active);
    // Bound to the on-screen rotate buttons: a positive or negative value while held, 0 on release.
    void Rotate(float rotate);

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

  private:
    void SampleTouch();
    void SampleKeyboard();

    // The left button went down over the interface (a slot, a button): until it is released it belongs
    // to the interface and is not an attack, so a click or drag on the HUD does not swing the tool.
    bool mousePressOnUi_ = false;
};
