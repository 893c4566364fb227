// The inventory's parts of the player (filled in by the inventory work).
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void RegisterInventoryTemplates(ew::World&) {}

void AddInventoryParts(ew::World&, ew::SceneObject*) {}

}  // namespace content
