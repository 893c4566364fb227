#pragma once
// ButtonAnimation: press feedback of a button — tint and scale for 0.4 s, once per press.
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>

class ButtonAnimation : public ew::Component {
  public:
    static constexpr float PRESS_SECONDS = 0.4f;

    float _Strenght = 1.0f;  // scale while pressed
    ew::Color _PressColor = ew::Color::white();
    ew::Color _DefaultColor = ew::Color::white();
    std::vector<ew::Ref<ew::Image>> _Images;
    ew::Ref<ew::Transform> _Root;
    bool _isClick = false;

    void Click();  // bound to the button
    void OnDisable() override;

  private:
    ew::Routine Release();
    void Restore();
    ew::RoutineHandle routine_;
};
