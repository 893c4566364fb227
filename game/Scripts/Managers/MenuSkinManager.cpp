#include "Managers/MenuSkinManager.h"

#include <array>

#include <engine/Prefs.h>

#include "Managers/SettingManager.h"
#include "UI/UISkinSlot.h"

namespace {
ew::Prefs& PrefsOf(ew::World& world) {
    return world.Service<ew::PrefsService>().prefs();
}

bool ReadFlag(const ew::Prefs& prefs, const char* key, bool current) {
    return prefs.HasKey(key) ? prefs.GetInt(key) == 1 : current;
}
}  // namespace

// The last one created is the instance. Its object outlives the menu scene: the room manager reads the
// chosen skin when the local player spawns, which happens in the world scene (the menu's canvas and
// character are hidden by then). A later copy, built when the menu loads again, takes over and removes
// the old one.
void MenuSkinManager::Awake() {
    if (MenuSkinManager* old = Instance(); old && old != this) world().Destroy(old->gameObject());
    SetInstance(this);
    world().DontDestroyOnLoad(gameObject());
}

void MenuSkinManager::Start() {
    Load();
    Setup();
    ShowLanguageFlag();
    // The skin menu (with the language button) is shown as the menu opens, so that a player can choose
    // a skin and a language before the first game; the room manager hides it whenever it leaves the menu
    // and shows it again on the way back.
    HideCharacter(false);
    if (auto* settings = SettingManager::Instance()) settings->LanguagesAdd(languageSetup);
}

void MenuSkinManager::Load() {
    const auto& prefs = PrefsOf(world());
    hooliganSelect = ReadFlag(prefs, KEY_HOOLIGAN, hooliganSelect);
    coolguySelect = ReadFlag(prefs, KEY_COOLGUY, coolguySelect);
    magicianSelect = ReadFlag(prefs, KEY_MAGICIAN, magicianSelect);
}

void MenuSkinManager::SaveAll() {
    auto& prefs = PrefsOf(world());
    prefs.SetInt(KEY_HOOLIGAN, hooliganSelect ? 1 : 0);
    prefs.SetInt(KEY_COOLGUY, coolguySelect ? 1 : 0);
    prefs.SetInt(KEY_MAGICIAN, magicianSelect ? 1 : 0);
    prefs.Save();
}

void MenuSkinManager::Setup() {
    // The flags as they stand now: choosing a slot below rewrites them (one chosen skin), and the later
    // slots must still be judged by what was stored, so that the last chosen slot in index order wins.
    const bool hooligan = hooliganSelect, coolguy = coolguySelect, magician = magicianSelect;
    for (int i = 0; i < static_cast<int>(_Slots.size()); ++i) {
        UISkinSlot* slot = _Slots[i].get();
        if (!slot) continue;
        bool chosen = false;
        switch (slot->_Name) {
            case ShopList::hooligan:
                chosen = hooligan;
                break;
            case ShopList::coolguy:
                chosen = coolguy;
                break;
            case ShopList::magician:
                chosen = magician;
                break;
            default:
                chosen = false;
                break;
        }
        slot->_Skin._IsSelected = chosen;
        slot->Setup();
        if (chosen) SelectSkin(i);
    }
}

void MenuSkinManager::SelectSkin(int id) {
    if (auto* settings = SettingManager::Instance()) settings->Click_1();
    _SelectSkinID = id;
    for (int i = 0; i < static_cast<int>(_Slots.size()); ++i) {
        UISkinSlot* slot = _Slots[i].get();
        if (!slot) continue;
        slot->_Skin._IsSelected = i == id;
        if (i == id) SelectSave(slot->_Name);
        slot->Setup();
    }
}

void MenuSkinManager::SelectSave(ShopList name) {
    switch (name) {
        case ShopList::hooligan:
        case ShopList::coolguy:
        case ShopList::magician:
            hooliganSelect = name == ShopList::hooligan;
            coolguySelect = name == ShopList::coolguy;
            magicianSelect = name == ShopList::magician;
            break;
        default:
            break;  // the default skin leaves the stored choice as it is
    }
    SaveAll();
}

void MenuSkinManager::HideCharacter(bool hide) {
    SelectSkin(_SelectSkinID);
    if (auto* canvas = _Canvas.get()) canvas->SetActive(!hide);
    if (auto* root = _PlayerRoot.get()) root->SetActive(!hide);
}

void MenuSkinManager::Language() {
    auto* settings = SettingManager::Instance();
    if (!settings) return;
    settings->Click_1();
    settings->Languages();
    settings->LanguagesAdd(languageSetup);
    ShowLanguageFlag();
}

void MenuSkinManager::ShowLanguageFlag() {
    auto* settings = SettingManager::Instance();
    auto* img = _LanguageImgButton.get();
    if (!settings || !img) return;
    const int lang = settings->_Language;
    if (lang >= 0 && lang < static_cast<int>(_LanguageSprites.size())) img->sprite = _LanguageSprites[lang];
}
