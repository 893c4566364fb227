#pragma once
// The rules every creature shares about who runs it and how a dead one leaves the room.
//
// The room's master owns every creature's networked object (the master-owner) and runs its behaviour;
// other peers only show what the master's messages and the object's state synchronisation tell them.
// These helpers are used by each creature's own EnsureOwnershipToMasterSafe, WaitAndTransfer and death
// handling.
#include <engine/Routine.h>

namespace ew {
class Component;
}
namespace net {
class Client;
class Listener;
class NetworkedObject;
}  // namespace net

namespace CreatureAuthority {

// How long a creature waits for its view id before it gives up asking for ownership (real time).
constexpr float VIEW_ID_WAIT = 3;

// The local peer is the master (in a room).
bool IsMaster(const net::NetworkedObject* view);
// The local peer is the master and controls the object.
bool IsMasterOwner(const net::NetworkedObject* view);
// The object's recorded owner is gone: none, inactive, or not a member of the current room (no room
// counts as gone).
bool OwnerGone(const net::NetworkedObject* view);

// What EnsureOwnershipToMasterSafe does once the view id is known: on the master that does not control
// the object, ask for ownership to the local player. True when a transfer was asked for.
bool TakeOwnershipIfMaster(net::NetworkedObject* view);
// The body of WaitAndTransfer: waits (frame by frame, real time) while the view id is 0, for at most
// VIEW_ID_WAIT seconds, then takes ownership if this peer is the master. The view must outlive the
// routine (it lives on the object of the component that runs it).
ew::Routine WaitAndTransfer(net::NetworkedObject& view);

// The removal of a dead creature, decided on the master: destroy it now when this peer owns it or its
// owner is gone; send "RPC_OwnerDestroy" to the owner alone when ownership is fixed; otherwise request
// ownership and network-destroy it at once (as ducks and orcs do; a creature that must wait a frame
// between the two does that itself). Returns true when the object was network-destroyed here.
bool RemoveDead(net::NetworkedObject* view);

// Handler of "RPC_OwnerDestroy": the owner destroys the object, anyone else does nothing.
void OwnerDestroy(net::NetworkedObject* view);

// EnsureOwnershipToMasterSafe as every creature has it: nothing unless this peer is the master; with
// the view id still 0, `creature` runs WaitAndTransfer (once at a time, in `routine`, while active);
// otherwise ownership is asked for at once when this peer does not control the object yet.
void EnsureOwnershipToMasterSafe(ew::Component& creature, net::NetworkedObject* view,
                                 ew::RoutineHandle& routine);

// A creature's subscription to its world's network events (the master's change above all). The
// network may be gone when the creature is (the world is closing) or have been given a new client since;
// only the client listened to is told to stop.
class Subscription {
  public:
    void Listen(ew::Component& owner, net::Listener* listener);
    void Stop(ew::Component& owner, net::Listener* listener);

  private:
    net::Client* client_ = nullptr;
};

}  // namespace CreatureAuthority
