#include "Managers/InputManager.h"

#include <engine/Input.h>
#include <engine/Prefs.h>
#include <engine/UIEvents.h>

namespace {
// The settings' stored camera sensitivity (a whole number; see SettingManager::KEY_CAMERA_SENSITY).
constexpr const char* kStoredSensitivity = "_CameraSensity";
}  // namespace

void InputManager::Awake() {
    if (Instance()) return;
    SetInstance(this);
    // The settings apply the stored sensitivity to the input manager they find when they start, in the
    // menu, before any HUD exists; the HUD's input manager therefore takes the stored value itself, or
    // the player's choice would be lost on every new game.
    ew::Prefs& prefs = world().Service<ew::PrefsService>().prefs();
    if (prefs.HasKey(kStoredSensitivity))
        _CameraSensity = static_cast<float>(prefs.GetInt(kStoredSensitivity));
}

void InputManager::Start() {
    RotateButtons(false);
    InteractiveButton(false);
}

void InputManager::InteractiveButton(bool active) {
    if (!_AttackImg) return;
    const std::string& want = active ? _InteractiveIcon : _AttackIcon;
    if (_AttackImg->sprite != want) _AttackImg->sprite = want;
}

void InputManager::AttackButton(bool active) {
    if (_AttackButton) _AttackButton->SetActive(active);
}

void InputManager::CameraButtons(bool active) {
    if (_CameraButtons) _CameraButtons->SetActive(active);
}

void InputManager::RotateButtons(bool active) {
    if (_RotateButtons) _RotateButtons->SetActive(active);
}

void InputManager::Rotate(float rotate) {
    _Rotate = rotate;
}

void InputManager::LateUpdate() {
    // The device's touch controls (a phone, or --touch on a desktop) count as touch mode too, also when
    // a touch screen switches them on mid-game.
    if (_Touch || world().Service<ew::Input>().touchMode())
        SampleTouch();
    else
        SampleKeyboard();
}

void InputManager::SampleTouch() {
    auto& in = world().Service<ew::Input>();
    _LeftMouse = in.ButtonPressed("Attack");
    _Jump = in.ButtonPressed("Jump");
    _CameraSwitch = in.ButtonPressed("CameraSwitch");
    // The touch controls always carry their joystick; its running flag is the sprint.
    const ew::VirtualJoystick& stick = in.joystick();
    _Sprint = stick.IsRunning();
    _MoveControl = ew::Vector2(stick.Horizontal(), stick.Vertical());
    _ViewControl = in.touchPad().GetLookDelta(_CameraSensity);
}

void InputManager::SampleKeyboard() {
    auto& in = world().Service<ew::Input>();
    if (in.GetMouseButtonDown(ew::MouseButton::Left))
        mousePressOnUi_ = ew::EventSystem::Of(world()).IsPointerOverUI();
    else if (!in.GetMouseButton(ew::MouseButton::Left))
        mousePressOnUi_ = false;
    _LeftMouse = in.GetMouseButton(ew::MouseButton::Left) && !mousePressOnUi_;
    _Jump = in.GetKeyDown(ew::Key::Space);
    _Sprint = in.GetKey(ew::Key::LeftShift);
    _Rotate = in.GetAxis("Mouse ScrollWheel");
    _ViewControl = ew::Vector2(in.GetAxis("Mouse X"), in.GetAxis("Mouse Y"));
    _MoveControl = ew::Vector2(in.GetAxis("Horizontal"), in.GetAxis("Vertical"));
    // Keyboard and mouse have no key of their own for the camera switch; the named on-screen button
    // still works here (the camera buttons stay on the HUD, and bots press it by name).
    _CameraSwitch = in.ButtonPressed("CameraSwitch");
}
