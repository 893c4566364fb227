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
#include "SceneRoom.h"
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

class ClockFireRoom : public gametest::SceneRoom {
  protected:
    void Prepare(gametest::GamePeer& p) override { RegisterScenes(*p.world); }
    // The clock has had its first frame.
    bool SceneStarted(gametest::GamePeer& p) override { return Clock(p) != nullptr; }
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
