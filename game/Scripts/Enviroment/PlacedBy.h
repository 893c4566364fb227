#pragma once
// SentByPlacer: whether the remote call being handled on a building came from the player who placed it
// (the player who created its networked object) or from whoever controls it now. Buildings take their
// preview, activation and catch calls from that player only; anything else is logged with `tag` and
// dropped by the caller.
#include <string>

#include <engine/Log.h>
#include <net/scene/NetworkedObject.h>

inline bool SentByPlacer(const net::NetworkedObject* view, const char* tag) {
    if (!view) return true;  // not networked: the call is local
    const int sender = view->currentRpc().sender;
    if (sender == view->creatorActor() || sender == view->ownerActor()) return true;
    ew::Log::Warning(std::string(tag) + " Ignored a call on '" + view->gameObject()->name + "' from actor " +
                     std::to_string(sender) + ", who did not place it");
    return false;
}
