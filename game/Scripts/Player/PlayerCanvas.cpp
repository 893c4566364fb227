#include "Player/PlayerCanvas.h"

#include <string>

#include "Managers/RoomManager.h"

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

// The room manager decides when ad prompts may be shown (it keeps them away from master handoffs);
// without one there is nobody to coordinate the ad, so none is offered.
bool PlayerCanvas::AdPromptAllowed() const {
    RoomManager* rm = RoomManager::Instance();
    return rm && rm->AdPromptAllowed();
}
