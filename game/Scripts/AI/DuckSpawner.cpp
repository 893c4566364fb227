/*
 * Hangs the group's ducks under this object and keeps a fleeing duck shown.
 */
#include "AI/DuckSpawner.h"

#include <engine/SceneObject.h>

#include "AI/DuckAI.h"

ew::Transform* DuckSpawner::MemberParent() {
    return &transform();
}

bool DuckSpawner::StaysShown(ew::SceneObject* member) const {
    auto* duck = member->GetComponent<DuckAI>();
    return duck && duck->isFleeing;
}
