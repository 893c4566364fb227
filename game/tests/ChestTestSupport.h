#pragma once
// Worlds for the chest, key and door tests: every peer has the game's templates (players, loot) and a
// small "GameScene" of its own: a floor, three chests, the chest panel, a key spawner and a locked door.
// Peers meet on the in-process network on one virtual clock, in frames of one physics step.
//
//   chesttest::ChestRoom room;
//   auto& a = room.Host("a");                  // creates room "r", loads the scene
//   auto& b = room.Join("b");
//   chesttest::ChestOf(b, chesttest::kLootChest)->RequestOpen();
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Chest.h"
#include "Enviroment/KeySpawner.h"
#include "Enviroment/LockDoor.h"
#include "Enviroment/LootableObject.h"
#include "GameTestSupport.h"
#include "Managers/ChestManager.h"
#include "Player/PlayerSetup.h"
#include "SceneRoom.h"
#include "content/Pieces.h"

namespace chesttest {

constexpr double kStep = 0.02;

// Scene view ids of the test scene.
constexpr int kLootChest = 700;      // one entry: "Bandage" (weight 1)
constexpr int kNegativeChest = 701;  // weights -1 and -3
constexpr int kNamelessChest = 702;  // one entry without a template name
constexpr int kDoor = 710;
constexpr int kSpawner = 720;

const ew::Vector3 kLootChestAt{0, 0, 0};
const ew::Vector3 kSpawnerAt{10, 0.3f, 0};
const ew::Vector3 kDoorAt{-10, 1, 0};  // centre of the door's trigger (2 × 2 × 2 m)

inline Chest* MakeChest(ew::World& w, int viewId, ew::Vector3 at, std::vector<Chest::LootEntry> loot) {
    auto* o = w.CreateObject("Chest_" + std::to_string(viewId));
    o->transform().SetPosition(at);
    o->AddComponent<net::NetworkedObject>()->sceneViewId = viewId;
    o->AddComponent<ew::SphereCollider>();
    auto* lid = w.CreateObject("Lid", o);
    lid->transform().localPosition = {0, 0.5f, -0.25f};
    auto* chest = o->AddComponent<Chest>();
    chest->lid = &lid->transform();
    chest->loot = std::move(loot);
    return chest;
}

inline void BuildScene(ew::World& w) {
    auto* floor = w.CreateObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<ew::BoxCollider>()->size = {200, 1, 200};

    MakeChest(w, kLootChest, kLootChestAt, {{"Bandage", 1}});
    MakeChest(w, kNegativeChest, {0, 0, 30}, {{"Scrap", -1}, {"Ammo", -3}});
    MakeChest(w, kNamelessChest, {0, 0, -30}, {{"", 1}});

    auto* managerObj = w.CreateObject("ChestManager");
    auto* canvas = managerObj->AddComponent<ew::Canvas>();
    auto* panel = ew::CreateUIObject(w, "Panel", managerObj);
    auto* fill = ew::CreateUIObject(w, "Fill", panel)->AddComponent<ew::Image>();
    fill->type = ew::Image::Type::Filled;
    auto* manager = managerObj->AddComponent<ChestManager>();
    manager->canvas = canvas;
    manager->panel = panel;
    manager->progressFill = fill;

    auto* spawnerObj = w.CreateObject("KeySpawner");
    spawnerObj->transform().SetPosition(kSpawnerAt);
    spawnerObj->AddComponent<net::NetworkedObject>()->sceneViewId = kSpawner;
    auto* spawner = spawnerObj->AddComponent<KeySpawner>();
    spawner->_keyTemplate = "Key_1";

    auto* doorObj = w.CreateObject("Door");
    doorObj->transform().SetPosition(kDoorAt);
    doorObj->AddComponent<net::NetworkedObject>()->sceneViewId = kDoor;
    auto* trigger = doorObj->AddComponent<ew::BoxCollider>();
    trigger->isTrigger = true;
    trigger->size = {2, 2, 2};
    auto* hinge = w.CreateObject("Hinge", doorObj);
    hinge->transform().localPosition = {0, 0, -1.2f};
    auto* leaf = w.CreateObject("Leaf", hinge);
    leaf->transform().localPosition = {0.6f, 0, 0};
    auto* leafCollider = leaf->AddComponent<ew::BoxCollider>();
    leafCollider->size = {1.2f, 2, 0.1f};
    auto* padlock = w.CreateObject("Padlock", leaf);
    auto* door = doorObj->AddComponent<LockDoor>();
    door->_KeyName = "Key_1";
    door->doorCollider = leafCollider;
    door->lockMesh = padlock;
    door->doorTransform = &hinge->transform();
    door->_KeySpawner = spawner;
}

inline Chest* ChestOf(gametest::GamePeer& p, int viewId) {
    auto* v = p.network().Find(viewId);
    return v ? v->GetComponent<Chest>() : nullptr;
}
inline LockDoor* DoorOf(gametest::GamePeer& p) {
    auto* v = p.network().Find(kDoor);
    return v ? v->GetComponent<LockDoor>() : nullptr;
}
inline KeySpawner* SpawnerOf(gametest::GamePeer& p) {
    auto* v = p.network().Find(kSpawner);
    return v && !v->gameObject()->destroying() ? v->GetComponent<KeySpawner>() : nullptr;
}
inline ChestManager* ManagerOf(gametest::GamePeer& p) {
    return p.In([] { return ChestManager::Instance(); });
}
// Loot objects of that item id alive in `p`'s world and lying loose (not held in a hand).
inline std::vector<LootableObject*> LootNamed(gametest::GamePeer& p, const std::string& id) {
    std::vector<LootableObject*> out;
    for (auto* l : p.world->FindObjectsOfType<LootableObject>(true))
        if (l->itemData.itemName == id && !l->gameObject()->destroying() && !l->gameObject()->parent())
            out.push_back(l);
    return out;
}
inline int ViewIdOf(const ew::Component* c) {
    auto* v = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
    return v ? v->viewId() : 0;
}

class ChestRoom : public gametest::SceneRoom {
  public:
    void Frames(int n) { net.Run(kStep * n, kStep); }
    void Seconds(double s) { net.Run(s, kStep); }

    // The peer's own player, spawned as the room manager does it.
    ew::SceneObject* SpawnPlayer(gametest::GamePeer& p, ew::Vector3 at) {
        ew::SceneObject* o = p.In([&] {
            ew::SceneObject* made = p.network().Instantiate("Player", at, ew::Quaternion::identity());
            if (made) made->GetComponent<PlayerSetup>()->IsLocalPlayer(true);
            return made;
        });
        EXPECT_NE(o, nullptr);
        return o;
    }

    // The same room with the game's own scenes (the whole world) instead of the test scene.
    class Plain;

  protected:
    void Prepare(gametest::GamePeer& p) override {
        content::RegisterTemplates(*p.world);
        p.world->RegisterScene("GameScene", BuildScene);
        p.world->RegisterScene("MainMenu", [](ew::World&) {});
    }
    bool SceneStarted(gametest::GamePeer& p) override { return ChestOf(p, kLootChest) != nullptr; }
    void Settle() override { Frames(3); }
};

class ChestRoom::Plain : public ChestRoom {
  protected:
    void Prepare(gametest::GamePeer& p) override { content::RegisterContent(*p.world); }
    bool SceneStarted(gametest::GamePeer& p) override {
        return !p.world->FindObjectsOfType<Chest>(true).empty();
    }
};

}  // namespace chesttest
