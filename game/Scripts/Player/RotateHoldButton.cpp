#include "Player/RotateHoldButton.h"

#include "Managers/InputManager.h"

void RotateHoldButton::Set(float value) {
    if (input) input->Rotate(value);
}

void RotateHoldButton::OnPointerDown(const ew::PointerEventData&) {
    held_ = true;
    Set(direction);
}

void RotateHoldButton::OnPointerUp(const ew::PointerEventData&) {
    if (!held_) return;
    held_ = false;
    Set(0);
}

void RotateHoldButton::OnPointerExit(const ew::PointerEventData& e) {
    OnPointerUp(e);
}

// Hiding the buttons while one is held must not leave the object turning.
void RotateHoldButton::OnDisable() {
    if (held_) {
        held_ = false;
        Set(0);
    }
}
