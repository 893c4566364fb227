/*
 * Writes a snapshot of the network session and the menu's room state into the JSON object it is
 * given. The connection fields come from the world's network client and go first, as they do not
 * need a RoomManager; the lobby, reconnect and ad fields are read from the RoomManager on the same
 * object. The JSON type keeps insertion order, so the order of the assignments is the order of the
 * keys in the report.
 */
#include "Managers/RoomManagerReport.h"

#include <engine/Json.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>

#include "Managers/RoomManager.h"

void RoomManagerReport::ReportState(ew::Json& out) const {
    auto* rm = GetComponent<RoomManager>();
    net::Client& c = net::Network::Of(world()).client();
    // Null when there is no current room; the room fields below then fall back to 0 or JSON null.
    const net::RoomState* room = c.CurrentRoom();

    out["actor"] = c.LocalActor();
    out["isMaster"] = c.IsMasterClient();
    out["masterActor"] = room ? room->masterActor : 0;
    out["room"] = room ? ew::Json(room->name) : ew::Json(nullptr);
    out["scene"] = world().activeSceneName();
    out["connectionState"] = net::ClientStateName(c.State());
    out["offlineMode"] = c.OfflineMode();
    out["inLobby"] = c.InLobby();
    // Without a RoomManager the section ends here, so the later keys, "players" among them, are
    // absent rather than empty.
    if (!rm) {
        out["roomManager"] = "missing";
        return;
    }
    out["lobbyListSize"] = rm->lobby().size();
    // Created as an array so that an empty lobby is written as [] and not as null.
    ew::Json order = ew::Json::array();
    for (const auto& name : rm->lobby().order()) order.push_back(name);
    out["lobbyOrder"] = std::move(order);
    out["roomSearch"] = rm->lobby().search();
    out["selectedRoom"] = rm->selectedRoomName ? ew::Json(*rm->selectedRoomName) : ew::Json(nullptr);
    out["passwordPromptOpen"] = rm->passwordPanel && rm->passwordPanel->activeSelf();
    out["refreshing"] = rm->_refreshing;
    out["lastRoom"] = rm->_lastRoom;
    out["wasInRoom"] = rm->_wasInRoom;
    out["reconnecting"] = rm->Reconnecting();
    out["goingOffline"] = rm->_goingOffline;
    out["loadOffline"] = rm->_loadOffline;
    out["offlineOverlay"] = rm->notInternetPanel && rm->notInternetPanel->activeSelf();
    out["adPromptAllowed"] = rm->AdPromptAllowed();
    out["handoffRunning"] = rm->_handoffWhileAdCoro.running();
    out["localInAd"] = RoomManager::PlayerInAd(c.LocalPlayer());
    out["localInAdBlocking"] = RoomManager::PlayerInAdBlocking(c.LocalPlayer());
    // The starting 0 is not reported: without a room, or when TryGet fails, the field is null.
    int viewer = 0;
    out["adViewer"] = room && RoomManager::TryGet(&room->props, RoomManager::ROOM_AD_VIEWER, viewer)
                          ? ew::Json(viewer)
                          : ew::Json(nullptr);
    ew::Json players = ew::Json::array();
    for (const auto& p : c.PlayerList()) {
        ew::Json j = ew::Json::object();
        j["actor"] = p.actor;
        j["nickname"] = p.nickname;
        j["inactive"] = p.inactive;
        j["inAd"] = RoomManager::PlayerInAd(&p);
        j["inAdBlocking"] = RoomManager::PlayerInAdBlocking(&p);
        players.push_back(std::move(j));
    }
    out["players"] = std::move(players);
}
