#pragma once
// What a peer's world shows of the gathering loop, watched after every frame: the campfire's levels and
// the fuel added to it, the rain, and at the end the trees, the loot lying about and each player's
// inventory. Read only: the watch never changes the world.
#include <vector>

#include <engine/Json.h>

namespace ew {
class World;
class SceneObject;
}  // namespace ew

namespace sim {

class WorldWatch {
  public:
    explicit WorldWatch(ew::World& world) : world_(world) {}

    // After a frame at clock time `now`.
    void AfterFrame(double now);

    // The report's `gathering` section: trees, loose loot, the fire's feeding and levels, rain, days.
    ew::Json Report() const;
    // A player object's inventory as its peer sees it (stacks with id, amount and wet flag, the equipped
    // id, the units carried); null for a copy whose inventory this peer does not run.
    static ew::Json Inventory(ew::SceneObject* player);

    struct Trees {
        int standing = 0, cut = 0;
        int standingByLevel[4] = {0, 0, 0, 0};
        int cutByLevel[4] = {0, 0, 0, 0};
    };
    Trees CountTrees() const;
    // Logs fed to the campfire as this world reports them (the game's own "put_logs_fire" events). Only
    // the room's master feeds the fire, so other peers count none; the fuel added is seen everywhere.
    int LogsFed() const;
    double fuelAdded() const { return fuelAdded_; }
    int fireLevel() const { return level_; }
    double fireFuel() const { return fuel_; }
    int levelUps() const { return static_cast<int>(levelUps_.size()); }
    int rainShowers() const { return static_cast<int>(showers_.size()); }
    int day() const;

    // The report's `status` section: the peer's own player's hunger and health over time (a sample every
    // `kStatusEvery` seconds and the lowest values), how often it went down, and its armor as the HUD's
    // armor bar shows it (`armor` now, `maxArmor` the most it showed; points of the armor's maximum).
    ew::Json StatusReport() const;
    int timesDowned() const { return timesDowned_; }
    float maxArmor() const { return maxArmor_; }
    static constexpr double kStatusEvery = 30;
    // Seconds without a take that end a stretch of the fire's `drains` (a raider takes once a second).
    static constexpr double kDrainGap = 2.5;

  private:
    struct LevelUp {
        double t;
        int level;
    };
    // Most fuel counted as added in one frame (several logs landing together); a larger jump is a copy
    // of the fire brought up to date.
    static constexpr double kMostAddedPerFrame = 100;

    struct Shower {
        double start, end;  // end < 0: still raining
    };
    // A stretch of time in which raiders took fuel from the campfire (the world's creature census rose
    // at least every `kDrainGap` seconds), with the fire's fuel before the first and after the last take.
    // The census counts on the peer that runs the raiders (the master): other peers list none.
    struct Drain {
        double start, end;
        double drained;
        double fuelBefore, fuelAfter;
    };

    ew::World& world_;
    bool fireSeen_ = false;
    int level_ = 0;
    int maxLevel_ = -1;
    int startLevel_ = 0;
    double startFuel_ = 0;
    double fuel_ = 0;
    double energy_ = 0;  // fuel plus the capacities of the levels passed: rises by exactly what is added
    double fuelAdded_ = 0;
    std::vector<LevelUp> levelUps_;
    std::vector<Shower> showers_;
    bool raining_ = false;
    std::vector<Drain> drains_;
    double drainedSeen_ = 0;  // the census's total when last looked at
    double now_ = 0;

    // The own player's status (hunger lives on the owner's copy alone).
    struct StatusSample {
        double t;
        float hunger, health;
        bool downed;
    };
    std::vector<StatusSample> status_;
    bool statusSeen_ = false;
    float minHunger_ = 0, minHealth_ = 0;
    bool downed_ = false;
    int timesDowned_ = 0;
    double nextSample_ = 0;
    float armor_ = 0, maxArmor_ = 0;
};

}  // namespace sim
