/*
 * Press goes to the chest manager as a hold start; release and the pointer leaving the button both
 * go to it as the same up-or-cancel call, so sliding off ends a hold too.
 */
#include "UI/HoldButtonForwarder.h"

#include "Managers/ChestManager.h"

// Without a chest manager in the scene the button does nothing.

void HoldButtonForwarder::OnPointerDown(const ew::PointerEventData&) {
    HoldDown();
}
void HoldButtonForwarder::OnPointerUp(const ew::PointerEventData&) {
    HoldUpOrCancel();
}
void HoldButtonForwarder::OnPointerExit(const ew::PointerEventData&) {
    HoldUpOrCancel();
}

void HoldButtonForwarder::HoldDown() {
    if (auto* chests = ChestManager::Instance()) chests->UI_HoldDown();
}

void HoldButtonForwarder::HoldUpOrCancel() {
    if (auto* chests = ChestManager::Instance()) chests->UI_HoldUpOrCancel();
}
