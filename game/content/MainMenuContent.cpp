// The menu scene: the process-wide managers and the menu interface.
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

void BuildMainMenu(ew::World& world) { (void)world; }
void RegisterMenuTemplates(ew::World& world) { (void)world; }

}  // namespace content
