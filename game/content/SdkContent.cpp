// Menu piece: Sdk.
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void BuildSdkObjects(ew::World& world) { (void)world; }

}  // namespace content
