/*
 * Puts the icon into the register shared by the boards from Start until OnDestroy, and answers
 * their queries for sprite and position from live state.
 */
#include "Enviroment/MapIcon.h"

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Minimap.h"

const std::string& MapIcon::Sprite() const {
    auto* view = gameObject()->GetComponentInParent<net::NetworkedObject>();
    return view && view->IsMine() ? iconForSelf : iconForOther;
}

ew::Vector3 MapIcon::Position() const {
    return transform().position();
}

void MapIcon::Start() {
    Minimap::Register(this);
}

void MapIcon::OnDestroy() {
    Minimap::Unregister(this);
}
