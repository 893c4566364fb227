// The "Player" template: one networked object per player, tagged "Player", its transform streamed from
// the owner to the other peers. The room manager network-instantiates it (player scope) at a spawn point.
#include <engine/World.h>
#include <net/scene/NetworkedObject.h>

#include "content/Pieces.h"

namespace content {

void RegisterPlayerTemplate(ew::World& world) {
    world.RegisterTemplate("Player", [](ew::World& w) {
        auto* root = w.CreateObject("Player");
        root->tag = "Player";
        auto* view = root->AddComponent<net::NetworkedObject>();
        view->observeTransform = true;
        return root;
    });
}

}  // namespace content
