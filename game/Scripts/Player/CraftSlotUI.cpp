/*
 * Draws a recipe slot from its stock and cost fields and hands clicks to the workbench. Changing
 * those fields shows nothing until Refresh runs.
 */
#include "Player/CraftSlotUI.h"

#include <string>

#include "Managers/CraftManager.h"
#include "Managers/SettingManager.h"

namespace {
void Show(ew::SceneObject* object, bool show) {
    if (object) object->SetActive(show);
}
}  // namespace

void CraftSlotUI::Setup() {
    Refresh();
    if (auto* settings = SettingManager::Instance(); settings && !languageSetups.empty())
        settings->LanguagesAdd(languageSetups);
}

void CraftSlotUI::Refresh() {
    Show(_SoldOut.get(), _CraftData._IsSoldOut);
    Show(_ResourcePanel.get(), !_CraftData._IsSoldOut);
    // A cost of 0 only hides the panel; the old number stays in its text and is rewritten before
    // the panel is shown again.
    if (_WoodCount > 0) {
        if (_WoodCountTxt) _WoodCountTxt->text = " " + std::to_string(_WoodCount);
        Show(_WoodPanel.get(), true);
    } else {
        Show(_WoodPanel.get(), false);
    }
    if (_MetalCount > 0) {
        if (_MetalCountTxt) _MetalCountTxt->text = " " + std::to_string(_MetalCount);
        Show(_MetalPanel.get(), true);
    } else {
        Show(_MetalPanel.get(), false);
    }
}

void CraftSlotUI::Select(bool selected) {
    _IsSelected = selected;
    if (_Border) _Border->color = selected ? _SelectedColor : _DefaultColor;
}

void CraftSlotUI::Click() {
    // The border does not change here; it follows when Select is called on the slot.
    if (auto* bench = _CraftManager.get()) bench->SelecSlot(this);
}
