/*
 * Names the two scene builders for the world, then hands it over for template registration.
 */
#include "content/Content.h"

#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void RegisterContent(ew::World& world) {
    world.RegisterScene("MainMenu", BuildMainMenu);
    world.RegisterScene("GameScene", BuildGameScene);
    RegisterTemplates(world);
}

}  // namespace content
