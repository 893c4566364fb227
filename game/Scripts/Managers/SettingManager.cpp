/*
 * Loads the player's sound, vibration, quality, language and camera settings from the prefs,
 * applies them, and saves them again as the controls change them. Awake runs Setup, which bounds
 * the stored language and quality before they are used; Start then launches a frame-rate probe
 * that can lower the quality. The control methods change the live state before they save it. Texts
 * register through the language methods, and both lists are applied again after each registration
 * or language change. The camera sensitivity lives in the InputManager, which can be absent, so
 * its pointer is checked before use.
 */
#include "Managers/SettingManager.h"

#include <cmath>

#include <engine/Json.h>
#include <engine/Prefs.h>
#include <engine/Quality.h>

#include "Managers/InputManager.h"

namespace {
ew::Prefs& PrefsOf(ew::World& world) {
    return world.Service<ew::PrefsService>().prefs();
}

// A null reference is skipped, so callers can pass panels and icons that a scene leaves unset.
void SetObjectActive(const ew::Ref<ew::SceneObject>& object, bool active) {
    if (auto* o = object.get()) o->SetActive(active);
}
}  // namespace

// --- lifecycle --------------------------------------------------------------------------------------

void SettingManager::Awake() {
    // The first instance keeps the slot; a later one does not replace it, though it still runs its
    // own Setup.
    if (!Instance()) SetInstance(this);
    // A phone game paced at 30 frames per second. Vertical sync, screen sleep and running in the
    // background are device settings the engine does not model; the client never sleeps the screen and
    // keeps stepping in the background.
    world().time.targetFrameRate = 30;
    // Must come before Setup, whose QualitySettup call reaches Click_1, and that returns silently
    // while the source is null.
    _Source = GetComponent<ew::AudioSource>();
    Setup();
}

void SettingManager::Start() {
    StartRoutine(FpsProbe());
}

void SettingManager::Setup() {
    SetObjectActive(_Canvas, false);

    auto& prefs = PrefsOf(world());
    _IsVibro = prefs.GetInt(KEY_VIBRO, 1) == 1;
    _IsSound = prefs.GetInt(KEY_SOUND, 1) == 1;
    _CurrentQualityID = prefs.GetInt(KEY_QUALITY, DEFAULT_QUALITY);
    _Language = prefs.GetInt(KEY_LANGUAGE, static_cast<int>(::Languages::English));
    // A stored value outside the known range (an older build, a damaged store) falls back to the default
    // instead of selecting nothing.
    if (_Language < 0 || _Language >= kLanguageCount) _Language = static_cast<int>(::Languages::English);
    // The number of levels comes from the engine, so a stored index can be too high. With 3 levels
    // a stored 5 becomes DEFAULT_QUALITY if that is below 3, otherwise 0. With no levels at all it
    // becomes 0, and QualitySettup then refuses it.
    const int levels = static_cast<int>(ew::QualitySettings::Of(world()).levels().size());
    if (_CurrentQualityID < 0 || _CurrentQualityID >= levels)
        _CurrentQualityID = DEFAULT_QUALITY < levels ? DEFAULT_QUALITY : 0;

    // Without a stored key the input manager keeps the sensitivity it already has.
    if (InputManager* input = FindInputManager(); input && prefs.HasKey(KEY_CAMERA_SENSITY))
        input->_CameraSensity = static_cast<float>(prefs.GetInt(KEY_CAMERA_SENSITY));

    QualitySettup(_CurrentQualityID);

    ApplySoundFace();
    ew::AudioListener::Of(world()).pause = !_IsSound;

    // Registering applies the texts at once, so this has to follow the bounding of _Language
    // above.
    AddThisLanguage();
}

// --- frame-rate probe ---------------------------------------------------------------------------------

// Frames since the world started over real seconds since it started: an average over the whole run,
// not over the last interval. Real time, because game time is capped per frame and would flatter a slow
// device.
float SettingManager::AverageFps() const {
    // Returns 0 until real time has advanced, which avoids a division by zero. As an example, 600
    // frames in 20 seconds give 30.
    const auto& t = world().time;
    if (t.realtimeSinceStartup <= 0) return 0;
    return static_cast<float>(static_cast<double>(t.frameCount) / t.realtimeSinceStartup);
}

ew::Routine SettingManager::FpsProbe() {
    // Each reading covers the whole run so far, so the three overlap. If the first interval ran at
    // 20 frames per second and the second at 40, the second reading is about 30, not 40.
    co_await ew::WaitSeconds(PROBE_INTERVAL);
    firstFPS = AverageFps();
    co_await ew::WaitSeconds(PROBE_INTERVAL);
    twoFPS = AverageFps();
    co_await ew::WaitSeconds(PROBE_INTERVAL);
    treeFPS = AverageFps();
    // All three readings must be below the limit; a single one at or above it leaves the quality
    // alone. The drop goes through QualitySettup, so a changed level is also saved and the next
    // start begins with it.
    if (firstFPS < PROBE_MIN_FPS && twoFPS < PROBE_MIN_FPS && treeFPS < PROBE_MIN_FPS) QualitySettup(0);
}

// --- sounds -----------------------------------------------------------------------------------------

void SettingManager::Click_1() {
    auto* source = _Source.get();
    if (!_IsSound || !source || !_Click_1_Clip) return;
    // A random pitch within 10 percent of normal keeps repeated clicks from sounding identical.
    source->pitch = world().random.Range(0.9f, 1.1f);
    source->PlayOneShot(_Click_1_Clip);
}

void SettingManager::LevelUp() {
    auto* source = _Source.get();
    if (!_IsSound || !source || !_LevelUp_Clip) return;
    source->PlayOneShot(_LevelUp_Clip);
}

// --- languages --------------------------------------------------------------------------------------

void SettingManager::LanguagesAdd(const std::vector<LanguageSetup>& setups) {
    _AllLanguageSetups.insert(_AllLanguageSetups.end(), setups.begin(), setups.end());
    LanguageCheck();
}

// World texts added while no interface text is registered are only stored; they get their language
// when LanguagesAdd next brings in an interface text.
void SettingManager::LanguagesAdd3D(const std::vector<LanguageSetup3D>& setups) {
    _AllLanguageSetups3D.insert(_AllLanguageSetups3D.end(), setups.begin(), setups.end());
    LanguageCheck();
}

void SettingManager::LanguageCheck() {
    // World texts are switched together with the interface texts: with no interface text registered
    // nothing is switched.
    if (_AllLanguageSetups.empty()) return;
    for (const auto& s : _AllLanguageSetups) s.Apply(_Language);
    for (const auto& s : _AllLanguageSetups3D) s.Apply(_Language);
}

// Drops the settings' own texts along with everyone else's; AddThisLanguage registers those again.
void SettingManager::ClearLanguages() {
    _AllLanguageSetups.clear();
    _AllLanguageSetups3D.clear();
}

void SettingManager::AddThisLanguage() {
    LanguageIcon();
    LanguagesAdd(languageSetups);
}

void SettingManager::Languages() {
    // The new language must be set first, because LanguageCheck and LanguageIcon both read
    // _Language.
    _Language = NextLanguage(_Language);
    LanguageCheck();
    LanguageIcon();
    auto& prefs = PrefsOf(world());
    prefs.SetInt(KEY_LANGUAGE, _Language);
    prefs.Save();
}

void SettingManager::LanguageIcon() {
    if (auto* t = _LanguageTxt.get()) t->text = std::string(LanguageName(_Language));
    if (auto* img = _LanguageImg.get()) {
        // With fewer sprites than languages the image keeps its previous sprite, while the name
        // above still changes.
        if (_Language >= 0 && _Language < static_cast<int>(_LanguageSprites.size()))
            img->sprite = _LanguageSprites[_Language];
    }
}

// --- panels -----------------------------------------------------------------------------------------

void SettingManager::OpenSetting() {
    Click_1();
    _isOpen = !_isOpen;
    SetObjectActive(_SettingPanel, _isOpen);
    if (auto* input = _InputManager.get()) {
        // The slider takes the live sensitivity without raising its change event, so opening the
        // panel does not count as a player's change.
        if (auto* slider = _Slider.get()) slider->SetValueWithoutNotify(input->_CameraSensity);
    }
}

void SettingManager::CanvasActive(bool active) {
    SetObjectActive(_Canvas, active);
    // OpenSetting is a toggle, so calling it only while the panel is open makes it a close. This
    // happens whether the canvas is being shown or hidden.
    if (_isOpen) OpenSetting();
}

void SettingManager::Win(bool active) {
    SetObjectActive(WinPanel, active);
}

void SettingManager::Lose(bool active) {
    SetObjectActive(LosePanel, active);
}

// --- controls ---------------------------------------------------------------------------------------

void SettingManager::ApplySoundFace() {
    SetObjectActive(_soundIconActive, _IsSound);
    SetObjectActive(_soundIconDeactive, !_IsSound);
}

void SettingManager::Sound() {
    // Click_1 tests _IsSound before the flip below, so switching the sound on plays no click.
    Click_1();
    _IsSound = !_IsSound;
    ApplySoundFace();
    ew::AudioListener::Of(world()).pause = !_IsSound;
    auto& prefs = PrefsOf(world());
    prefs.SetInt(KEY_SOUND, _IsSound ? 1 : 0);
    prefs.Save();
}

void SettingManager::Vibro() {
    Click_1();
    _IsVibro = !_IsVibro;
    auto& prefs = PrefsOf(world());
    prefs.SetInt(KEY_VIBRO, _IsVibro ? 1 : 0);
    prefs.Save();
}

void SettingManager::CameraSensitivity() {
    InputManager* input = _InputManager.get();
    if (!input) {
        // Not known yet (or gone with the player's HUD): look it up for the next change.
        FindInputManager();
        return;
    }
    auto* slider = _Slider.get();
    if (!slider) return;
    const float value = slider->value();
    input->_CameraSensity = value;
    auto& prefs = PrefsOf(world());
    // The camera uses the full value but the store holds a whole number: 3.7 applies as 3.7, is
    // saved as 3, and Setup later restores 3.
    prefs.SetInt(KEY_CAMERA_SENSITY, static_cast<int>(std::trunc(value)));
    prefs.Save();
}

void SettingManager::QualitySettup(int index) {
    auto& quality = ew::QualitySettings::Of(world());
    // An index outside the engine's levels changes nothing: no click, no button colour, no save.
    if (index < 0 || index >= static_cast<int>(quality.levels().size())) return;
    Click_1();
    for (int i = 0; i < static_cast<int>(_QualityButtons.size()); ++i) {
        if (auto* img = _QualityButtons[i].get()) img->color = i == index ? _SelectColor : _UnselectColor;
    }
    _CurrentQualityID = index;
    // The buttons are coloured in any case, but the engine and the prefs are touched only when the
    // level really differs, so applying the current level at start writes nothing.
    if (quality.GetQualityLevel() != index) {
        quality.SetQualityLevel(index);
        auto& prefs = PrefsOf(world());
        prefs.SetInt(KEY_QUALITY, index);
        prefs.Save();
    }
}

// --- input manager ----------------------------------------------------------------------------------

InputManager* SettingManager::FindInputManager() {
    // Instance() takes no world argument, so the scope makes this component's world the current
    // one during the lookup. The result is stored even when null, which clears an outdated
    // pointer.
    ew::World::Scope scope(world());
    InputManager* input = InputManager::Instance();
    _InputManager = input;
    return input;
}

// --- report -----------------------------------------------------------------------------------------

void SettingManager::ReportState(ew::Json& out) const {
    out["sound"] = _IsSound;
    out["vibro"] = _IsVibro;
    out["qualityId"] = _CurrentQualityID;
    out["engineQuality"] = ew::QualitySettings::Of(world()).GetQualityLevel();
    out["language"] = _Language;
    out["languageName"] = std::string(LanguageName(_Language));
    // The sensitivity in use: the HUD's input manager, whether or not the settings have met it yet.
    const InputManager* input = _InputManager.get();
    // Looks the manager up without storing it, since a const report must not change _InputManager.
    if (!input) input = world().Instance<InputManager>();
    if (input)
        out["cameraSensitivity"] = ew::JsonFloat(input->_CameraSensity);
    else
        out["cameraSensitivity"] = nullptr;
    // Stays null when the world has no prefs service or the key was never saved, which tells "not
    // stored" apart from a stored 0.
    out["storedCameraSensitivity"] = nullptr;
    if (auto* prefs = world().FindService<ew::PrefsService>();
        prefs && prefs->prefs().HasKey(KEY_CAMERA_SENSITY))
        out["storedCameraSensitivity"] = prefs->prefs().GetInt(KEY_CAMERA_SENSITY);
    out["audioPaused"] = ew::AudioListener::Of(world()).pause;
    out["settingsOpen"] = _isOpen;
    out["probe"] = ew::Json::array({ew::JsonFloat(firstFPS), ew::JsonFloat(twoFPS), ew::JsonFloat(treeFPS)});
    out["registeredTexts"] = _AllLanguageSetups.size();
    out["registeredWorldTexts"] = _AllLanguageSetups3D.size();
}
