// The forest and the tree template (filled in by the trees work).
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void BuildForest(ew::World&) {}

void RegisterTreeTemplates(ew::World&) {}

}  // namespace content
