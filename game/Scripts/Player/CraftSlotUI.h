#pragma once
// CraftSlotUI: one recipe button of the workbench's panel. It holds the recipe (CraftData, with its
// stock) and the recipe's cost in wood and metal blocks, shows the cost or "sold out", and a border that
// marks the selected recipe. A click selects it on the workbench (CraftManager::SelecSlot).
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/UIGraphics.h>

#include "Managers/LanguageSetup.h"
#include "Player/CraftData.h"

class CraftManager;

class CraftSlotUI : public ew::Component {
  public:
    CraftData _CraftData;
    bool _IsSelected = false;
    int _WoodCount = 0;   // wood blocks the recipe costs
    int _MetalCount = 0;  // metal blocks the recipe costs
    ew::Color _DefaultColor = ew::Color::white();
    ew::Color _SelectedColor = ew::Color::yellow();
    ew::Ref<ew::Image> _Border;
    ew::Ref<ew::Text> _WoodCountTxt, _MetalCountTxt;
    ew::Ref<ew::SceneObject> _ResourcePanel, _WoodPanel, _MetalPanel, _SoldOut;
    ew::Ref<CraftManager> _CraftManager;  // the workbench
    std::vector<LanguageSetup> languageSetups;

    // Shows "sold out" or the cost panel, the wood and metal costs that are above 0, and registers the
    // slot's texts for translation.
    void Setup();
    // The display half of Setup, without registering texts again (after a craft or a restore).
    void Refresh();
    // Marks the slot selected or not (border colour).
    void Select(bool selected);
    // The slot's button: selects this recipe on the workbench.
    void Click();
};
