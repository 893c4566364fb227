// Hand-held tools and the interactor (filled in by the tools work).
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void RegisterToolTemplates(ew::World&) {}

void AddInteractionParts(ew::World&, ew::SceneObject*) {}

}  // namespace content
