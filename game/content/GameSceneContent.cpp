// The world scene.
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void BuildGameScene(ew::World& world) { (void)world; }

void RegisterTemplates(ew::World& world) { RegisterPlayerTemplate(world); }

}  // namespace content
