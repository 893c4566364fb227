// Settings: stored values and their defaults, the frame-rate probe, the sound, vibration, quality and
// sensitivity controls, the panels, and the language cycle over registered texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Prefs.h>
#include <engine/Quality.h>
#include <engine/Render.h>
#include <engine/UI.h>
#include <engine/World.h>

#include "Managers/InputManager.h"
#include "Managers/LanguageSetup.h"
#include "Managers/LanguageSetup3D.h"
#include "Managers/Languages.h"
#include "Managers/SettingManager.h"
#include "content/Pieces.h"

namespace {

// One world with the settings piece built on a manager object, optionally with an input manager (the
// HUD's) already there. Stored preferences are written before the piece is built.
class SettingsWorld {
  public:
    // The scope refers to the world, so the world must be built first and destroyed last. The
    // order of the member declarations ensures this, not the order written here.
    explicit SettingsWorld(bool withInput = true) : scope_(world) {
        ew::Logger::SetConsole(false);
        // The input manager is created ahead of Build so that the settings can find it and hand it
        // the stored sensitivity at start. Without it, input stays null and must not be used by
        // the test.
        if (withInput) input = world.CreateObject("Hud")->AddComponent<InputManager>();
    }

    ew::Prefs& prefs() { return world.Service<ew::PrefsService>().prefs(); }

    // Builds the settings on a fresh RoomManager object. Tests check the applied values right
    // after this returns, without running a frame, so stored preferences must be written before
    // the call. The build scope is closed before the component is fetched.
    SettingManager& Build() {
        {
            ew::World::BuildScope build(world);
            manager = world.CreateObject("RoomManager");
            canvas = content::AddSettings(world, manager);
        }
        settings = manager->GetComponent<SettingManager>();
        return *settings;
    }
    void Frames(int n, double dt = 1.0 / 30.0) {
        for (int i = 0; i < n; ++i) world.Advance(dt);
    }
    bool AudioPaused() { return ew::AudioListener::Of(world).pause; }
    int Quality() { return ew::QualitySettings::Of(world).GetQualityLevel(); }
    // The one-shots queued since the last call.
    std::vector<ew::OneShot> Sounds() { return ew::AudioListener::Of(world).TakePendingOneShots(); }
    // Searches every object of the world by name, not the children of one object, and returns the
    // first match or null.
    ew::SceneObject* Child(const std::string& name) {
        for (auto& o : world.objects())
            if (o->name == name) return o.get();
        return nullptr;
    }

    ew::World world;
    InputManager* input = nullptr;
    ew::SceneObject* manager = nullptr;
    ew::SceneObject* canvas = nullptr;
    SettingManager* settings = nullptr;

  private:
    ew::World::Scope scope_;
};

}  // namespace

// ---- start-up ------------------------------------------------------------------------------------

TEST(SettingsStartup, FreshInstallStartsInEnglishWithSoundVibrationAndQualityOne) {
    // No preference is written before Build, so each value below is a default and not something
    // read back from the store.
    SettingsWorld w;
    SettingManager& s = w.Build();
    EXPECT_EQ(SettingManager::Instance(), &s);
    EXPECT_EQ(s._Language, 0);
    EXPECT_TRUE(s._IsSound);
    EXPECT_TRUE(s._IsVibro);
    EXPECT_EQ(s._CurrentQualityID, 1);
    EXPECT_EQ(w.Quality(), 1);
    EXPECT_FLOAT_EQ(w.input->_CameraSensity, 5.0f);  // the input manager's own default
    EXPECT_FALSE(w.AudioPaused());
    EXPECT_EQ(s._LanguageTxt->text, "English");
    EXPECT_EQ(s._LanguageImg->sprite, "flag_en");
    EXPECT_EQ(w.world.time.targetFrameRate, 30);
    // The canvas stays hidden until a player spawns; the panels are closed.
    EXPECT_FALSE(w.canvas->activeSelf());
    EXPECT_FALSE(s._SettingPanel->activeSelf());
    EXPECT_FALSE(s.WinPanel->activeSelf());
    EXPECT_FALSE(s.LosePanel->activeSelf());
    // Applying the default level changes nothing, so nothing is written.
    EXPECT_FALSE(w.prefs().HasKey("_CurrentQualityID"));
    EXPECT_FALSE(w.prefs().HasKey("Sound"));
    // The sound button shows its "on" face; the quality button in use is highlighted.
    EXPECT_TRUE(s._soundIconActive->activeSelf());
    EXPECT_FALSE(s._soundIconDeactive->activeSelf());
    ASSERT_EQ(s._QualityButtons.size(), 3u);
    EXPECT_EQ(s._QualityButtons[1]->color, s._SelectColor);
    EXPECT_EQ(s._QualityButtons[0]->color, s._UnselectColor);
}

// The pairs in stored are written before the build, and the other fields are what must be seen
// afterwards. A key that a case leaves out keeps its default, so each case shows the effect of its
// own keys alone.
struct StoredCase {
    const char* name;
    std::vector<std::pair<const char*, int>> stored;
    bool sound, vibro;
    int quality, language;
    float sensitivity;
    const char* title;  // the settings panel's title in the stored language
    // Google Test finds this by its name and prints the case's name in messages instead of the raw
    // bytes of the struct.
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsStored : public ::testing::TestWithParam<StoredCase> {};

TEST_P(SettingsStored, AreAppliedAtStart) {
    const StoredCase& c = GetParam();
    SettingsWorld w;
    for (auto [key, value] : c.stored) w.prefs().SetInt(key, value);
    SettingManager& s = w.Build();
    EXPECT_EQ(s._IsSound, c.sound);
    EXPECT_EQ(s._IsVibro, c.vibro);
    EXPECT_EQ(w.AudioPaused(), !c.sound);
    EXPECT_EQ(s._soundIconActive->activeSelf(), c.sound);
    EXPECT_EQ(s._soundIconDeactive->activeSelf(), !c.sound);
    EXPECT_EQ(s._CurrentQualityID, c.quality);
    EXPECT_EQ(w.Quality(), c.quality);
    EXPECT_EQ(s._Language, c.language);
    EXPECT_FLOAT_EQ(w.input->_CameraSensity, c.sensitivity);
    EXPECT_EQ(s.languageSetups.front().textUI->text, c.title);
}

// The expected values follow the order sound, vibro, quality, language, sensitivity, title. For
// example, "cheapQuality" stores level 0 and expects true, true, 0, 0, 5: only the quality differs
// from a fresh start, and 5 is the input manager's own default.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsStored,
    ::testing::Values(
        StoredCase{"soundOff", {{"Sound", 0}}, false, true, 1, 0, 5, "Settings"},
        // Only exactly 1 counts as on.
        StoredCase{"soundTwoIsOff", {{"Sound", 2}, {"Vibro", 5}}, false, false, 1, 0, 5, "Settings"},
        StoredCase{"vibroOff", {{"Vibro", 0}}, true, false, 1, 0, 5, "Settings"},
        StoredCase{"cheapQuality", {{"_CurrentQualityID", 0}}, true, true, 0, 0, 5, "Settings"},
        StoredCase{"highQuality", {{"_CurrentQualityID", 2}}, true, true, 2, 0, 5, "Settings"},
        StoredCase{"french", {{"_Language", 3}}, true, true, 1, 3, 5, "Paramètres"},
        StoredCase{"russian", {{"_Language", 1}}, true, true, 1, 1, 5, "Настройки"},
        StoredCase{"sensitivity", {{"_CameraSensity", 8}}, true, true, 1, 0, 8, "Settings"},
        // Values no build knows fall back to the defaults instead of selecting nothing.
        StoredCase{"unknownLanguage", {{"_Language", 17}}, true, true, 1, 0, 5, "Settings"},
        StoredCase{"unknownQuality", {{"_CurrentQualityID", -3}}, true, true, 1, 0, 5, "Settings"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStartup, StoredSoundOffSilencesSoundsFromTheFirstFrame) {
    SettingsWorld w;
    w.prefs().SetInt("Sound", 0);
    SettingManager& s = w.Build();
    // Empties the queue of anything the build put there, so the final check sees just the three
    // sounds asked for below.
    w.Sounds();
    s.Click_1();
    s.LevelUp();
    // This source does not belong to the SettingManager, so its silence shows that the stored
    // setting acts on the whole world's audio and not merely inside Click_1 and LevelUp.
    auto* src = w.world.CreateObject("Other")->AddComponent<ew::AudioSource>();
    src->PlayOneShot(ew::AudioClip::Create("Chop", 0.2f));
    EXPECT_TRUE(w.Sounds().empty());
}

TEST(SettingsStartup, FirstSettingManagerStaysTheInstance) {
    SettingsWorld w;
    SettingManager& first = w.Build();
    ew::SceneObject* again = nullptr;
    {
        ew::World::BuildScope build(w.world);
        again = w.world.CreateObject("RoomManager");
        content::AddSettings(w.world, again);
    }
    // A second settings piece in the same world does not take over, so pointers to the first
    // manager stay current. The skin menu's manager does the opposite: there the newer one
    // replaces the older.
    EXPECT_EQ(SettingManager::Instance(), &first);
}

// ---- the frame-rate probe --------------------------------------------------------------------------

struct ProbeCase {
    const char* name;
    // Frame rates in turn, each for the given seconds.
    std::vector<std::pair<double, double>> phases;  // {fps, seconds}
    int expectedQuality;
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsProbe : public ::testing::TestWithParam<ProbeCase> {};

// Each phase is turned into whole frames of equal length: 26 fps for 16 s gives 416 frames of 1/26
// s. Every case lasts 16 s in total, which takes it past the third sample at about 15 s.
TEST_P(SettingsProbe, DropsToTheCheapestLevelOnlyWhenAllThreeAveragesAreSlow) {
    const ProbeCase& c = GetParam();
    SettingsWorld w;
    SettingManager& s = w.Build();
    for (auto [fps, seconds] : c.phases) w.Frames(static_cast<int>(std::lround(fps * seconds)), 1.0 / fps);
    w.Frames(2, 0.01);
    // Without this check, a case that expects level 1 could pass simply because the probe had not
    // reached its decision yet.
    EXPECT_GT(s.treeFPS, 0.0f) << "the probe has taken its third sample";
    EXPECT_EQ(w.Quality(), c.expectedQuality);
    EXPECT_EQ(s._CurrentQualityID, c.expectedQuality);
    // A drop is written to the preferences so that it lasts. When the level is left alone, the key
    // must stay absent, as on a fresh install.
    if (c.expectedQuality == 0)
        EXPECT_EQ(w.prefs().GetInt("_CurrentQualityID", -1), 0);
    else
        EXPECT_FALSE(w.prefs().HasKey("_CurrentQualityID"));
}

// The averages are total frames over total time. "fastAtTheStartOnly" reads 40, then 250 frames /
// 10 s = 25, then 300 / 15 = 20, and the fast first sample keeps level 1.
// "recoversByTheThirdSample" reads 20, 20 and 500 / 15 = 33.3, so the last one saves it. The two
// steady cases put the limit between 26 and 27 fps.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsProbe,
                         ::testing::Values(ProbeCase{"steady26", {{26, 16}}, 0},
                                           ProbeCase{"steady27", {{27, 16}}, 1},
                                           ProbeCase{"fastAtTheStartOnly", {{40, 5}, {10, 11}}, 1},
                                           // 10 fps, then 30: the windows of 5 s would read 30, but the
                                           // averages since start are 10, 20 and 23.3.
                                           ProbeCase{"averagesSinceStart", {{10, 5}, {30, 11}}, 0},
                                           ProbeCase{"recoversByTheThirdSample", {{20, 10}, {60, 6}}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsProbe, SamplesAreTakenEveryFiveSecondsOfGameTime) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    // These 104 frames make 4 s, just short of the first sample. The next 52 bring the clock to 6
    // s, past the first sample and well before the second at 10 s.
    w.Frames(26 * 4, 1.0 / 26);
    EXPECT_EQ(s.firstFPS, 0.0f);
    w.Frames(26 * 2, 1.0 / 26);
    EXPECT_NEAR(s.firstFPS, 26.0f, 0.5f);
    EXPECT_EQ(s.twoFPS, 0.0f);
    // With the game paused the probe waits.
    w.world.time.timeScale = 0;
    // Ten more seconds of frames would carry the clock from 6 s to 16 s, but with a time scale of
    // 0 game time stands still and the second sample is not taken.
    w.Frames(26 * 10, 1.0 / 26);
    EXPECT_EQ(s.twoFPS, 0.0f);
}

TEST(SettingsProbe, QualityDroppedBySlowDeviceIsKeptOnTheNextStart) {
    {
        SettingsWorld w;
        w.Build();
        w.Frames(26 * 16, 1.0 / 26);
        ASSERT_EQ(w.prefs().GetInt("_CurrentQualityID", -1), 0);
    }
    // The next start reads the stored level (the store of a new world starts from what was saved).
    SettingsWorld next;
    // The level is put into the second world by hand, since each test world has its own preference
    // store.
    next.prefs().SetInt("_CurrentQualityID", 0);
    SettingManager& s = next.Build();
    // A steady 30 fps would not have caused a drop, so this shows that the probe does not raise a
    // stored level 0 back to 1 on a faster run.
    next.Frames(30 * 16, 1.0 / 30);
    EXPECT_EQ(s._CurrentQualityID, 0);
    EXPECT_EQ(next.Quality(), 0);
}

// ---- controls --------------------------------------------------------------------------------------

TEST(SettingsControls, SoundToggleClicksWithTheOldSettingPausesAudioAndStores) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    w.Sounds();

    // The click is requested before the setting flips. Turning the sound off can therefore still
    // be heard, while turning it on is silent.
    s.Sound();
    EXPECT_FALSE(s._IsSound);
    EXPECT_TRUE(w.AudioPaused());
    EXPECT_EQ(w.prefs().GetInt("Sound", -1), 0);
    EXPECT_FALSE(s._soundIconActive->activeSelf());
    EXPECT_TRUE(s._soundIconDeactive->activeSelf());
    // Taking the sounds also empties the queue, so the check after the second press sees nothing
    // left over from the first.
    auto off = w.Sounds();
    ASSERT_EQ(off.size(), 1u) << "the click of a sound that was on";
    EXPECT_EQ(off[0].clip->name, "Click_1");

    s.Sound();
    EXPECT_TRUE(s._IsSound);
    EXPECT_FALSE(w.AudioPaused());
    EXPECT_EQ(w.prefs().GetInt("Sound", -1), 1);
    EXPECT_TRUE(w.Sounds().empty()) << "no click while the sound was still off";
}

TEST(SettingsControls, ClickPitchIsRandomWithinTenPercentAndLevelUpKeepsIt) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    w.Sounds();
    // The start values lie outside the allowed range on the wrong sides, so the first shot
    // replaces both. If no shot were queued they would stay at 2 and 0, and the final lo < hi
    // check would fail.
    float lo = 2, hi = 0;
    for (int i = 0; i < 200; ++i) s.Click_1();
    for (const auto& shot : w.Sounds()) {
        lo = std::min(lo, shot.pitch);
        hi = std::max(hi, shot.pitch);
    }
    EXPECT_GE(lo, 0.9f);
    EXPECT_LE(hi, 1.1f);
    EXPECT_LT(lo, hi);
    // Click_1 leaves its last random pitch on the source. LevelUp plays with that pitch and does
    // not draw a new one.
    const float pitch = s._Source->pitch;
    s.LevelUp();
    auto shots = w.Sounds();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].clip->name, "LevelUp");
    EXPECT_EQ(shots[0].pitch, pitch);
}

TEST(SettingsControls, VibrationToggleStores) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    // Starts from the default, which is on, so the first toggle stores 0 and the second stores 1.
    s.Vibro();
    EXPECT_FALSE(s._IsVibro);
    EXPECT_EQ(w.prefs().GetInt("Vibro", -1), 0);
    s.Vibro();
    EXPECT_EQ(w.prefs().GetInt("Vibro", -1), 1);
}

TEST(SettingsControls, QualityButtonSwitchesLevelHighlightsItAndStores) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    s.QualitySettup(2);
    EXPECT_EQ(w.Quality(), 2);
    EXPECT_EQ(w.prefs().GetInt("_CurrentQualityID", -1), 2);
    // Every button is compared, since choosing level 2 must also take the highlight away from
    // button 1, which had it at start.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s._QualityButtons[i]->color, i == 2 ? s._SelectColor : s._UnselectColor);
    // An index the build does not have changes nothing.
    s.QualitySettup(7);
    EXPECT_EQ(w.Quality(), 2);
    EXPECT_EQ(s._CurrentQualityID, 2);
}

TEST(SettingsControls, SensitivityIsAppliedAtOnceAndStoredCutToAWholeNumber) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    // Setting the slider runs the change handler. The input manager gets the full 7.9, but the
    // preference is a whole number, so 7 is stored and the next start would begin with 7.
    s._Slider->SetValue(7.9f);
    EXPECT_FLOAT_EQ(w.input->_CameraSensity, 7.9f);
    EXPECT_EQ(w.prefs().GetInt("_CameraSensity", -1), 7);
}

TEST(SettingsControls, SensitivityChangeBeforeTheHudExistsOnlyFindsTheInputManager) {
    SettingsWorld w(/*withInput=*/false);
    SettingManager& s = w.Build();
    // The input manager appears after the settings were built, so they have no reference to it
    // yet. The first slider change is spent on finding it: 3 is neither applied nor stored. The
    // second change, to 4, does both.
    auto* input = w.world.CreateObject("Hud")->AddComponent<InputManager>();
    s._Slider->SetValue(3.0f);
    EXPECT_FLOAT_EQ(input->_CameraSensity, 5.0f) << "the first change only looks the manager up";
    EXPECT_FALSE(w.prefs().HasKey("_CameraSensity"));
    s._Slider->SetValue(4.0f);
    EXPECT_FLOAT_EQ(input->_CameraSensity, 4.0f);
    EXPECT_EQ(w.prefs().GetInt("_CameraSensity", -1), 4);
}

TEST(SettingsPanels, OpeningShowsThePanelWithTheCurrentSensitivity) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    // The value is changed directly on the input manager, so the slider can show 6.5 only if
    // opening the panel reads it from there.
    w.input->_CameraSensity = 6.5f;
    s.OpenSetting();
    EXPECT_TRUE(s._isOpen);
    EXPECT_TRUE(s._SettingPanel->activeSelf());
    EXPECT_FLOAT_EQ(s._Slider->value(), 6.5f);
    // Filling the slider must not go through the change handler, which would cut 6.5 to 6 and
    // store it although the player changed nothing.
    EXPECT_FALSE(w.prefs().HasKey("_CameraSensity")) << "showing the value does not store it";
    // OpenSetting is a toggle: a second call closes the panel.
    s.OpenSetting();
    EXPECT_FALSE(s._SettingPanel->activeSelf());
}

TEST(SettingsPanels, HidingTheCanvasClosesAnOpenPanelOnce) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    s.CanvasActive(true);
    EXPECT_TRUE(w.canvas->activeSelf());
    s.OpenSetting();
    s.CanvasActive(false);
    EXPECT_FALSE(w.canvas->activeSelf());
    // The flag has to be cleared together with the panel. If it stayed true, the next press of the
    // gear button would count as closing and the panel would not appear.
    EXPECT_FALSE(s._isOpen);
    EXPECT_FALSE(s._SettingPanel->activeSelf());
    s.CanvasActive(true);
    EXPECT_FALSE(s._isOpen) << "a closed panel stays closed";
}

TEST(SettingsPanels, GearButtonOnTheShownCanvasOpensThePanel) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    // The canvas is hidden after the build and must be shown before its buttons are clicked.
    s.CanvasActive(true);
    w.Frames(1);
    // The click goes through the event system, so this also tests that the content connects the
    // button to the manager, which a direct call to OpenSetting would miss.
    EXPECT_TRUE(ew::EventSystem::Of(w.world).ClickObject(w.Child("SettingsButton")));
    EXPECT_TRUE(s._isOpen);
    EXPECT_TRUE(ew::EventSystem::Of(w.world).ClickObject(w.Child("SoundButton")));
    EXPECT_FALSE(s._IsSound);
}

TEST(SettingsPanels, WinAndLosePanelsFollowTheirCalls) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    // Both panels are opened together because the calls are independent: showing one does not
    // close the other.
    s.Win(true);
    s.Lose(true);
    EXPECT_TRUE(s.WinPanel->activeSelf());
    EXPECT_TRUE(s.LosePanel->activeSelf());
    s.Win(false);
    s.Lose(false);
    EXPECT_FALSE(s.WinPanel->activeSelf());
    EXPECT_FALSE(s.LosePanel->activeSelf());
}

// ---- languages -------------------------------------------------------------------------------------

namespace {
// The texts stand in the order of the language numbers, 0 to 5, followed by the element that shows
// them. Each text is its own language code, so a wrong choice is plain to see.
LanguageSetup Six(ew::Text* t) {
    return LanguageSetup{"en", "ru", "de", "fr", "es", "pt", t};
}
// Capital letters set the world texts apart from the interface texts, so mixing up the two lists
// would show in a test.
LanguageSetup3D Six3D(ew::TextMesh* t) {
    return LanguageSetup3D{"EN", "RU", "DE", "FR", "ES", "PT", t};
}
}  // namespace

TEST(SettingsLanguages, SixPressesWalkTheCycleBackToTheStart) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    auto* text = w.world.CreateObject("Hint")->AddComponent<ew::Text>();
    auto* sign = w.world.CreateObject("Sign")->AddComponent<ew::TextMesh>();
    s.LanguagesAdd({Six(text)});
    s.LanguagesAdd3D({Six3D(sign)});

    // The lists begin with Russian because a press moves on before anything is shown: i = 0 gives
    // language 1, and i = 5 gives 6 % 6 = 0, English again.
    const char* names[] = {"Russian", "German", "French", "Spanish", "Portuguese", "English"};
    const char* ui[] = {"ru", "de", "fr", "es", "pt", "en"};
    const char* world3d[] = {"RU", "DE", "FR", "ES", "PT", "EN"};
    const char* flags[] = {"flag_ru", "flag_de", "flag_fr", "flag_es", "flag_pt", "flag_en"};
    for (int i = 0; i < 6; ++i) {
        s.Languages();
        EXPECT_EQ(s._Language, (i + 1) % 6);
        EXPECT_EQ(s._LanguageTxt->text, names[i]);
        EXPECT_EQ(s._LanguageImg->sprite, flags[i]);
        EXPECT_EQ(text->text, ui[i]);
        EXPECT_EQ(sign->text, world3d[i]);
        // The new language is stored on every press, so no separate save step is needed.
        EXPECT_EQ(w.prefs().GetInt("_Language", -1), (i + 1) % 6);
    }
}

TEST(SettingsLanguages, RegisteringAppliesTheCurrentLanguageAndClearingForgetsTexts) {
    SettingsWorld w;
    w.prefs().SetInt("_Language", 4);
    SettingManager& s = w.Build();
    // The settings piece has already registered texts of its own, so the counts below are compared
    // with this number and not with zero.
    const size_t own = s._AllLanguageSetups.size();
    auto* text = w.world.CreateObject("Hint")->AddComponent<ew::Text>();
    s.LanguagesAdd({Six(text)});
    // Registering is enough to show the stored language: number 4 picks the fifth text without any
    // press.
    EXPECT_EQ(text->text, "es");
    EXPECT_EQ(s._AllLanguageSetups.size(), own + 1);

    s.ClearLanguages();
    EXPECT_TRUE(s._AllLanguageSetups.empty());
    EXPECT_TRUE(s._AllLanguageSetups3D.empty());
    s.Languages();  // Portuguese; the cleared text is no longer switched
    EXPECT_EQ(text->text, "es");
    // The menu registers its own texts again.
    s.AddThisLanguage();
    // Clearing first is what keeps the count at its old value, with the piece's own texts
    // registered once. They are also switched at once, to language 5, which was chosen while they
    // were not registered.
    EXPECT_EQ(s._AllLanguageSetups.size(), own);
    EXPECT_EQ(s.languageSetups.front().textUI->text, "Configurações");
}

TEST(SettingsLanguages, WorldTextsWaitForAnInterfaceTextToBeRegistered) {
    ew::World world;
    ew::World::Scope scope(world);
    // The component is added without the content's settings piece, so no interface text is
    // registered at first. With Build, the piece's own texts would already be there and the
    // waiting could not be seen.
    auto* settings = world.CreateObject("Bare")->AddComponent<SettingManager>();
    settings->_Language = 2;
    auto* sign = world.CreateObject("Sign")->AddComponent<ew::TextMesh>();
    sign->text = "untouched";
    // The world text is remembered but not yet written. Registering the first interface text then
    // applies language 2 to both lists.
    settings->LanguagesAdd3D({Six3D(sign)});
    EXPECT_EQ(sign->text, "untouched");
    auto* text = world.CreateObject("Hint")->AddComponent<ew::Text>();
    settings->LanguagesAdd({Six(text)});
    EXPECT_EQ(text->text, "de");
    EXPECT_EQ(sign->text, "DE");
}

TEST(SettingsLanguages, TextsWhoseElementIsGoneAreSkipped) {
    SettingsWorld w;
    SettingManager& s = w.Build();
    auto* gone = w.world.CreateObject("Gone");
    auto* text = gone->AddComponent<ew::Text>();
    auto* kept = w.world.CreateObject("Kept")->AddComponent<ew::Text>();
    // The text about to vanish is registered ahead of the kept one, so the kept one changes only
    // if the loop skips the dead entry and goes on.
    s.LanguagesAdd({Six(text), Six(kept)});
    w.world.Destroy(gone);
    // The frame lets the destruction finish before the language switch goes through the registered
    // texts.
    w.Frames(1);
    s.Languages();
    EXPECT_EQ(kept->text, "ru");
}

TEST(SettingsLanguages, ChoosingATextFollowsTheLanguageOrder) {
    // The array has six entries, so the loop stays inside it only while kLanguageCount is no more
    // than six.
    const std::string t[] = {"a", "b", "c", "d", "e", "f"};
    for (int lang = 0; lang < kLanguageCount; ++lang)
        EXPECT_EQ(ChooseLanguageText(lang, t[0], t[1], t[2], t[3], t[4], t[5]), t[lang]);
    // A number outside the languages gets the first text, which matches the unknown stored
    // language falling back to English.
    EXPECT_EQ(ChooseLanguageText(9, t[0], t[1], t[2], t[3], t[4], t[5]), "a");
    EXPECT_EQ(LanguageName(5), "Portuguese");
    EXPECT_EQ(NextLanguage(5), 0);
}
