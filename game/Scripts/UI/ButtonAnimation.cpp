#include "UI/ButtonAnimation.h"

#include <engine/UIControls.h>

void ButtonAnimation::Click() {
    // An inactive button could not run its release and would stay pressed.
    if (_isClick || !isActiveAndEnabled()) return;
    _isClick = true;
    for (auto& ref : _Images) {
        if (auto* img = ref.get()) img->color = _PressColor;
    }
    if (auto* root = _Root.get()) root->localScale = ew::Vector3(_Strenght, _Strenght, _Strenght);
    routine_ = StartRoutine(Release());
}

// Real time: the press feedback also plays in menus shown while the game is paused.
ew::Routine ButtonAnimation::Release() {
    co_await ew::WaitRealtime(PRESS_SECONDS);
    Restore();
}

void ButtonAnimation::Restore() {
    if (auto* root = _Root.get()) root->localScale = ew::Vector3::one();
    for (auto& ref : _Images) {
        if (auto* img = ref.get()) img->color = _DefaultColor;
    }
    _isClick = false;
}

void ButtonAnimation::OnDisable() {
    StopRoutine(routine_);
    // A button hidden in the middle of a press comes back at its normal size and colour.
    Restore();
}
