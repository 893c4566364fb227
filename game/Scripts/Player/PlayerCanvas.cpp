#include "Player/PlayerCanvas.h"

#include <string>

#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/RoomManager.h"
#include "Player/PlayerStatus.h"
#include "SDK/AdManager.h"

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

void PlayerCanvas::HealthRewardedAD() {
    AdManager* ads = AdManager::Instance();
    if (!ads || !ads->_RewardedADReady) {
        HealthKitActive(false);
        return;
    }
    ew::Ref<PlayerCanvas> self(this);
    ads->ShowRewardedVideo(
        "HealthRewarded",
        [self] {
            if (self) self->HealthRewarded();
        },
        nullptr);
}

// The heal goes to every copy of the player that owns this HUD, as a health kit's does. (Once the
// inventory is part of the player, its Cure is the one place that heals.)
void PlayerCanvas::HealthRewarded() {
    HealthKitActive(false);
    PlayerStatus* status = gameObject()->GetComponentInParent<PlayerStatus>();
    if (!status) return;
    auto* view = status->GetComponent<net::NetworkedObject>();
    if (view && view->viewId() != 0 && net::Network::Of(world()).InRoom())
        view->Rpc("Cure", net::Target::ToAllBuffered, 100);
    else
        status->Cure(100);
}
