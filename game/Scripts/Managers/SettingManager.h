#pragma once
// SettingManager: the player's settings (sound, vibration, graphics quality, camera sensitivity,
// interface language) kept in the preference store and applied at start; the one-time frame-rate probe
// that drops slow devices to quality 0; the interface click sounds of the whole game; the registry of
// localized texts switched when the language changes; the settings panel and the win and lose panels.
// Lives on the menu's persistent object next to RoomManager. Instance() is the first one created.
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/UIControls.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>

#include "Managers/LanguageSetup.h"
#include "Managers/LanguageSetup3D.h"
#include "Managers/Languages.h"
#include "Managers/StateReport.h"

class InputManager;

class SettingManager : public ew::Component, public StateReport, public ew::WorldSingleton<SettingManager> {
  public:
    // Preference keys (all int).
    static constexpr const char* KEY_SOUND = "Sound";
    static constexpr const char* KEY_VIBRO = "Vibro";
    static constexpr const char* KEY_QUALITY = "_CurrentQualityID";
    static constexpr const char* KEY_LANGUAGE = "_Language";
    static constexpr const char* KEY_CAMERA_SENSITY = "_CameraSensity";
    static constexpr int DEFAULT_QUALITY = 1;
    // The probe switches to quality 0 when all three samples are below this.
    static constexpr float PROBE_MIN_FPS = 27.0f;
    static constexpr float PROBE_INTERVAL = 5.0f;

    int _Language = 0;  // a Languages value
    bool _IsSound = true;
    bool _IsVibro = true;
    int _CurrentQualityID = DEFAULT_QUALITY;

    ew::AudioClipPtr _Click_1_Clip, _Buy_Clip, _LevelUp_Clip;

    bool _isOpen = false;  // the settings panel is open

    ew::Ref<ew::SceneObject> _Canvas;
    ew::Ref<ew::SceneObject> _SettingPanel;
    ew::Ref<ew::SceneObject> LosePanel;
    ew::Ref<ew::SceneObject> WinPanel;
    ew::Ref<ew::SceneObject> _soundIconActive, _soundIconDeactive;

    ew::Ref<ew::Slider> _Slider;  // camera sensitivity

    ew::Color _SelectColor = ew::Color::white();
    ew::Color _UnselectColor = ew::Color::white();
    std::vector<ew::Ref<ew::Image>> _QualityButtons;  // one per quality level, in level order

    ew::Ref<ew::Text> _LanguageTxt;
    ew::Ref<ew::Image> _LanguageImg;
    std::vector<std::string> _LanguageSprites;  // flag sprites indexed by Languages

    std::vector<LanguageSetup> _AllLanguageSetups;
    std::vector<LanguageSetup3D> _AllLanguageSetups3D;
    std::vector<LanguageSetup> languageSetups;  // this component's own texts

    ew::Ref<InputManager> _InputManager;
    ew::Ref<ew::AudioSource> _Source;

    float firstFPS = 0, twoFPS = 0, treeFPS = 0;

    // --- sounds ---
    void Click_1();  // click clip at a random pitch in [0.9, 1.1], when sound is on
    void LevelUp();  // level-up clip at the source's pitch, when sound is on

    // --- languages ---
    void LanguagesAdd(const std::vector<LanguageSetup>& setups);
    void LanguagesAdd3D(const std::vector<LanguageSetup3D>& setups);
    void LanguageCheck();    // re-apply the current language to every registered text
    void ClearLanguages();   // forget every registered text
    void AddThisLanguage();  // refresh name and flag, register languageSetups again
    void Languages();        // next language of the cycle
    void LanguageIcon();     // show the current language's name and flag

    // --- panels ---
    void OpenSetting();
    void CanvasActive(bool active);
    void Win(bool active);
    void Lose(bool active);

    // --- controls ---
    void Sound();
    void Vibro();
    void CameraSensitivity();
    void QualitySettup(int index);

    void Awake() override;
    void Start() override;

    // Runner report: the settings in use and the probe's samples.
    std::string ReportName() const override { return "settings"; }
    void ReportState(ew::Json& out) const override;

  private:
    void Setup();
    ew::Routine FpsProbe();
    float AverageFps() const;
    void ApplySoundFace();
    // Looks the process-wide input manager up again (null while there is none).
    InputManager* FindInputManager();
};
