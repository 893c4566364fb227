#pragma once
// Menu peers for the room manager's tests: each peer's world loads "MainMenu" (whose RoomManager
// connects to the in-process room service), with internet reachability reported as up unless a test
// switches it off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/UI.h>
#include <net/scene/NetworkedObject.h>
#include <platform/Device.h>
#include <platform/PlatformService.h>

#include "GameTestSupport.h"
#include "Managers/GameConnection.h"
#include "Managers/RoomManager.h"
#include "Player/Inventory.h"

namespace roomtest {

using gametest::GameNet;
using gametest::GamePeer;

inline net::InProcNetwork::Options FastRooms() {
    net::InProcNetwork::Options o;
    o.service.emptyRoomTtl = 0;  // an empty room leaves the list at once
    o.service.logRooms = false;
    return o;
}

// A peer whose world shows the menu, connected to the in-process service once the net runs.
inline GamePeer& AddMenuPeer(GameNet& net, const std::string& name) {
    GamePeer& p = net.AddPeer(name);
    p.In([&] {
        auto& c = GameConnection::Of(*p.world);
        c.server = net::InProcNetwork::kUrl;
        c.useNameServer = false;
        c.nickname = name;
        p.world->Service<platform::PlatformService>().device().SetReachabilityOverride(true);
        p.world->LoadScene("MainMenu");
    });
    return p;
}

inline RoomManager& RM(GamePeer& p) {
    RoomManager* rm = p.In([] { return RoomManager::Instance(); });
    EXPECT_NE(rm, nullptr) << p.name << " has no room manager";
    return *rm;
}

inline std::string Colored(const std::string& message, const std::string& color) {
    return "<color=" + color + "> Room Manager : " + message + " </color>";
}

inline bool Active(const ew::Ref<ew::SceneObject>& o) {
    return o && o->activeSelf();
}

inline int CountLocalPlayers(GamePeer& p) {
    return p.In([&] {
        int n = 0;
        auto& c = p.client();
        for (auto* view : p.network().Objects()) {
            if (!view || view->viewId() == 0 || !view->gameObject()->CompareTag("Player")) continue;
            if (view->gameObject()->destroying()) continue;
            auto info = c.Object(view->viewId());
            if (info && info->owner == c.LocalActor()) ++n;
        }
        return n;
    });
}

inline void SetInputText(const ew::Ref<ew::InputField>& f, const std::string& text) {
    ASSERT_TRUE(f);
    f->SetText(text);
}

// Creates a room from the menu of `host` (optionally locked) and runs until its game scene is up.
inline void CreateFromMenu(GameNet& net, GamePeer& host, const std::string& name,
                           const std::string& password = {}) {
    host.In([&] {
        RoomManager& rm = RM(host);
        rm.OpenCreatePanel(true);
        SetInputText(rm.createNameInput, name);
        SetInputText(rm.createPasswordInput, password);
        rm.CreateRoomFromUI();
    });
    ASSERT_TRUE(net.RunUntil(
        [&] { return host.client().InRoom() && host.world->activeSceneName() == "GameScene"; }, 5))
        << host.name << " did not get into its room " << name;
}

// Clicks the lobby entry of `room` on `p` (as the player would).
inline void ClickEntry(GamePeer& p, const std::string& room) {
    p.In([&] {
        RoomManager& rm = RM(p);
        ew::SceneObject* entry = rm.lobby().Entry(room);
        ASSERT_TRUE(entry) << room << " is not listed on " << p.name;
        auto* button = entry->GetComponentInChildren<ew::Button>(true);
        ASSERT_NE(button, nullptr);
        if (button->interactable) button->onClick.Invoke();
    });
}

inline void JoinFromLobby(GameNet& net, GamePeer& p, const std::string& room) {
    ASSERT_TRUE(net.RunUntil([&] { return p.In([&] { return RM(p).lobby().Entry(room) != nullptr; }); }, 5))
        << room << " never listed on " << p.name;
    ClickEntry(p, room);
    ASSERT_TRUE(
        net.RunUntil([&] { return p.client().InRoom() && p.world->activeSceneName() == "GameScene"; }, 5))
        << p.name << " did not join " << room;
}

inline bool InLobbyMenu(GamePeer& p) {
    return p.client().InLobby() && p.world->activeSceneName() == "MainMenu";
}

// In the game scene, done loading, with the local player's inventory filled.
inline bool InSoloGame(GamePeer& p) {
    return p.world->activeSceneName() == "GameScene" && !RM(p)._loadOffline && p.In([&] {
        ew::SceneObject* player = RM(p).FindLocalPlayer();
        return player && player->GetComponent<Inventory>() &&
               !player->GetComponent<Inventory>()->slots.empty();
    });
}

}  // namespace roomtest
