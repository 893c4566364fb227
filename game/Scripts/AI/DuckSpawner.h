#pragma once
// DuckSpawner: a pond's group of ducks that appears when a player comes near and hides when all left.
//
// The presence, showing, hiding and refill are those of every creature group (CreatureGroup). A pond's
// ducks hang under the spawner's own object on the master, and a hide leaves a duck shown while it flees
// on the receiving peer: only the master's copy knows a flight, so other peers hide a fleeing duck that
// the master keeps.
#include "AI/CreatureGroup.h"

class DuckSpawner : public CreatureGroup {
  protected:
    ew::Transform* MemberParent() override;
    bool StaysShown(ew::SceneObject* member) const override;
};
