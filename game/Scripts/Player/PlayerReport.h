#pragma once
// PlayerReport: the player's section of the runner's report ("player:<view id>"), as this peer sees
// that player: position, health, armor, hunger, downed, skin, movement state, and whether the copy is
// the local one (hunger is only kept on the owner's copy).
#include <string>

#include <engine/Component.h>

#include "Managers/StateReport.h"

class PlayerReport : public ew::Component, public StateReport {
  public:
    std::string ReportName() const override;
    void ReportState(ew::Json& out) const override;
};
