/*
 * Instantiates one room-scoped scrap object at each point whose reference is set, on the room's
 * master alone.
 */
#include "Enviroment/ScrapWreck.h"

#include <engine/World.h>
#include <net/scene/Network.h>

void ScrapWreck::Start() {
    auto& network = net::Network::Of(world());
    if (!network.InRoom() || !network.IsMasterClient()) return;
    for (auto& p : _Points)
        if (p) network.Instantiate(_ScrapTemplate, p->position(), p->rotation(), net::Scope::Room);
}
