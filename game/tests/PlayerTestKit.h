#pragma once
// Small fixtures for the player's tests: worlds with only the player template registered, a floor,
// players in a room (offline for one peer, the in-process network for several), and the input a bot
// would feed. Frames are one physics step long (0.02 s) so that each Frame() is exactly one step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/Input.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "GameTestSupport.h"
#include "Managers/InputManager.h"
#include "Player/CameraController.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerLayers.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerSetup.h"
#include "Player/PlayerStatus.h"
#include "content/Pieces.h"

namespace playertest {

constexpr double kStep = 0.02;

// One player object and handy pointers into it.
struct Player {
    ew::SceneObject* object = nullptr;
    PlayerSetup* setup = nullptr;
    PlayerMovement* movement = nullptr;
    PlayerStatus* status = nullptr;
    net::NetworkedObject* view = nullptr;
    ew::Rigidbody* body = nullptr;
    CameraController* camera = nullptr;

    static Player Of(ew::SceneObject* o) {
        Player p;
        p.object = o;
        if (!o) return p;
        p.setup = o->GetComponent<PlayerSetup>();
        p.movement = o->GetComponent<PlayerMovement>();
        p.status = o->GetComponent<PlayerStatus>();
        p.view = o->GetComponent<net::NetworkedObject>();
        p.body = o->GetComponent<ew::Rigidbody>();
        p.camera = o->GetComponentInChildren<CameraController>(true);
        return p;
    }
    ew::Vector3 position() const { return object->transform().position(); }
    float horizontalSpeed() const {
        ew::Vector3 v = body->velocity;
        return ew::Vector3(v.x, 0, v.z).magnitude();
    }
    int hudCount() const {
        return static_cast<int>(object->GetComponentsInChildren<PlayerCanvas>(true).size());
    }
};

// Peers on one virtual clock; each peer's world has only the player template (and its layers).
class PlayerNet {
  public:
    gametest::GameNet net;

    gametest::GamePeer& AddPeer(const std::string& name) {
        auto& p = net.AddPeer(name, false);
        content::RegisterPlayerTemplate(*p.world);
        return p;
    }
    // Boxes of the default layer are ground (the player's ground mask includes it).
    static ew::BoxCollider* Box(gametest::GamePeer& p, const std::string& name, ew::Vector3 centre,
                                ew::Vector3 size, int layer = ew::Layers::Default) {
        return p.In([&] {
            auto* o = p.world->CreateObject(name);
            o->layer = layer;
            o->transform().SetPosition(centre);
            auto* box = o->AddComponent<ew::BoxCollider>();
            box->size = size;
            return box;
        });
    }
    // A floor whose top is at y = top.
    static void Floor(gametest::GamePeer& p, float top = 0) {
        Box(p, "Floor", {0, top - 0.5f, 0}, {200, 1, 200});
    }
    // A solo room in offline mode.
    void Offline(gametest::GamePeer& p) {
        p.In([&] {
            p.client().SetOfflineMode(true);
            p.client().CreateRoom("Solo");
        });
        ASSERT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 2.0, kStep));
    }
    // Every peer in room "R", the first one its master (unless the room exists already).
    void Room(std::vector<gametest::GamePeer*> peers, bool create = true) {
        for (size_t i = 0; i < peers.size(); ++i) {
            gametest::GamePeer& p = *peers[i];
            p.In([&] { p.client().ConnectUsingSettings(gametest::GameNet::Settings(p.name)); });
            ASSERT_TRUE(net.RunUntil([&] { return p.client().IsConnectedAndReady(); }, 3.0, kStep)) << p.name;
            p.In([&] {
                if (i == 0 && create)
                    p.client().CreateRoom("R");
                else
                    p.client().JoinRoom("R");
            });
            ASSERT_TRUE(net.RunUntil([&] { return p.client().InRoom(); }, 3.0, kStep)) << p.name;
        }
    }
    // Spawns this peer's own player as the room manager does: instantiate, then IsLocalPlayer(true).
    Player Spawn(gametest::GamePeer& p, ew::Vector3 at = {0, 0, 0}, int skin = 0) {
        ew::SceneObject* o = p.In([&] {
            ew::SceneObject* made = p.network().Instantiate("Player", at, ew::Quaternion::identity());
            if (made) {
                auto* setup = made->GetComponent<PlayerSetup>();
                setup->_skinID = skin;
                setup->IsLocalPlayer(true);
            }
            return made;
        });
        EXPECT_NE(o, nullptr);
        return Player::Of(o);
    }
    // The copy of the player with this view id on a peer.
    static Player CopyOn(gametest::GamePeer& p, int viewId) {
        auto* v = p.network().Find(viewId);
        return Player::Of(v ? v->gameObject() : nullptr);
    }
    static ew::Input& InputOf(gametest::GamePeer& p) { return p.world->Service<ew::Input>(); }
    static ew::PhysicsWorld& PhysicsOf(gametest::GamePeer& p) { return p.world->Service<ew::PhysicsWorld>(); }

    void Frames(int n) { net.Run(kStep * n, kStep); }
    void Seconds(double s) { net.Run(s, kStep); }
};

// One player alone in an offline room, standing on a floor at y = 0.
class SoloPlayer : public ::testing::Test {
  protected:
    PlayerNet pn;
    gametest::GamePeer* peer = nullptr;
    Player me;

    void SetUp() override {
        peer = &pn.AddPeer("solo");
        PlayerNet::Floor(*peer);
        pn.Offline(*peer);
        me = pn.Spawn(*peer, {0, 0.02f, 0});
        pn.Frames(25);  // started and settled on the floor
    }
    ew::Input& input() { return PlayerNet::InputOf(*peer); }
    void Frames(int n) { pn.Frames(n); }
    template <class F>
    decltype(auto) In(F&& f) {
        return peer->In(std::forward<F>(f));
    }
};

}  // namespace playertest
