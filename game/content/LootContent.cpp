// Loot templates (filled in by the loot work).
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void RegisterLootTemplates(ew::World&) {}

}  // namespace content
