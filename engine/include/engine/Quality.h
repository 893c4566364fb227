#pragma once
// QualitySettings: the graphics quality levels of the build and the one in use (one per world:
// `world.Service<ew::QualitySettings>()`). Level 0 is the cheapest; level 1 is the default. The client
// reads the current level's values every frame. The target frame rate lives in `world.time.targetFrameRate`.
#include <string>
#include <vector>

#include "engine/Event.h"

namespace ew {

class World;

struct QualityLevel {
    std::string name;
    float shadowDistance = 0;  // metres; 0 draws no shadows
    float drawDistance = 150;  // metres; the camera's far limit for scenery
    bool particles = true;     // particle systems are drawn
    int antiAliasing = 0;      // samples (0, 2, 4)
};

class QualitySettings {
  public:
    QualitySettings();
    explicit QualitySettings(World& world);  // logs to the world's logger
    static QualitySettings& Of(World& world);

    // The levels, cheapest first. Content may replace them; the current index is kept in range.
    const std::vector<QualityLevel>& levels() const { return levels_; }
    void SetLevels(std::vector<QualityLevel> levels);
    std::vector<std::string> names() const;

    int GetQualityLevel() const { return current_; }
    const QualityLevel& current() const { return levels_[current_]; }
    // Switches level; out-of-range indices are ignored (and logged). Raises `changed` when it changes.
    void SetQualityLevel(int index);
    Event<int> changed;

  private:
    std::vector<QualityLevel> levels_;
    int current_ = 1;
    World* world_ = nullptr;
};

}  // namespace ew
