#pragma once
// DayNightCycle: the world clock of the game scene. It turns the sun, blends fog and ambient light
// between a day and a night look, decides when night begins and ends, counts survived days and shows
// the count on the HUD, starts and stops rain (with a local rain effect that follows the local player),
// plays the day or night ambience, and declares the victory when the day count reaches its maximum.
//
// Authority: only the room's master advances the clock. Every frame it sends the whole clock state
// ("SyncState": time of day, rain, day) to the others buffered, keeping only the newest copy, so a peer
// that joins later, or one that becomes master, continues from the last state it received. Other peers
// never advance time; they apply what arrives. Night and day events, rain and the victory are decided
// on the master.
//
// A cycle is `dayLength` + `nightLength` seconds (at least 1). The sun points straight up at the start of
// a cycle, straight down after `dayLength`, and up again at the end; a day is counted at `dawnTime`
// (a quarter of `dayLength`) into each cycle. With the defaults: 400 s cycles, the day counted at 62.5 s,
// sunrise at 125 s, sunset at 325 s, and the clock starts at 100 s.
//
// Instance() is the last one created.
#include <string>

#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Event.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Render.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>

#include "Managers/StateReport.h"

class PlayerCanvas;
class SettingManager;
namespace net {
class NetworkedObject;
}

class DayNightCycle : public ew::Component, public StateReport, public ew::WorldSingleton<DayNightCycle> {
  public:
    static constexpr float RAIN_FIRST_CHECK = 10;     // seconds after the local player spawned
    static constexpr float RAIN_CHECK_INTERVAL = 30;  // seconds between rain checks
    static constexpr float VICTORY_RETURN_DELAY = 5;  // seconds from the win panel to the menu
    static constexpr float NIGHT_BAND = 0.02f;        // the night flag changes only outside ±this

    // ---- set by content ---------------------------------------------------------------------------
    ew::Ref<ew::Light> _DirectionalLight;  // the sun
    float dayLength = 250;
    float nightLength = 150;
    float startTime01 = 0.25f;  // where the clock starts, as a fraction of a cycle
    float rainChance = 0.3f;
    float rainDuration = 60;
    ew::Color dayFogColor{0.7f, 0.8f, 0.9f, 1};
    ew::Color nightFogColor{0.05f, 0.07f, 0.1f, 1};
    float dayFogDensity = 0.01f;
    float nightFogDensity = 0.03f;
    float dayAmbientIntensity = 1;
    float nightAmbientIntensity = 0.3f;
    std::string rainFollowTemplate;  // template of the local rain effect
    float rainYOffset = 3;
    float followLerp = 12;
    int currentDay = 1;
    int maxDays = 99;
    int nightMultiplier = 1;
    ew::Ref<ew::Text> dayUIText;
    ew::Event<> OnDayStarted, OnNightStarted, OnRainStarted, OnRainStopped;

    // ---- state --------------------------------------------------------------------------------------
    float timeOfDay = 0;  // seconds into the current cycle, 0 <= t < TotalDuration()
    bool isRaining = false;
    bool isNight = false;
    bool gameEnded = false;
    ew::Ref<ew::Transform> localPlayer;
    ew::Ref<ew::SceneObject> localRainFX;
    float dawnTime = 0;
    bool dayCounted = false;
    ew::Ref<ew::AudioSource> ambienceSource;
    ew::AudioClipPtr dayAmbience, nightAmbience;
    bool _ActiveDayAmbient = false;
    ew::Ref<ew::AudioSource> rainSource;
    ew::AudioClipPtr rainLoop;
    ew::Ref<PlayerCanvas> _PlayerCanvas;  // set when the local player's HUD is built
    ew::Ref<SettingManager> _SettingManager;

    // ---- read by other components -------------------------------------------------------------------
    bool IsRaining() const { return isRaining; }
    bool IsNight() const { return isNight; }
    int CurrentDay() const { return currentDay; }
    float TotalDuration() const;

    // ---- operations -----------------------------------------------------------------------------------
    // Right after the local player spawned: on the master starts the rain loop; remembers the player;
    // shows the rain effect if it rains.
    void SetLocalPlayer(ew::Transform* player);
    void SetNightMultiplier(int multiplier);  // at least 1
    void DisableSound(bool off);              // mutes or unmutes the ambience and the rain
    // The master's victory, declared once.
    void EndGame();

    // Pure parts of the lighting, for tests and tools.
    // The sun's angle a (degrees) at time t of a cycle.
    static float SunAngle(float t, float dayLength, float nightLength);
    // The night factor for d = dot(the sun's forward, world down): 1 at d <= 0, 0 at d = 1.
    static float NightFactor(float d);
    // The prefix of the day label by language ("DAY : ", …; "" for other values).
    static const std::string& DayPrefix(int language);

    // ---- StateReport --------------------------------------------------------------------------------
    std::string ReportName() const override { return "dayNightCycle"; }
    void ReportState(ew::Json& out) const override;

    // ---- engine hooks ---------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    net::NetworkedObject* View() const;
    bool Ready() const;  // in a room, with a view id
    bool IsMaster() const;

    float WrapTime(float t) const;
    float SunDot() const;  // dot(the sun's forward, world down) now
    void RecomputeNightInitial();
    void RecomputeNightRunning();
    void ApplyLighting();
    void AdvanceDay();
    void UpdateDayLabel();
    void EnsureAmbience();
    void PlayAmbience(bool night);
    void SendState();

    void RainCheck();
    void StartRain();
    void StopRain();
    void PlayRainSound(bool on);
    // Night flag, lighting and the rain effect for the current time and rain state, at once.
    void ApplyClockState();
    void ShowRainFX();
    void HideRainFX();
    void FollowRainFX();

    void ApplySyncedState(float time, bool rain, int day);
    void ShowVictory();

    ew::Routine RainLoop();
    ew::Routine StopRainLater(float seconds);
    ew::Routine ReturnToMenu();

    bool started_ = false;
    bool syncedBeforeStart_ = false;  // a synced state arrived before the first frame
    ew::RoutineHandle rainLoop_;
    ew::RoutineHandle stopRain_;
    ew::RoutineHandle returnToMenu_;
    // What the day label shows, so it is rebuilt only when the day or the language changes.
    int shownDay_ = -1;
    int shownLanguage_ = -1;
};
