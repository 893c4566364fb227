// Menu piece: SkinMenu.
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

ew::SceneObject* BuildSkinMenu(ew::World& world) {
    (void)world;
    return nullptr;
}

}  // namespace content
