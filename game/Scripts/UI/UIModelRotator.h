#pragma once
// UIModelRotator: turns the menu character about the world vertical axis while the player drags across
// its area, and keeps it turning (slowing down) after a flick.
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Transform.h>
#include <engine/UIEvents.h>

class UIModelRotator : public ew::Component,
                       public ew::IPointerDownHandler,
                       public ew::IPointerUpHandler,
                       public ew::IDragHandler {
  public:
    ew::Ref<ew::Transform> target;
    float sensitivity = 0.3f;  // degrees per pixel
    bool invert = false;
    bool enableInertia = true;
    float inertiaDamp = 8.0f;  // per second
    bool dragging = false;
    float lastDeltaX = 0;
    float inertiaVel = 0;  // degrees per second

    void OnPointerDown(const ew::PointerEventData& e) override;
    void OnPointerUp(const ew::PointerEventData& e) override;
    void OnDrag(const ew::PointerEventData& e) override;
    void Update() override;
};
