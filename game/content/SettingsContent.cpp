// Menu piece: Settings.
#include <engine/World.h>

#include "content/Pieces.h"

namespace content {

ew::SceneObject* AddSettings(ew::World& world, ew::SceneObject* managerObject) {
    (void)world;
    (void)managerObject;
    return nullptr;
}

}  // namespace content
