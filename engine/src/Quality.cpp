// Quality levels.
#include "engine/Quality.h"

#include "engine/Log.h"
#include "engine/World.h"

namespace ew {

QualitySettings::QualitySettings()
    : levels_{{"Low", 0, 80, false, 0}, {"Medium", 40, 150, true, 0}, {"High", 80, 300, true, 4}} {}

QualitySettings::QualitySettings(World& world) : QualitySettings() {
    world_ = &world;
}

namespace {
// Uses the world's own logger when there is a world, otherwise the current global one.
void Warn(World* w, const std::string& text) {
    (w ? w->logger : Log::Current()).Write(LogLevel::Warning, text);
}
}  // namespace

QualitySettings& QualitySettings::Of(World& world) {
    return world.Service<QualitySettings>();
}

void QualitySettings::SetLevels(std::vector<QualityLevel> levels) {
    // Refusing an empty list keeps at least one level, so the clamp below cannot produce -1.
    if (levels.empty()) {
        Warn(world_, "QualitySettings: a build needs at least one quality level");
        return;
    }
    levels_ = std::move(levels);
    // With level 2 selected and two new levels, the selection becomes 1. The changed event is not
    // raised for this.
    if (current_ >= static_cast<int>(levels_.size())) current_ = static_cast<int>(levels_.size()) - 1;
}

std::vector<std::string> QualitySettings::names() const {
    std::vector<std::string> out;
    for (auto& l : levels_) out.push_back(l.name);
    return out;
}

void QualitySettings::SetQualityLevel(int index) {
    if (index < 0 || index >= static_cast<int>(levels_.size())) {
        Warn(world_, "QualitySettings: no quality level " + std::to_string(index));
        return;
    }
    if (index == current_) return;
    // Stored before the event, so listeners that query the level already see the new one.
    current_ = index;
    changed.Invoke(index);
}

}  // namespace ew
