#pragma once
// A room of test peers on the in-process service whose "GameScene" each family of tests builds its own
// way: a peer connected and ready, hosting the room, joining it, a solo game, and waiting until the scene
// has started. A family derives from it and says how a peer is prepared and when its scene has started.
//
//   class MyRoom : public gametest::SceneRoom {
//     protected:
//       void Prepare(gametest::GamePeer& p) override { p.world->RegisterScene("GameScene", ...); }
//   };
#include <gtest/gtest.h>

#include <string>

#include "GameTestSupport.h"

namespace gametest {

class SceneRoom {
  public:
    static constexpr double kFrame = 1.0 / 30.0;

    GameNet net;

    virtual ~SceneRoom() = default;

    // A peer with the family's scenes and templates, not connected yet.
    GamePeer& AddPeer(const std::string& name) {
        auto& p = net.AddPeer(name, /*registerContent=*/false);
        Prepare(p);
        return p;
    }

    // A peer connected to the in-process service and ready.
    GamePeer& Connected(const std::string& name) {
        auto& p = AddPeer(name);
        p.client().SetAutomaticallySyncScene(true);
        p.client().ConnectUsingSettings(GameNet::Settings(name));
        EXPECT_TRUE(net.RunUntil([&] { return p.client().IsConnectedAndReady(); }, 5))
            << name << " not connected";
        return p;
    }

    // Creates the room and loads the world scene for it.
    GamePeer& Host(const std::string& name, const std::string& room = "r") {
        auto& p = Connected(name);
        p.client().CreateRoom(room);
        EXPECT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 5)) << name << " has no room";
        p.client().LoadScene("GameScene");
        WaitForScene(p);
        return p;
    }

    // Joins the room; the room's scene loads through scene synchronisation.
    GamePeer& Join(const std::string& name, const std::string& room = "r") {
        auto& p = Connected(name);
        p.client().JoinRoom(room);
        WaitForScene(p);
        return p;
    }

    // A solo game: offline mode, the room "Solo", the world scene.
    GamePeer& Solo(const std::string& name) {
        auto& p = AddPeer(name);
        p.client().SetOfflineMode(true);
        p.client().CreateRoom("Solo");
        EXPECT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 5));
        p.client().LoadScene("GameScene");
        WaitForScene(p);
        return p;
    }

    // Runs until the scene is loaded and has started, then lets it settle.
    void WaitForScene(GamePeer& p) {
        EXPECT_TRUE(
            net.RunUntil([&] { return p.world->activeSceneName() == "GameScene" && SceneStarted(p); }, 10))
            << p.name << " did not load the world";
        Settle();
    }

    // One frame for every peer.
    void Frame() { net.Run(kFrame, kFrame); }

  protected:
    // Registers the family's scenes and templates on a new peer.
    virtual void Prepare(GamePeer& p) = 0;
    // Whether the loaded scene has had what the family waits for (by default, nothing more).
    virtual bool SceneStarted(GamePeer&) { return true; }
    // What runs once the scene has started.
    virtual void Settle() { net.Run(kFrame); }
};

}  // namespace gametest
