// The campfire and the sky of "GameScene".
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void BuildCampfireAndSky(ew::World& world) { (void)world; }
void RegisterCampfireTemplates(ew::World& world) { (void)world; }

}  // namespace content
