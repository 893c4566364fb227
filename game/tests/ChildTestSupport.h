#pragma once
// Small worlds for the children's tests: each peer's "GameScene" holds a floor, the sky and campfire
// piece (for the world clock and its night multiplier), the children's piece (manager, board, seats,
// the four children) with a stand-in locked door for every child, and a world save. Players are the
// game's "Player" template, spawned by their own peer and moved by their owner.
//
//   ChildRoom room;
//   auto& a = room.Host("a");
//   auto& b = room.Join("b");
//   auto pa = room.SpawnPlayer(a);
//   room.WalkTo(a, pa, ChildName::Gari);
//   room.net.Run(Child::FIND_TIME + 0.2);
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Child.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/LockDoor.h"
#include "GameTestSupport.h"
#include "Managers/ChildManager.h"
#include "Player/PlayerSetup.h"
#include "Save/WorldSaveManager.h"
#include "SceneRoom.h"
#include "content/Pieces.h"

namespace childtest {

inline constexpr double kFrame = 1.0 / 30.0;
inline constexpr int kFirstDoorViewId = 790;  // the stand-in doors, one per child in board order

inline ChildManager* Manager(gametest::GamePeer& p) {
    return p.In([] { return ChildManager::Instance(); });
}
inline DayNightCycle* Clock(gametest::GamePeer& p) {
    return p.In([] { return DayNightCycle::Instance(); });
}
inline int Multiplier(gametest::GamePeer& p) {
    DayNightCycle* clock = Clock(p);
    return clock ? clock->nightMultiplier : -1;
}
inline ChildData& Entry(gametest::GamePeer& p, ChildName name) {
    ChildManager* m = Manager(p);
    for (ChildData& d : m->_Childs)
        if (d._ChildName == name) return d;
    ADD_FAILURE() << p.name << " has no entry for " << ChildNameText(name);
    return m->_Childs.front();
}
inline Child* ChildOf(gametest::GamePeer& p, ChildName name) {
    return Entry(p, name)._Child.get();
}

// What a peer shows of one child: seated at its seat and marked on the board.
inline bool Seated(gametest::GamePeer& p, ChildName name) {
    ChildData& d = Entry(p, name);
    Child* child = d._Child.get();
    if (!child || !d._SitPoint) return false;
    return (child->transform().position() - d._SitPoint->position()).magnitude() < 1e-3f;
}
inline bool Marked(gametest::GamePeer& p, ChildName name) {
    ChildData& d = Entry(p, name);
    return d._FoundGrp && d._FoundGrp->activeSelf() && d._MissingTxt && d._MissingTxt->text.empty();
}
inline bool BubbleShown(gametest::GamePeer& p, ChildName name) {
    Child* child = ChildOf(p, name);
    return child && child->_PopupRoot && child->_PopupRoot->activeSelf();
}
inline bool CameraShown(gametest::GamePeer& p) {
    ChildManager* m = Manager(p);
    return m && m->_ChildsCamera && m->_ChildsCamera->activeSelf();
}

inline const std::vector<ChildName>& AllNames() {
    static const std::vector<ChildName> names{ChildName::Gari, ChildName::Pepi, ChildName::Jony,
                                              ChildName::Stepan};
    return names;
}

// The scene of the tests: floor, clock and campfire, children, a door per child, a world save.
inline void BuildScene(ew::World& w) {
    auto* floor = w.CreateObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<ew::BoxCollider>()->size = {220, 1, 220};
    content::BuildCampfireAndSky(w);
    content::BuildChildren(w);
    if (!w.Instance<WorldSaveManager>()) w.CreateObject("WorldSaveManager")->AddComponent<WorldSaveManager>();
    // A door beside every child (its hut's), tied to it as content ties the huts' doors.
    ChildManager* manager = w.Instance<ChildManager>();
    if (!manager) manager = w.FindObjectOfType<ChildManager>(true);
    for (size_t i = 0; i < manager->_Childs.size(); ++i) {
        ChildData& d = manager->_Childs[i];
        auto* door = w.CreateObject("Door_" + d._Name);
        door->AddComponent<net::NetworkedObject>()->sceneViewId = kFirstDoorViewId + static_cast<int>(i);
        d._Door = door->AddComponent<LockDoor>();
    }
}

class ChildRoom : public gametest::SceneRoom {
  public:
    // This peer's own player, network-instantiated at `at` (the camp by default) and made local.
    ew::SceneObject* SpawnPlayer(gametest::GamePeer& p, ew::Vector3 at = {0, 0.05f, 3}) {
        ew::SceneObject* o = p.In([&] {
            ew::SceneObject* made = p.network().Instantiate("Player", at, ew::Quaternion::identity());
            if (made) made->GetComponent<PlayerSetup>()->IsLocalPlayer(true);
            return made;
        });
        EXPECT_NE(o, nullptr) << p.name;
        net.Run(kFrame * 3, kFrame);
        return o;
    }
    // The owner moves its player onto the child (every peer's physics sees it arrive in its own time).
    void WalkTo(gametest::GamePeer& p, ew::SceneObject* player, ChildName name) {
        Child* child = ChildOf(p, name);
        ASSERT_NE(child, nullptr);
        ew::Vector3 at = child->transform().position() + ew::Vector3(0, 0.05f, 0);
        p.In([&] { player->transform().SetPosition(at); });
    }
    // Back to the camp, away from every child and seat.
    void WalkHome(gametest::GamePeer& p, ew::SceneObject* player) {
        p.In([&] { player->transform().SetPosition({0, 0.05f, 3}); });
    }
    // The child's trigger as one peer's physics reports the entering player (its copy on that peer).
    static void Touch(gametest::GamePeer& p, ChildName name, int playerViewId) {
        p.In([&] {
            net::NetworkedObject* view = p.network().Find(playerViewId);
            ASSERT_NE(view, nullptr) << p.name << " has no player " << playerViewId;
            ChildOf(p, name)->OnTriggerEnter(view->GetComponent<ew::Collider>());
        });
    }

  protected:
    void Prepare(gametest::GamePeer& p) override {
        p.world->RegisterScene("GameScene", [](ew::World& w) { BuildScene(w); });
        p.world->RegisterScene("MainMenu", [](ew::World&) {});
        content::RegisterCampfireTemplates(*p.world);
        content::RegisterPlayerTemplate(*p.world);
    }
    bool SceneStarted(gametest::GamePeer& p) override { return Clock(p) != nullptr && Manager(p) != nullptr; }
};

}  // namespace childtest
