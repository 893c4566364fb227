#pragma once
// Small worlds for the clock and campfire tests: each peer's "GameScene" holds only the sky and the
// campfire piece of the content (the sun, the day-night cycle, the campfire with its marker), so the
// tests see these two components and nothing else. Peers meet on the in-process network of GameNet.
//
//   ClockFireRoom room;
//   auto& a = room.Host("a");     // creates room "r" and loads the scene
//   auto& b = room.Join("b");     // joins it; the scene comes with the room
//   room.net.Run(5);
//   Clock(a)->timeOfDay, Fire(b)->currentFuel, ...
#include <gtest/gtest.h>

#include <string>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "GameTestSupport.h"
#include "content/Pieces.h"

namespace clockfire {

inline constexpr double kFrame = 1.0 / 30.0;

inline void RegisterScenes(ew::World& world) {
    world.RegisterScene("GameScene", [](ew::World& w) { content::BuildCampfireAndSky(w); });
    world.RegisterScene("MainMenu", [](ew::World&) {});
    content::RegisterCampfireTemplates(world);
}

inline DayNightCycle* Clock(gametest::GamePeer& p) {
    return p.In([] { return DayNightCycle::Instance(); });
}
inline Fireplace* Fire(gametest::GamePeer& p) {
    return p.In([] { return Fireplace::Instance(); });
}

class ClockFireRoom {
  public:
    gametest::GameNet net;

    gametest::GamePeer& AddPeer(const std::string& name) {
        auto& p = net.AddPeer(name, /*registerContent=*/false);
        RegisterScenes(*p.world);
        return p;
    }

    // A peer connected to the in-process service and ready.
    gametest::GamePeer& Connected(const std::string& name) {
        auto& p = AddPeer(name);
        p.client().SetAutomaticallySyncScene(true);
        p.client().ConnectUsingSettings(gametest::GameNet::Settings(name));
        EXPECT_TRUE(net.RunUntil([&] { return p.client().IsConnectedAndReady(); }, 5))
            << name << " not connected";
        return p;
    }

    // Creates the room and loads the world scene for it.
    gametest::GamePeer& Host(const std::string& name, const std::string& room = "r") {
        auto& p = Connected(name);
        p.client().CreateRoom(room);
        EXPECT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 5)) << name << " has no room";
        p.client().LoadScene("GameScene");
        WaitForScene(p);
        return p;
    }

    // Joins the room; the room's scene loads through scene synchronisation.
    gametest::GamePeer& Join(const std::string& name, const std::string& room = "r") {
        auto& p = Connected(name);
        p.client().JoinRoom(room);
        WaitForScene(p);
        return p;
    }

    // A solo game: offline mode, the room "Solo", the world scene.
    gametest::GamePeer& Solo(const std::string& name) {
        auto& p = AddPeer(name);
        p.client().SetOfflineMode(true);
        p.client().CreateRoom("Solo");
        EXPECT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 5));
        p.client().LoadScene("GameScene");
        WaitForScene(p);
        return p;
    }

    // Runs until the scene is loaded and the clock has had its first frame.
    void WaitForScene(gametest::GamePeer& p) {
        EXPECT_TRUE(net.RunUntil([&] { return p.world->activeSceneName() == "GameScene" && Clock(p); }, 10))
            << p.name << " did not load the world";
        net.Run(kFrame);
    }

    // One frame for every peer.
    void Frame() { net.Run(kFrame, kFrame); }
};

// A stand-in for a local player: an object tagged "Player" with a networked view, network-instantiated
// by its peer (so it is its peer's own).
inline void RegisterPlayerStandIn(ew::World& world) {
    world.RegisterTemplate("TestPlayer", [](ew::World& w) {
        auto* o = w.CreateObject("TestPlayer");
        o->tag = "Player";
        o->AddComponent<net::NetworkedObject>();
        return o;
    });
}

}  // namespace clockfire
