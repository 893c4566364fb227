/*
 * Loads the scene named in _SceneName when the component starts.
 */
#include "Managers/LoadedScene.h"

#include <engine/World.h>

void LoadedScene::Start() {
    world().LoadScene(_SceneName);
}
