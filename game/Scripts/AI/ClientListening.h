#pragma once
// ClientListening: a component's subscription to its world's network client (room and master events).
//
// Set(world, listener, true) adds the listener to the world's current client once; Set(..., false)
// removes it from the client it was added to, if the world still has that client (the network may be
// gone while the world closes, or have been given another client since).
namespace ew {
class World;
}
namespace net {
class Client;
class Listener;
}  // namespace net

class ClientListening {
  public:
    void Set(ew::World& world, net::Listener* listener, bool on);

  private:
    net::Client* client_ = nullptr;
};
