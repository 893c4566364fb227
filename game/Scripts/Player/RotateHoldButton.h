#pragma once
// RotateHoldButton: one of the HUD's two on-screen rotate buttons for placing an object. While it is
// held it passes its `direction` to the input manager's Rotate; releasing it (or sliding off) passes 0.
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/UIEvents.h>

class InputManager;

class RotateHoldButton : public ew::Component,
                         public ew::IPointerDownHandler,
                         public ew::IPointerUpHandler,
                         public ew::IPointerExitHandler {
  public:
    ew::Ref<InputManager> input;
    float direction = 1;  // +1 turns one way, -1 the other

    void OnPointerDown(const ew::PointerEventData& e) override;
    void OnPointerUp(const ew::PointerEventData& e) override;
    void OnPointerExit(const ew::PointerEventData& e) override;
    void OnDisable() override;

  private:
    void Set(float value);
    bool held_ = false;
};
