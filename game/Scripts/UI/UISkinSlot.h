#pragma once
// UISkinSlot: one skin of the menu's skin list. Shows whether it is chosen (panel colour, select icon)
// and shows or hides its mesh on the menu character; a tap chooses it.
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/UIGraphics.h>

#include "Managers/LanguageSetup.h"
#include "Player/SkinSetup.h"
#include "UI/ShopList.h"

class MenuSkinManager;

class UISkinSlot : public ew::Component {
  public:
    ShopList _Name = ShopList::none;
    int _Id = 0;  // index in the manager's _Slots
    SkinSetup _Skin;
    ew::Ref<ew::Image> _ColorPanel;
    ew::Color _SelecColor = ew::Color::white();
    ew::Color _UnSelectColor = ew::Color::white();
    ew::Ref<ew::SceneObject> _SelectIcon;
    ew::Ref<MenuSkinManager> _MenuSkinManager;
    std::vector<LanguageSetup> languageSetup;

    void Setup();  // redraw from _Skin._IsSelected
    void Click();  // a tap: the manager chooses this slot
};
