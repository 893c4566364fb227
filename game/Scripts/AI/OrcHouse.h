#pragma once
// OrcHouse: an orc house in the forest with its group of patrolling orcs.
//
// The presence, showing, hiding and refill are those of every creature group (CreatureGroup). A house's
// orcs hang under `groupRoot` on the master when it is set, and a hide leaves an orc shown while it
// chases someone (its path has more than 1.5 m left). Only the master's copy of an orc walks, so the
// master picks the orcs to hide and every peer hides the same ones: an orc still chasing a player stays
// visible to everybody.
#include <engine/Ref.h>

#include "AI/CreatureGroup.h"
#include "Managers/StateReport.h"

class OrcMovement;

class OrcHouse : public CreatureGroup, public StateReport {
  public:
    ew::Ref<ew::Transform> groupRoot;  // parent of the spawned orcs on the master; may be empty

    static bool IsChasing(const OrcMovement* m);

    // ---- StateReport: the house's level, its players (master's copy) and what its orcs do -------------
    std::string ReportName() const override;
    void ReportState(ew::Json& out) const override;

  protected:
    ew::Transform* MemberParent() override;
    bool StaysShown(ew::SceneObject* member) const override;
    bool MasterPicksHidden() const override { return true; }
};
