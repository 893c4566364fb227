#pragma once
// OrcManager: the raid waves of the game scene.
//
// StartNextWave() is called once per night start on the master (the scene binds it to the clock's night
// event through `_DayNightCycle`). Four calls out of five are skipped; on the fifth the next wave of
// `waves` starts: its green orcs (raiders that walk to the campfire and notice players 30 m away) and then
// its red orcs (as their template has them) appear one by one at random spawn points of the wave,
// `delayBetweenSpawns` seconds of game time apart, and the debug line "Wave {n} started: {g} green, {r}
// red." is written. Past the last wave the index goes back to 1, so later cycles repeat from the third
// wave on.
//
// The counters are the local copy's: a new master continues with its own (the skips of a fresh copy).
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/World.h>

#include "AI/WaveInfo.h"
#include "Managers/StateReport.h"

class DayNightCycle;

class OrcManager : public ew::Component, public StateReport, public ew::WorldSingleton<OrcManager> {
  public:
    static constexpr int SKIP_NIGHTS = 4;

    // One started wave, as the runner reports it.
    struct StartedWave {
        int index = 0;  // 1-based, as in the debug line
        int green = 0;
        int red = 0;
        double at = 0;  // game time of the world when the wave routine finished spawning
    };

    // ---- fields, in declaration order ---------------------------------------------------------------
    std::string greenOrcTemplate;
    std::string redOrcTemplate;
    std::vector<WaveInfo> waves;
    float delayBetweenSpawns = 0.3f;
    int currentWaveIndex = -1;
    std::vector<ew::Ref<ew::SceneObject>> activeOrcs;
    int skipNight = SKIP_NIGHTS;
    // The clock whose night start calls StartNextWave (set by the scene; may be empty).
    ew::Ref<DayNightCycle> _DayNightCycle;

    // ---- operations ---------------------------------------------------------------------------------
    void StartNextWave();
    void SetRaidModeToAll();

    const std::vector<StartedWave>& startedWaves() const { return startedWaves_; }
    // The started waves as the runner's report lists them: [{"index", "green", "red", "at"}].
    ew::Json WavesReport() const;

    // ---- StateReport --------------------------------------------------------------------------------
    std::string ReportName() const override { return "orcManager"; }
    void ReportState(ew::Json& out) const override;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    bool IsMaster() const;
    ew::Routine SpawnWave(WaveInfo wave);
    ew::SceneObject* SpawnOrc(const std::string& templateName,
                              const std::vector<ew::Ref<ew::Transform>>& points, bool raider);

    int nightHandler_ = 0;
    std::vector<StartedWave> startedWaves_;
};
