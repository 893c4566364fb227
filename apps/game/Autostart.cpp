/*
 * Takes the game from the main menu into a running world, one small step per Tick. It first waits
 * until the menu scene is loaded and usable, then takes the menu action of the chosen mode, then
 * waits until another scene has loaded and the client is in a room. The acted_ flag parts the two
 * waits, and one timeout, counted from the first active Tick, covers both. Once done_ is set or
 * error_ is filled, Tick repeats its verdict without touching the world.
 */
#include "Autostart.h"

#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <net/scene/Network.h>

#include "Managers/RoomManager.h"

bool Autostart::Tick(ew::World& world) {
    if (mode_ == AutostartMode::None || done_ || !error_.empty()) return error_.empty();
    double now = world.time.realtimeSinceStartup;
    // Negative means no start yet, so the timeout runs from the first active Tick and not from
    // construction.
    if (started_ < 0) started_ = now;
    RoomManager* rm = world.Instance<RoomManager>();
    auto& client = net::Network::Of(world).client();

    if (acted_) {
        // Done once the world scene is in and we are in a room.
        if (world.activeSceneName() != "MainMenu" && !world.isLoadingScene() && client.InRoom()) {
            done_ = true;
            world.logger.Write(ew::LogLevel::Info,
                               "autostart: in the world scene \"" + world.activeSceneName() + "\"");
            return true;
        }
        // A solo start that asks whether to continue a saved world: a new world, please.
        if (mode_ == AutostartMode::Solo && rm && rm->saveLoadPanel &&
            rm->saveLoadPanel->activeInHierarchy() && now - actedAt_ > 0.5) {
            rm->NewSoloGame();
            // Puts the time of the action far in the future: now - actedAt_ stays negative, so the
            // condition above cannot hold again.
            actedAt_ = now + 1e9;  // once
        }
    } else if (rm && world.activeSceneName() == "MainMenu" && !world.isLoadingScene() &&
               world.time.frameCount > 2) {
        switch (mode_) {
            case AutostartMode::Solo:
                rm->SinglClick();
                acted_ = true;
                break;
            case AutostartMode::Host:
                // Until the lobby is reached acted_ stays false, and the next Tick tries again.
                if (client.InLobby()) {
                    if (rm->createNameInput) rm->createNameInput->SetText("Emberwood camp");
                    rm->CreateRoomFromUI();
                    acted_ = true;
                }
                break;
            case AutostartMode::Join:
                if (client.InLobby() && !client.RoomList().empty()) {
                    for (const auto& [name, info] : client.RoomList()) {
                        // A room marked as removed can still stand in the list, so the first one
                        // without the mark is taken.
                        if (info.removed) continue;
                        rm->selectedRoomName = name;
                        break;
                    }
                    if (rm->selectedRoomName) {
                        rm->JoinSelectedRoom();
                        acted_ = true;
                    }
                }
                break;
            case AutostartMode::None:
                break;
        }
        if (acted_) {
            actedAt_ = now;
            world.logger.Write(ew::LogLevel::Info, "autostart: menu action taken");
        }
    }
    if (!done_ && now - started_ > timeout_) {
        error_ = acted_ ? "the world scene did not load in time" : "the menu was not ready in time";
        if (!rm)
            error_ += " (no room manager in the menu scene)";
        else if (mode_ != AutostartMode::Solo && !client.InLobby())
            error_ += " (not connected to the lobby)";
        return false;
    }
    return true;
}
