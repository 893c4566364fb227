/*
 * Keeps a listener registered with one network client; client_ doubles as the subscribed flag, so
 * repeating a call changes nothing, and it is compared before it is used.
 */
#include "AI/ClientListening.h"

#include <engine/World.h>
#include <net/scene/Network.h>

void ClientListening::Set(ew::World& world, net::Listener* listener, bool on) {
    if (on && !client_) {
        auto& client = net::Network::Of(world).client();
        client.AddListener(listener);
        client_ = &client;
    } else if (!on && client_) {
        auto* network = world.FindService<net::Network>();
        if (network && &network->client() == client_) client_->RemoveListener(listener);
        client_ = nullptr;
    }
}
