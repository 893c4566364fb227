// Menu piece: the settings. SettingManager goes on the room manager's object (which survives every
// scene change), with the in-game interface canvas it owns:
//
//   SettingsCanvas      Canvas (hidden until the local player has spawned)
//   ├─ SettingsButton   the gear, top right: opens and closes the panel
//   ├─ SettingPanel     sound, vibration, quality levels, camera sensitivity, language, main menu, close
//   ├─ LosePanel        "You did not survive" and the way back to the menu (hidden)
//   └─ WinPanel         "You survived!" and the way back to the menu (hidden)
//
// Texts of the canvas are registered with the settings (languageSetups) so they follow the language.
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Quality.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "Managers/LanguageSetup.h"
#include "Managers/Languages.h"
#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"
#include "content/Pieces.h"
#include "content/UiParts.h"

namespace content {

namespace {

// ---- the values a level designer sets on the settings --------------------------------------------
const ew::Color kPanelColor = ew::Color(0.08f, 0.07f, 0.06f, 0.92f);
const ew::Color kButtonColor = ew::Color::FromBytes(70, 60, 50);
const ew::Color kSelectColor = ew::Color::FromBytes(235, 150, 50);  // the quality level in use
const ew::Color kUnselectColor = ew::Color::FromBytes(90, 80, 70);
constexpr float kSensitivityMin = 1, kSensitivityMax = 10;
// Flag sprites, indexed by Languages.
const char* const kFlags[kLanguageCount] = {"flag_en", "flag_ru", "flag_de", "flag_fr", "flag_es", "flag_pt"};

using Words = UiTexts;
const Words kSettingsTitle = {"Settings",   "Настройки", "Einstellungen",
                              "Paramètres", "Ajustes",   "Configurações"};
const Words kSound = {"Sound", "Звук", "Ton", "Son", "Sonido", "Som"};
const Words kVibration = {"Vibration", "Вибрация", "Vibration", "Vibration", "Vibración", "Vibração"};
const Words kQuality = {"Quality", "Качество", "Qualität", "Qualité", "Calidad", "Qualidade"};
const Words kSensitivity = {"Sensitivity", "Чувствительность", "Empfindlichkeit",
                            "Sensibilité", "Sensibilidad",     "Sensibilidade"};
const Words kClose = {"Close", "Закрыть", "Schließen", "Fermer", "Cerrar", "Fechar"};
const Words kLose = {"You did not survive",     "Вы не выжили",       "Du hast nicht überlebt",
                     "Vous n'avez pas survécu", "No has sobrevivido", "Você não sobreviveu"};
const Words kMainMenu = {"Main menu",      "Главное меню",   "Hauptmenü",
                         "Menu principal", "Menú principal", "Menu principal"};
const Words kWin = {"You survived!",       "Вы выжили!",        "Du hast überlebt!",
                    "Vous avez survécu !", "¡Has sobrevivido!", "Você sobreviveu!"};

constexpr auto Element = UiElement;
constexpr auto Label = UiLabel;

// A localized label: shown in English until the settings apply the current language.
ew::Text* Localized(ew::World& w, ew::SceneObject* parent, const Words& words, int fontSize,
                    std::vector<LanguageSetup>& into) {
    return UiLocalized(w, parent, words, fontSize, into);
}

ew::Button* ButtonAt(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector2 anchor,
                     ew::Vector2 pos, ew::Vector2 size, const std::string& sprite,
                     ew::Image** image = nullptr) {
    auto* o = Element(w, name, parent, anchor, pos, size);
    auto* img = o->AddComponent<ew::Image>();
    img->sprite = sprite;
    img->color = sprite.empty() ? kButtonColor : ew::Color::white();
    if (image) *image = img;
    return o->AddComponent<ew::Button>();
}

// Binds a control to the settings: the call runs only while the component lives.
template <class F>
auto On(SettingManager* settings, F f) {
    return [ref = ew::Ref<SettingManager>(settings), f] {
        if (auto* s = ref.get()) f(*s);
    };
}

// "Main menu": leaves the room through the room manager (the one of this world when pressed).
ew::Button* MainMenuButton(ew::World& w, ew::SceneObject* parent, ew::Vector2 anchor, ew::Vector2 pos,
                           SettingManager* settings, std::vector<LanguageSetup>& texts) {
    auto* b = ButtonAt(w, "MainMenuButton", parent, anchor, pos, {320, 90}, "");
    Localized(w, b->gameObject(), kMainMenu, 32, texts);
    b->onClick.Add(On(settings, [](SettingManager& s) {
        s.Click_1();
        ew::World::Scope scope(s.world());
        if (auto* rooms = RoomManager::Instance()) rooms->LeaveToMainMenu();
    }));
    return b;
}

ew::SceneObject* EndPanel(ew::World& w, const char* name, ew::SceneObject* canvas, const Words& title,
                          SettingManager* settings, std::vector<LanguageSetup>& texts) {
    auto* panel = ew::CreateUIObject(w, name, canvas);
    panel->GetComponent<ew::RectTransform>()->Stretch();
    panel->AddComponent<ew::Image>()->color = ew::Color(0, 0, 0, 0.75f);
    auto* heading = Element(w, "Title", panel, {0.5f, 0.6f}, {0, 0}, {1200, 160});
    Localized(w, heading, title, 72, texts);
    MainMenuButton(w, panel, {0.5f, 0.4f}, {0, 0}, settings, texts);
    panel->SetActive(false);
    return panel;
}

}  // namespace

ew::SceneObject* AddSettings(ew::World& world, ew::SceneObject* managerObject) {
    if (!managerObject) return nullptr;
    auto& w = world;

    auto* source = managerObject->GetComponent<ew::AudioSource>();
    if (!source) source = managerObject->AddComponent<ew::AudioSource>();
    source->playOnAwake = false;
    source->spatialBlend = 0;

    auto* settings = managerObject->AddComponent<SettingManager>();
    settings->_Click_1_Clip = ew::AudioClip::Create("Click_1", 0.08f, ew::SoundKind::Click);
    settings->_Buy_Clip = ew::AudioClip::Create("Buy", 0.3f, ew::SoundKind::Bell);
    settings->_LevelUp_Clip = ew::AudioClip::Create("LevelUp", 1.2f, ew::SoundKind::LevelUp);
    settings->_SelectColor = kSelectColor;
    settings->_UnselectColor = kUnselectColor;
    settings->_LanguageSprites.assign(std::begin(kFlags), std::end(kFlags));
    std::vector<LanguageSetup>& texts = settings->languageSetups;

    // The canvas is a child of the persistent object, so it lives as long as the settings do.
    auto* root = w.CreateObject("SettingsCanvas", managerObject);
    auto* canvas = root->AddComponent<ew::Canvas>();
    canvas->sortingOrder = 20;  // over the player's HUD
    canvas->referenceResolution = {1920, 1080};
    canvas->matchWidthOrHeight = 0.5f;
    root->AddComponent<ew::RectTransform>()->Stretch();
    settings->_Canvas = root;

    auto* gear = ButtonAt(w, "SettingsButton", root, {1, 1}, {-210, -90}, {100, 100}, "icon_settings");
    gear->onClick.Add(On(settings, [](SettingManager& s) { s.OpenSetting(); }));

    // ---- the settings panel ----
    auto* panel = Element(w, "SettingPanel", root, {0.5f, 0.5f}, {0, 0}, {900, 760});
    panel->AddComponent<ew::Image>()->color = kPanelColor;
    settings->_SettingPanel = panel;
    Localized(w, Element(w, "Title", panel, {0.5f, 1}, {0, -60}, {800, 90}), kSettingsTitle, 56, texts);

    // Sound: one button with two faces.
    Localized(w, Element(w, "SoundLabel", panel, {0.3f, 0.8f}, {0, 0}, {300, 70}), kSound, 36, texts);
    auto* sound = ButtonAt(w, "SoundButton", panel, {0.7f, 0.8f}, {0, 0}, {110, 110}, "");
    sound->onClick.Add(On(settings, [](SettingManager& s) { s.Sound(); }));
    auto* on = ew::CreateUIObject(w, "SoundOn", sound->gameObject());
    on->GetComponent<ew::RectTransform>()->Stretch();
    on->AddComponent<ew::Image>()->sprite = "icon_sound_on";
    on->GetComponent<ew::Image>()->raycastTarget = false;
    auto* off = ew::CreateUIObject(w, "SoundOff", sound->gameObject());
    off->GetComponent<ew::RectTransform>()->Stretch();
    off->AddComponent<ew::Image>()->sprite = "icon_sound_off";
    off->GetComponent<ew::Image>()->raycastTarget = false;
    settings->_soundIconActive = on;
    settings->_soundIconDeactive = off;

    Localized(w, Element(w, "VibroLabel", panel, {0.3f, 0.66f}, {0, 0}, {300, 70}), kVibration, 36, texts);
    auto* vibro = ButtonAt(w, "VibroButton", panel, {0.7f, 0.66f}, {0, 0}, {110, 110}, "icon_vibro");
    vibro->onClick.Add(On(settings, [](SettingManager& s) { s.Vibro(); }));

    // Quality: one button per engine level, cheapest first.
    Localized(w, Element(w, "QualityLabel", panel, {0.5f, 0.54f}, {0, 0}, {600, 60}), kQuality, 36, texts);
    const std::vector<std::string> levels = ew::QualitySettings::Of(w).names();
    const int count = static_cast<int>(levels.size());
    for (int i = 0; i < count; ++i) {
        const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        ew::Image* img = nullptr;
        auto* b = ButtonAt(w, ("Quality_" + std::to_string(i)).c_str(), panel, {x * 0.8f + 0.1f, 0.44f},
                           {0, 0}, {200, 80}, "", &img);
        Label(w, b->gameObject(), levels[i], 28);
        b->onClick.Add(On(settings, [i](SettingManager& s) { s.QualitySettup(i); }));
        settings->_QualityButtons.push_back(img);
    }

    // Camera sensitivity.
    Localized(w, Element(w, "SensitivityLabel", panel, {0.5f, 0.33f}, {0, 0}, {600, 60}), kSensitivity, 36,
              texts);
    auto* sliderObj = Element(w, "SensitivitySlider", panel, {0.5f, 0.25f}, {0, 0}, {640, 50});
    sliderObj->AddComponent<ew::Image>()->color = kUnselectColor;
    auto* slider = sliderObj->AddComponent<ew::Slider>();
    slider->minValue = kSensitivityMin;
    slider->maxValue = kSensitivityMax;
    slider->SetValueWithoutNotify(5);
    slider->onValueChanged.Add([ref = ew::Ref<SettingManager>(settings)](float) {
        if (auto* s = ref.get()) s->CameraSensitivity();
    });
    settings->_Slider = slider;

    // Language: flag and name; a press moves to the next language.
    ew::Image* flag = nullptr;
    auto* language = ButtonAt(w, "LanguageButton", panel, {0.15f, 0.1f}, {0, 0}, {120, 80}, kFlags[0], &flag);
    language->onClick.Add(On(settings, [](SettingManager& s) {
        s.Click_1();
        s.Languages();
    }));
    settings->_LanguageImg = flag;
    settings->_LanguageTxt = Label(w, Element(w, "LanguageName", panel, {0.4f, 0.1f}, {0, 0}, {300, 70}),
                                   std::string(LanguageName(0)), 34);

    MainMenuButton(w, panel, {0.78f, 0.1f}, {0, 0}, settings, texts);

    auto* close = ButtonAt(w, "CloseButton", panel, {1, 1}, {-70, -60}, {160, 70}, "");
    Localized(w, close->gameObject(), kClose, 28, texts);
    close->onClick.Add(On(settings, [](SettingManager& s) { s.OpenSetting(); }));
    panel->SetActive(false);

    // ---- the end panels ----
    settings->LosePanel = EndPanel(w, "LosePanel", root, kLose, settings, texts);
    settings->WinPanel = EndPanel(w, "WinPanel", root, kWin, settings, texts);

    root->SetActive(false);
    return root;
}

}  // namespace content
