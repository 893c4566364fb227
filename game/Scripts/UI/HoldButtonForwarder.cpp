#include "UI/HoldButtonForwarder.h"

// The chest manager is part of the world scene's chest feature; without it in the build (or in the
// scene) the button does nothing.
#if __has_include("Managers/ChestManager.h")
#include "Managers/ChestManager.h"
#define EMBERWOOD_HAS_CHEST_MANAGER 1
#else
#define EMBERWOOD_HAS_CHEST_MANAGER 0
#endif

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
#if EMBERWOOD_HAS_CHEST_MANAGER
    if (auto* chests = ChestManager::Instance()) chests->UI_HoldDown();
#endif
}

void HoldButtonForwarder::HoldUpOrCancel() {
#if EMBERWOOD_HAS_CHEST_MANAGER
    if (auto* chests = ChestManager::Instance()) chests->UI_HoldUpOrCancel();
#endif
}
