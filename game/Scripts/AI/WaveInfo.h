#pragma once
// WaveInfo: one raid wave of the orc manager: how many green and red orcs, and where they may appear.
#include <vector>

#include <engine/Ref.h>

namespace ew {
class Transform;
}

struct WaveInfo {
    int greenOrcCount = 0;
    int redOrcCount = 0;
    std::vector<ew::Ref<ew::Transform>> spawnPoints;  // at least one is needed
};
