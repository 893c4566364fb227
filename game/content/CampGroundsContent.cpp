// Steps, rocks and the watchtower near the camp.
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void BuildCampGrounds(ew::World& world) { (void)world; }

}  // namespace content
