// Menu piece: the skin menu.
//
//   MenuSkinManager     MenuSkinManager
//   ├─ SkinCanvas       Canvas: title, one slot per skin (left), the language button, the drag area
//   └─ MenuCharacter    the character in the menu, one mesh per skin (the chosen one shown)
//
// Slot order is the player's skin order (content/PlayerContent.cpp): index 0 is the default skin.
#include <string>
#include <vector>

#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "Managers/LanguageSetup.h"
#include "Managers/Languages.h"
#include "Managers/MenuSkinManager.h"
#include "UI/ButtonAnimation.h"
#include "UI/UIModelRotator.h"
#include "UI/UISkinSlot.h"
#include "content/FigureRig.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- the values a level designer sets on the skin menu -------------------------------------------
struct SkinEntry {
    // Copied into the slot's _Name; only the first entry uses none.
    ShopList kind;
    // Serves twice in BuildSkinMenu, as the name of the skin's object and as the name of its
    // material.
    const char* mesh;
    ew::Color color;  // the same colours as the player's skins
    // The last member stays empty here because the label does not exist yet; each menu build
    // copies the entry and fills textUI in the copy.
    LanguageSetup name;
};
const ew::Color kSlotSelected = ew::Color::FromBytes(235, 150, 50);
const ew::Color kSlotUnselected = ew::Color::FromBytes(70, 60, 50);
const ew::Color kPressColor = ew::Color::FromBytes(200, 200, 200);
constexpr float kPressScale = 0.92f;
const ew::Vector3 kCharacterPosition{0, 0, 0};
constexpr float kCharacterYaw = 140;  // between the menu camera and the fire beside it
const char* const kFlags[kLanguageCount] = {"flag_en", "flag_ru", "flag_de", "flag_fr", "flag_es", "flag_pt"};

// The position in this list becomes the slot's _Id, the number in its object name and its place in
// the column. Moving an entry therefore changes which skin an id means, so the order must stay in
// step with the player's skins.
std::vector<SkinEntry> Skins() {
    return {
        {ShopList::none,
         "Skin_Camper",
         ew::Color::FromBytes(70, 110, 60),
         {"Camper", "Турист", "Camper", "Campeur", "Campista", "Campista", {}}},
        {ShopList::hooligan,
         "Skin_Hooligan",
         ew::Color::FromBytes(170, 60, 50),
         {"Hooligan", "Хулиган", "Rowdy", "Voyou", "Gamberro", "Arruaceiro", {}}},
        {ShopList::coolguy,
         "Skin_CoolGuy",
         ew::Color::FromBytes(60, 90, 160),
         {"Cool guy", "Крутой", "Cooler Typ", "Mec cool", "Tipo guay", "Cara legal", {}}},
        {ShopList::magician,
         "Skin_Magician",
         ew::Color::FromBytes(110, 70, 150),
         {"Magician", "Фокусник", "Magier", "Magicien", "Mago", "Mágico", {}}},
    };
}
const LanguageSetup kTitle = {"Choose your look",
                              "Выберите облик",
                              "Wähle dein Aussehen",
                              "Choisis ton style",
                              "Elige tu aspecto",
                              "Escolha seu visual",
                              {}};

constexpr auto Element = UiElement;
constexpr auto Label = UiLabel;

}  // namespace

ew::SceneObject* BuildSkinMenu(ew::World& world) {
    auto& w = world;
    auto* root = w.CreateObject("MenuSkinManager");
    auto* manager = root->AddComponent<MenuSkinManager>();
    manager->_LanguageSprites.assign(std::begin(kFlags), std::end(kFlags));

    // ---- the menu character ----
    auto* character = w.CreateObject("MenuCharacter", root);
    character->transform().localPosition = kCharacterPosition;
    character->transform().localRotation = ew::Quaternion::Euler(0, kCharacterYaw, 0);
    manager->_PlayerRoot = character;
    auto* rig = character->AddComponent<FigureRig>();
    rig->sitting = true;
    BuildMenuBackdrop(w, nullptr);  // the menu scene's own: gone with it (this root outlives the menu)

    // ---- the skin canvas ----
    auto* canvasObj = w.CreateObject("SkinCanvas", root);
    auto* canvas = canvasObj->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 1;  // over the menu canvas's backdrop, under its panels' prompts
    canvas->referenceResolution = {1920, 1080};
    canvas->matchWidthOrHeight = 0.5f;
    canvasObj->AddComponent<ew::RectTransform>()->Stretch();
    manager->_Canvas = canvasObj;

    // Dragging across the middle of the screen turns the character.
    auto* drag = Element(w, "RotateArea", canvasObj, {0.5f, 0.5f}, {0, 0}, {700, 800});
    drag->AddComponent<ew::Image>()->color = ew::Color::clear();
    drag->AddComponent<UIModelRotator>()->target = &character->transform();

    auto* title = Element(w, "SkinTitle", canvasObj, {0.12f, 0.9f}, {0, 0}, {420, 70});
    LanguageSetup titleText = kTitle;
    titleText.textUI = Label(w, title, kTitle.EnglishText, 34);
    manager->languageSetup.push_back(titleText);

    const std::vector<SkinEntry> skins = Skins();
    for (int i = 0; i < static_cast<int>(skins.size()); ++i) {
        const SkinEntry& entry = skins[i];
        // The same figure as the player's (content/FigureRig.h), sitting by the menu's campfire.
        auto* mesh = w.CreateObject(entry.mesh, character);
        rig->figures.push_back(BuildFigure(w, mesh, "Figure", SkinLooks()[static_cast<size_t>(i)]));
        mesh->SetActive(false);

        auto* slotObj = Element(w, ("SkinSlot_" + std::to_string(i)).c_str(), canvasObj, {0.12f, 0.78f},
                                {0, -150.0f * static_cast<float>(i)}, {360, 130});
        auto* panel = slotObj->AddComponent<ew::Image>();
        auto* slot = slotObj->AddComponent<UISkinSlot>();
        slot->_Name = entry.kind;
        slot->_Id = i;
        slot->_Skin._SkinMesh = mesh;
        slot->_ColorPanel = panel;
        slot->_SelecColor = kSlotSelected;
        slot->_UnSelectColor = kSlotUnselected;
        slot->_MenuSkinManager = manager;

        auto* swatch = Element(w, "Swatch", slotObj, {0, 0.5f}, {70, 0}, {90, 90});
        auto* swatchImg = swatch->AddComponent<ew::Image>();
        swatchImg->color = entry.color;
        swatchImg->sprite = "icon_figure";  // a little figure in the skin's colour
        swatchImg->raycastTarget = false;
        LanguageSetup name = entry.name;
        name.textUI =
            Label(w, Element(w, "Name", slotObj, {0.6f, 0.5f}, {0, 0}, {220, 100}), name.EnglishText, 30);
        slot->languageSetup.push_back(name);
        auto* icon = Element(w, "SelectIcon", slotObj, {1, 1}, {-20, -20}, {44, 44});
        auto* iconImg = icon->AddComponent<ew::Image>();
        iconImg->sprite = "icon_check";
        iconImg->raycastTarget = false;
        icon->SetActive(false);
        slot->_SelectIcon = icon;

        auto* press = slotObj->AddComponent<ButtonAnimation>();
        press->_Strenght = kPressScale;
        press->_PressColor = kPressColor;
        press->_DefaultColor = ew::Color::white();
        press->_Images = {swatchImg};
        press->_Root = &slotObj->transform();
        auto* button = slotObj->AddComponent<ew::Button>();
        button->onClick.Add([s = ew::Ref<UISkinSlot>(slot), p = ew::Ref<ButtonAnimation>(press)] {
            if (auto* a = p.get()) a->Click();
            if (auto* x = s.get()) x->Click();
        });
        manager->_Slots.push_back(slot);
    }

    // The language button: the current language's flag; a press moves to the next language.
    auto* language = Element(w, "LanguageButton", canvasObj, {1, 1}, {-90, -80}, {120, 80});
    auto* flag = language->AddComponent<ew::Image>();
    flag->sprite = kFlags[0];
    manager->_LanguageImgButton = flag;
    language->AddComponent<ew::Button>()->onClick.Add([m = ew::Ref<MenuSkinManager>(manager)] {
        if (auto* x = m.get()) x->Language();
    });

    return root;
}

}  // namespace content
