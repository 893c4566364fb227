#include "Player/PlayerCanvas.h"

#include <string>

void PlayerCanvas::Flowers(int add) {
    _FlowersCount += add;
    std::string txt = " " + std::to_string(_FlowersCount);
    if (_FlowersCountTxt) _FlowersCountTxt->text = txt;
    if (_FlowersInCountTxt) _FlowersInCountTxt->text = txt;
    if (_FlowersPanel) _FlowersPanel->SetActive(_FlowersCount > 0);
}

void PlayerCanvas::HealthKitActive(bool active) {
    if (!_HealthKit_AD) return;
    _HealthKit_AD->gameObject()->SetActive(active && AdPromptAllowed());
}

// The room manager decides when ad prompts may be shown (around master handoffs); until it offers
// that decision every prompt is allowed.
bool PlayerCanvas::AdPromptAllowed() const { return true; }
