/*
 * Dragging turns the target directly and records the turn's speed; once the pointer is up,
 * Update() spends that speed, in unscaled time so a paused game does not matter.
 */
#include "UI/UIModelRotator.h"

#include <cmath>

#include <engine/Math.h>
#include <engine/Time.h>

void UIModelRotator::OnPointerDown(const ew::PointerEventData&) {
    dragging = true;
    inertiaVel = 0;
}

void UIModelRotator::OnPointerUp(const ew::PointerEventData&) {
    dragging = false;
}

void UIModelRotator::OnDrag(const ew::PointerEventData& e) {
    float angle = e.delta.x * sensitivity;
    if (invert) angle = -angle;
    lastDeltaX = e.delta.x;
    if (auto* t = target.get()) t->Rotate(ew::Vector3(0, angle, 0), true);
    const float dt = time().unscaledDeltaTime;
    // 10 pixels at 0.3 turn 3 degrees; in a 0.02 s frame that is 150 degrees per second.
    if (enableInertia && dt > 0) inertiaVel = angle / dt;
}

void UIModelRotator::Update() {
    auto* t = target.get();
    if (dragging || !enableInertia || !t) return;
    if (std::fabs(inertiaVel) <= 0.01f) return;
    const float dt = time().unscaledDeltaTime;
    t->Rotate(ew::Vector3(0, inertiaVel * dt, 0), true);
    // The clamp keeps a frame longer than 0.125 s (at damping 8) from reversing the spin.
    inertiaVel = ew::Mathf::Lerp(inertiaVel, 0.0f, ew::Mathf::Clamp(inertiaDamp * dt, 0.0f, 1.0f));
}
