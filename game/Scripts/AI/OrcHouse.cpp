#include "AI/OrcHouse.h"

#include <engine/SceneObject.h>
#include <engine/Transform.h>

#include "AI/OrcMovement.h"

bool OrcHouse::IsChasing(const OrcMovement* m) {
    return m && m->IsChasing();
}

ew::Transform* OrcHouse::MemberParent() {
    return groupRoot.get();
}

bool OrcHouse::StaysShown(ew::SceneObject* member) const {
    return IsChasing(member->GetComponent<OrcMovement>());
}
