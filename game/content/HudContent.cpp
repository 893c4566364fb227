// The HUD's backpack display, hints and offers (filled in by the HUD work).
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void AddHudParts(ew::World&, ew::SceneObject*) {}

}  // namespace content
