#pragma once
// MenuSkinManager: the skin choice of the main menu. Keeps which skin is chosen (the slot index in
// _SelectSkinID, which the room manager gives the spawned player), stores the three non-default choices
// in the preference store and shows the chosen skin on the menu character. Instance() is the last one
// created; its object survives scene loads until the next menu's manager replaces it, so the choice can
// still be read when the player spawns in the world scene.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>

#include "Managers/LanguageSetup.h"
#include "UI/ShopList.h"

class UISkinSlot;

class MenuSkinManager : public ew::Component, public ew::WorldSingleton<MenuSkinManager> {
  public:
    static constexpr const char* KEY_HOOLIGAN = "hooliganSelect";
    static constexpr const char* KEY_COOLGUY = "coolguySelect";
    static constexpr const char* KEY_MAGICIAN = "magicianSelect";

    int _SelectSkinID = 0;  // index in _Slots (and in the player's skin list); 0 is the default skin
    std::vector<ew::Ref<UISkinSlot>> _Slots;
    bool coolguySelect = false, magicianSelect = false, hooliganSelect = false;
    ew::Ref<ew::Image> _LanguageImgButton;
    std::vector<std::string> _LanguageSprites;  // one flag per language
    ew::Ref<ew::SceneObject> _Canvas;           // the skin canvas of the menu
    ew::Ref<ew::SceneObject> _PlayerRoot;       // the menu character
    std::vector<LanguageSetup> languageSetup;

    void Load();
    void SaveAll();
    void Setup();
    void SelectSkin(int id);
    void Click(int id) { SelectSkin(id); }
    void SelectSave(ShopList name);
    void HideCharacter(bool hide);
    void Language();

    void Awake() override;
    void Start() override;

  private:
    void ShowLanguageFlag();
};
