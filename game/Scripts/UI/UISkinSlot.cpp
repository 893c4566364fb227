/*
 * Setup() paints the slot from the skin's selected flag and hands its language entries to the
 * setting manager; Click() only passes _Id on and changes nothing here itself.
 */
#include "UI/UISkinSlot.h"

#include "Managers/MenuSkinManager.h"
#include "Managers/SettingManager.h"

void UISkinSlot::Setup() {
    const bool chosen = _Skin._IsSelected;
    if (auto* panel = _ColorPanel.get()) panel->color = chosen ? _SelecColor : _UnSelectColor;
    if (auto* icon = _SelectIcon.get()) icon->SetActive(chosen);
    if (auto* mesh = _Skin._SkinMesh.get()) mesh->SetActive(chosen);
    if (auto* settings = SettingManager::Instance()) settings->LanguagesAdd(languageSetup);
}

void UISkinSlot::Click() {
    if (auto* manager = _MenuSkinManager.get()) manager->Click(_Id);
}
