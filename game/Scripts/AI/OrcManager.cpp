/*
 * Turns night starts into raid waves. The night event reaches StartNextWave, which counts down the
 * skipped nights, picks a wave and hands it to the SpawnWave routine; that routine spawns
 * networked orcs one at a time and records the wave when it is done. Spawned orcs are kept in a
 * list which the raid switch and the report walk later.
 */
#include "AI/OrcManager.h"

#include <string>

#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/Network.h>

#include "AI/OrcMovement.h"
#include "Enviroment/DayNightCycle.h"

bool OrcManager::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

void OrcManager::Awake() {
    SetInstance(this);
}

void OrcManager::Start() {
    if (!_DayNightCycle) return;
    // Night starts are decided on the master; the manager acts only there as well.
    nightHandler_ = _DayNightCycle->OnNightStarted.Add([this] {
        // Mastership is tested when the event fires, not when subscribing, because it can change
        // during a session.
        if (IsMaster()) StartNextWave();
    });
}

void OrcManager::OnDestroy() {
    // The handler captures this, so it has to go before the manager does; 0 means none was added.
    if (_DayNightCycle && nightHandler_) _DayNightCycle->OnNightStarted.Remove(nightHandler_);
    nightHandler_ = 0;
}

void OrcManager::StartNextWave() {
    if (!IsMaster()) return;
    // From 4, four calls count down to 0 and the fifth gets past this test and resets the counter.
    if (skipNight >= 1) {
        --skipNight;
        return;
    }
    skipNight = SKIP_NIGHTS;
    ++currentWaveIndex;
    if (currentWaveIndex >= 0 && currentWaveIndex < static_cast<int>(waves.size())) {
        StartRoutine(SpawnWave(waves[static_cast<size_t>(currentWaveIndex)]));
    } else {
        // With three waves, indexes 0, 1 and 2 run; the next due night reaches 3, spawns nothing
        // and stores 1, so the due night after it runs index 2.
        currentWaveIndex = 1;
    }
}

ew::SceneObject* OrcManager::SpawnOrc(const std::string& templateName,
                                      const std::vector<ew::Ref<ew::Transform>>& points, bool raider) {
    // The list must not be empty, since the drawn number is used directly as an index.
    const ew::Transform* point =
        points[static_cast<size_t>(world().random.Range(0, static_cast<int>(points.size())))].get();
    if (!point) return nullptr;
    // A green raider is one on every peer (not only on this master's copy): a new master goes on raiding.
    return net::Network::Of(world()).Instantiate(
        templateName, point->position(), ew::Quaternion::identity(), net::Scope::Room,
        raider ? OrcMovement::RaiderData(OrcMovement::RAID_DETECTION) : net::Array{});
}

// The wave is taken by value because the routine outlives the call across its waits.
ew::Routine OrcManager::SpawnWave(WaveInfo wave) {
    std::vector<ew::Ref<ew::Transform>> points = wave.spawnPoints;
    // Without a spawn point the wave cannot place its first orc and ends there.
    if (points.empty()) co_return;
    for (int i = 0; i < wave.greenOrcCount; ++i) {
        if (ew::SceneObject* orc = SpawnOrc(greenOrcTemplate, points, true)) {
            if (auto* movement = orc->GetComponent<OrcMovement>()) {
                // The master's copy takes the raid settings at once, whether or not its Start has
                // read the instantiation data yet.
                movement->currentMode = OrcMode::Raid;
                movement->detectionRadius = OrcMovement::RAID_DETECTION;
            }
            activeOrcs.emplace_back(orc);
        }
        // The pause also follows a failed spawn, so an empty spawn point does not change the
        // wave's timing.
        co_await ew::WaitSeconds(delayBetweenSpawns);
    }
    for (int i = 0; i < wave.redOrcCount; ++i) {
        if (ew::SceneObject* orc = SpawnOrc(redOrcTemplate, points, false)) activeOrcs.emplace_back(orc);
        co_await ew::WaitSeconds(delayBetweenSpawns);
    }
    ew::Log::Info("Wave " + std::to_string(currentWaveIndex + 1) +
                  " started: " + std::to_string(wave.greenOrcCount) + " green, " +
                  std::to_string(wave.redOrcCount) + " red.");
    // Recorded after the last pause; a wave that ended early for lack of spawn points never
    // appears here.
    startedWaves_.push_back({currentWaveIndex + 1, wave.greenOrcCount, wave.redOrcCount, time().time});
}

void OrcManager::SetRaidModeToAll() {
    // Red orcs are switched too. Only the mode of this peer's copies changes, and each keeps its
    // own detection radius.
    for (auto& orc : activeOrcs) {
        if (!orc) continue;
        if (auto* movement = orc->GetComponent<OrcMovement>()) movement->currentMode = OrcMode::Raid;
    }
}

ew::Json OrcManager::WavesReport() const {
    ew::Json waves = ew::Json::array();
    for (const StartedWave& w : startedWaves_)
        waves.push_back({{"index", w.index}, {"green", w.green}, {"red", w.red}, {"at", w.at}});
    return waves;
}

void OrcManager::ReportState(ew::Json& out) const {
    int alive = 0;
    for (const auto& orc : activeOrcs)
        if (orc) ++alive;
    out["skipNight"] = skipNight;
    out["currentWaveIndex"] = currentWaveIndex;
    out["raidOrcsAlive"] = alive;
    out["waves"] = WavesReport();
}
