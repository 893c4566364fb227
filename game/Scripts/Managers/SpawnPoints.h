#pragma once
// SpawnPoints: the places of the world scene where players appear. The room manager lives in the menu
// scene and survives scene loads, so it cannot hold the world scene's transforms itself; when it spawns
// the local player it takes the list from this component (the first one found in the world).
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Transform.h>

class SpawnPoints : public ew::Component {
  public:
    // In order: actor number 1 takes the first point, 2 the second, and so on round the list.
    std::vector<ew::Ref<ew::Transform>> _SpawnPoints;
};
