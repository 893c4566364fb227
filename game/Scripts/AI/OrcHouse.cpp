/*
 * Fills in what the shared creature-group logic leaves open for orcs: the parent for spawned
 * members, the test for who stays visible, and the state report, which resolves orc view ids
 * afresh each time.
 */
#include "AI/OrcHouse.h"

#include <string>

#include <engine/Json.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/OrcMovement.h"
#include "Enviroment/Fireplace.h"

// A null orc counts as not chasing, so a member without OrcMovement can be hidden.
bool OrcHouse::IsChasing(const OrcMovement* m) {
    return m && m->IsChasing();
}

ew::Transform* OrcHouse::MemberParent() {
    return groupRoot.get();
}

bool OrcHouse::StaysShown(ew::SceneObject* member) const {
    return IsChasing(member->GetComponent<OrcMovement>());
}

std::string OrcHouse::ReportName() const {
    auto* view = View();
    return "orcHouse:" + std::to_string(view ? view->viewId() : 0);
}

void OrcHouse::ReportState(ew::Json& out) const {
    int shown = 0, chasing = 0, targeting = 0;
    auto& network = net::Network::Of(world());
    for (int id : orcViewIds) {
        net::NetworkedObject* view = network.Find(id);
        auto* orc = view ? view->GetComponent<OrcMovement>() : nullptr;
        // Ids that resolve to no orc still count in "orcs", so "shown" can be lower without anyone
        // being hidden.
        if (!orc) continue;
        if (orc->gameObject()->activeSelf()) ++shown;
        if (IsChasing(orc)) ++chasing;
        if (orc->targetPlayer) ++targeting;
    }
    out["fireplaceLevel"] = _FireplaceLevel;
    // Reaching the level exactly opens the house; without a fireplace it reports closed.
    out["open"] = _Fireplace && _Fireplace->_Level >= _FireplaceLevel;
    out["playersInside"] = static_cast<int>(playersInside.size());
    out["orcs"] = static_cast<int>(orcViewIds.size());
    out["shown"] = shown;
    out["chasing"] = chasing;
    out["targetingAPlayer"] = targeting;
    out["refillPending"] = IsRespawnPending();
}
