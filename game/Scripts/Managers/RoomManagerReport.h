#pragma once
// RoomManagerReport: the room manager's section of the runner's report ("roomManager"): actor, master,
// room, scene, connection state, lobby list, reconnect and ad-handoff state, and the room's members with
// their ad marks. It sits next to RoomManager on the menu's persistent object, so that the JSON layer
// stays out of the widely included RoomManager.h.
#include <string>

#include <engine/Component.h>

#include "Managers/StateReport.h"

class RoomManagerReport : public ew::Component, public StateReport {
  public:
    std::string ReportName() const override { return "roomManager"; }
    void ReportState(ew::Json& out) const override;
};
