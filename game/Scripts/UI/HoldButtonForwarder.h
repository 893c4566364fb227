#pragma once
// HoldButtonForwarder: forwards press and release of a hold-to-open button to the chest manager.
#include <engine/Component.h>
#include <engine/UIEvents.h>

class HoldButtonForwarder : public ew::Component,
                            public ew::IPointerDownHandler,
                            public ew::IPointerUpHandler,
                            public ew::IPointerExitHandler {
  public:
    void OnPointerDown(const ew::PointerEventData& e) override;
    void OnPointerUp(const ew::PointerEventData& e) override;
    void OnPointerExit(const ew::PointerEventData& e) override;

  private:
    void HoldDown();
    void HoldUpOrCancel();
};
