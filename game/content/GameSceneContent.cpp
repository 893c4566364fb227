// The world scene, assembled from its pieces.
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void BuildGameScene(ew::World& world) {
    BuildGroundAndSpawns(world);
    BuildCampfireAndSky(world);
    BuildCampGrounds(world);
}

void BuildGroundAndSpawns(ew::World& world) { (void)world; }

void RegisterTemplates(ew::World& world) {
    RegisterMenuTemplates(world);
    RegisterPlayerTemplate(world);
    RegisterCampfireTemplates(world);
}

}  // namespace content
