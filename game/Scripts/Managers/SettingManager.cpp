#include "Managers/SettingManager.h"

#include <cmath>

#include <engine/Log.h>
#include <engine/Prefs.h>
#include <engine/Quality.h>

// The input manager belongs to the player's HUD; until that component is part of the build there is no
// camera sensitivity to drive, and the sensitivity steps of the settings simply find nothing.
#if __has_include("Managers/InputManager.h")
#include "Managers/InputManager.h"
#define EMBERWOOD_HAS_INPUT_MANAGER 1
#else
#define EMBERWOOD_HAS_INPUT_MANAGER 0
#endif

namespace {
ew::Prefs& PrefsOf(ew::World& world) { return world.Service<ew::PrefsService>().prefs(); }

void SetObjectActive(const ew::Ref<ew::SceneObject>& object, bool active) {
    if (auto* o = object.get()) o->SetActive(active);
}
}  // namespace

// --- lifecycle --------------------------------------------------------------------------------------

void SettingManager::Awake() {
    if (!Instance()) SetInstance(this);
    // A phone game paced at 30 frames per second. Vertical sync, screen sleep and running in the
    // background are device settings the engine does not model; the client never sleeps the screen and
    // keeps stepping in the background.
    world().time.targetFrameRate = 30;
    _Source = GetComponent<ew::AudioSource>();
    Setup();
}

void SettingManager::Start() { StartRoutine(FpsProbe()); }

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
    const int levels = static_cast<int>(ew::QualitySettings::Of(world()).levels().size());
    if (_CurrentQualityID < 0 || _CurrentQualityID >= levels)
        _CurrentQualityID = DEFAULT_QUALITY < levels ? DEFAULT_QUALITY : 0;

    _InputManager = nullptr;
    if (FindInputManager() && prefs.HasKey(KEY_CAMERA_SENSITY))
        SetInputSensitivity(static_cast<float>(prefs.GetInt(KEY_CAMERA_SENSITY)));

    QualitySettup(_CurrentQualityID);

    ApplySoundFace();
    ew::AudioListener::Of(world()).pause = !_IsSound;

    AddThisLanguage();
}

// --- frame-rate probe ---------------------------------------------------------------------------------

float SettingManager::AverageFps() const {
    const auto& t = world().time;
    if (t.time <= 0) return 0;
    return static_cast<float>(static_cast<double>(t.frameCount) / t.time);
}

ew::Routine SettingManager::FpsProbe() {
    co_await ew::WaitSeconds(PROBE_INTERVAL);
    firstFPS = AverageFps();
    co_await ew::WaitSeconds(PROBE_INTERVAL);
    twoFPS = AverageFps();
    co_await ew::WaitSeconds(PROBE_INTERVAL);
    treeFPS = AverageFps();
    if (firstFPS < PROBE_MIN_FPS && twoFPS < PROBE_MIN_FPS && treeFPS < PROBE_MIN_FPS) QualitySettup(0);
}

// --- sounds -----------------------------------------------------------------------------------------

void SettingManager::Click_1() {
    auto* source = _Source.get();
    if (!_IsSound || !source || !_Click_1_Clip) return;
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

void SettingManager::ClearLanguages() {
    _AllLanguageSetups.clear();
    _AllLanguageSetups3D.clear();
}

void SettingManager::AddThisLanguage() {
    LanguageIcon();
    LanguagesAdd(languageSetups);
}

void SettingManager::Languages() {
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
        if (_Language >= 0 && _Language < static_cast<int>(_LanguageSprites.size()))
            img->sprite = _LanguageSprites[_Language];
    }
}

// --- panels -----------------------------------------------------------------------------------------

void SettingManager::OpenSetting() {
    Click_1();
    _isOpen = !_isOpen;
    SetObjectActive(_SettingPanel, _isOpen);
    if (_InputManager) {
        if (auto* slider = _Slider.get()) slider->SetValueWithoutNotify(InputSensitivity());
    }
}

void SettingManager::CanvasActive(bool active) {
    SetObjectActive(_Canvas, active);
    if (_isOpen) OpenSetting();
}

void SettingManager::Win(bool active) { SetObjectActive(WinPanel, active); }

void SettingManager::Lose(bool active) { SetObjectActive(LosePanel, active); }

// --- controls ---------------------------------------------------------------------------------------

void SettingManager::ApplySoundFace() {
    SetObjectActive(_soundIconActive, _IsSound);
    SetObjectActive(_soundIconDeactive, !_IsSound);
}

void SettingManager::Sound() {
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
    if (!_InputManager) {
        FindInputManager();
        return;
    }
    auto* slider = _Slider.get();
    if (!slider) return;
    const float value = slider->value();
    SetInputSensitivity(value);
    auto& prefs = PrefsOf(world());
    prefs.SetInt(KEY_CAMERA_SENSITY, static_cast<int>(std::trunc(value)));
    prefs.Save();
}

void SettingManager::QualitySettup(int index) {
    auto& quality = ew::QualitySettings::Of(world());
    if (index < 0 || index >= static_cast<int>(quality.levels().size())) return;
    Click_1();
    for (int i = 0; i < static_cast<int>(_QualityButtons.size()); ++i) {
        if (auto* img = _QualityButtons[i].get()) img->color = i == index ? _SelectColor : _UnselectColor;
    }
    _CurrentQualityID = index;
    if (quality.GetQualityLevel() != index) {
        quality.SetQualityLevel(index);
        auto& prefs = PrefsOf(world());
        prefs.SetInt(KEY_QUALITY, index);
        prefs.Save();
    }
}

// --- input manager ----------------------------------------------------------------------------------

InputManager* SettingManager::FindInputManager() {
#if EMBERWOOD_HAS_INPUT_MANAGER
    ew::World::Scope scope(world());
    InputManager* input = InputManager::Instance();
    _InputManager = input;
    return input;
#else
    return nullptr;
#endif
}

bool SettingManager::HasInputManager() { return static_cast<bool>(_InputManager); }

float SettingManager::InputSensitivity() {
#if EMBERWOOD_HAS_INPUT_MANAGER
    if (auto* input = _InputManager.get()) return input->_CameraSensity;
#endif
    return 0;
}

void SettingManager::SetInputSensitivity(float value) {
#if EMBERWOOD_HAS_INPUT_MANAGER
    if (auto* input = _InputManager.get()) input->_CameraSensity = value;
#else
    (void)value;
#endif
}
