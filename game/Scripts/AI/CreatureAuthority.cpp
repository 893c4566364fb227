/*
 * Decides which peer may run or destroy a creature. Two tests are kept apart: IsMine tells who
 * controls an object, while OwnsIt compares the service's recorded owner with the local actor.
 * EnsureOwnershipToMasterSafe transfers at once or goes through WaitAndTransfer when the view id
 * is not there yet. RemoveDead and OwnerDestroy are the two ends of one exchange, used when
 * ownership is fixed and the owner has to do the destroying.
 */
#include "AI/CreatureAuthority.h"

#include <engine/Component.h>
#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

namespace CreatureAuthority {

namespace {

net::Network& NetOf(const net::NetworkedObject* view) {
    return net::Network::Of(view->world());
}

// The owner the service has on record for the object (0: the room's), not who controls it.
int RecordedOwner(const net::NetworkedObject* view) {
    auto info = NetOf(view).client().Object(view->viewId());
    return info ? info->owner : 0;
}

bool OwnsIt(const net::NetworkedObject* view) {
    int local = NetOf(view).LocalActor();
    // Without the zero test a local actor of 0 would match the room's owner 0 and pass for the
    // owner.
    return local != 0 && RecordedOwner(view) == local;
}

}  // namespace

bool IsMaster(const net::NetworkedObject* view) {
    if (!view) return false;
    auto& network = NetOf(view);
    return network.InRoom() && network.IsMasterClient();
}

bool IsMasterOwner(const net::NetworkedObject* view) {
    return IsMaster(view) && view->viewId() != 0 && view->IsMine();
}

bool OwnerGone(const net::NetworkedObject* view) {
    if (!view) return true;
    auto& client = NetOf(view).client();
    const net::RoomState* room = client.CurrentRoom();
    if (!room) return true;
    int owner = RecordedOwner(view);
    if (owner == 0) return true;
    const net::Player* p = room->Find(owner);
    // An inactive player is still listed in the room, so being found there is not enough to count
    // as present.
    return !p || p->inactive;
}

bool TakeOwnershipIfMaster(net::NetworkedObject* view) {
    // This goes by the recorded owner, so an object recorded as the room's (owner 0) is still
    // transferred to the master. IsMaster comes first because it also rejects a null view.
    if (!IsMaster(view) || view->viewId() == 0 || OwnsIt(view)) return false;
    return view->TransferOwnership(NetOf(view).LocalActor());
}

ew::Routine WaitAndTransfer(net::NetworkedObject& view) {
    float t = 0;
    while (view.viewId() == 0 && t < VIEW_ID_WAIT) {
        // Unscaled time keeps the limit at 3 real seconds even when game time is slowed or
        // stopped.
        t += view.time().unscaledDeltaTime;
        co_await ew::NextFrame();
    }
    // The master may have changed during the wait, so that is tested now. If the wait ran out, the
    // id is still 0 and nothing happens.
    TakeOwnershipIfMaster(&view);
}

bool RemoveDead(net::NetworkedObject* view) {
    if (!IsMaster(view) || view->viewId() == 0) return false;
    auto& network = NetOf(view);
    if (OwnsIt(view) || OwnerGone(view)) {
        network.Destroy(view->gameObject());
        return true;
    }
    auto info = network.client().Object(view->viewId());
    if (info && info->ownership == net::Ownership::Fixed) {
        // The owner is known to be present here, because OwnerGone was false above. The object
        // still exists when this returns, hence false.
        view->RpcToPlayer("RPC_OwnerDestroy", info->owner);
        return false;
    }
    view->TransferOwnership(network.LocalActor());
    network.Destroy(view->gameObject());
    return true;
}

void OwnerDestroy(net::NetworkedObject* view) {
    if (!view || view->viewId() == 0 || !OwnsIt(view)) return;
    NetOf(view).Destroy(view->gameObject());
}

void EnsureOwnershipToMasterSafe(ew::Component& creature, net::NetworkedObject* view,
                                 ew::RoutineHandle& routine) {
    if (!IsMaster(view)) return;
    if (view->viewId() == 0) {
        if (!routine.running() && creature.gameObject()->activeInHierarchy())
            routine = creature.StartRoutine(WaitAndTransfer(*view));
        return;
    }
    TakeOwnershipIfMaster(view);
}

void Subscription::Listen(ew::Component& owner, net::Listener* listener) {
    if (client_) return;
    client_ = &net::Network::Of(owner.world()).client();
    client_->AddListener(listener);
}

void Subscription::Stop(ew::Component& owner, net::Listener* listener) {
    if (!client_) return;
    auto* network = owner.world().FindService<net::Network>();
    if (network && &network->client() == client_) client_->RemoveListener(listener);
    client_ = nullptr;
}

}  // namespace CreatureAuthority
