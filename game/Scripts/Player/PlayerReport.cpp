/*
 * Builds a snapshot of one player copy by reading the components that sit beside it, and changes
 * none of them. A missing networked object yields zeros and false, while a missing status or
 * movement component leaves its keys out.
 */
#include "Player/PlayerReport.h"

#include <engine/Json.h>
#include <engine/SceneObject.h>
#include <net/scene/NetworkedObject.h>

#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

// The view id keeps the sections of several players apart; copies without a networked object would
// share the name "player:0".
std::string PlayerReport::ReportName() const {
    auto* view = GetComponent<net::NetworkedObject>();
    return "player:" + std::to_string(view ? view->viewId() : 0);
}

void PlayerReport::ReportState(ew::Json& out) const {
    auto* view = GetComponent<net::NetworkedObject>();
    auto* status = GetComponent<PlayerStatus>();
    auto* movement = GetComponent<PlayerMovement>();
    ew::Vector3 p = transform().position();
    out["actor"] = view ? view->ownerActor() : 0;
    out["local"] = view && view->IsMine();
    out["position"] = ew::Json::array({ew::JsonFloat(p.x), ew::JsonFloat(p.y), ew::JsonFloat(p.z)});
    if (status) {
        out["health"] = ew::JsonFloat(status->_Health);
        out["armor"] = ew::JsonFloat(status->_ArmorHeath);
        out["hunger"] = ew::JsonFloat(status->_Hunger);
        out["downed"] = status->_Downed;
        out["skin"] = status->_SkinID;
    }
    if (movement) {
        // Computed at the moment of the call, whereas the two flags after it are plain stored
        // fields.
        out["movement"] = movement->MovementState();
        out["firstPerson"] = movement->_IsFirstPerson;
        out["inHand"] = movement->_InHand;
    }
}
