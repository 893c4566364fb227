#pragma once
// Worlds for the workbench's tests: every template of the game, and a "GameScene" made of a floor, the
// workbench of the default world (at (5, 0, 3), with its recipes) and the analytics manager. Peers meet on
// the in-process network; each spawns its own player as the room manager does.
//
//   crafttest::CraftRoom room;
//   auto& a = room.Host("a");
//   auto& b = room.Join("b");
//   room.SpawnPlayer(b);
//   CraftManager* bench = crafttest::Bench(b);
#include <gtest/gtest.h>

#include <string>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "GameTestSupport.h"
#include "Managers/CraftManager.h"
#include "Player/CraftSlotUI.h"
#include "Player/Inventory.h"
#include "Player/PlayerSetup.h"
#include "SDK/AnaliticEventsManager.h"
#include "SceneRoom.h"
#include "content/Content.h"
#include "content/Pieces.h"

namespace crafttest {

// Just above the shredder's hopper, inside its intake volume (the workbench stands at (5, 0, 3)).
inline const ew::Vector3 kAboveHopper{5, 2.2f, 3.55f};
// Where the players stand: 5.8 m from the bench, out of its reach.
inline const ew::Vector3 kPlayerSpot{0, 0.02f, 0};

inline void BuildScene(ew::World& w) {
    auto* floor = w.CreateObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<ew::BoxCollider>()->size = {200, 1, 200};
    content::BuildWorkbench(w);
    w.CreateObject("Analytics")->AddComponent<AnaliticEventsManager>();
}

inline CraftManager* Bench(gametest::GamePeer& p) {
    return p.In([] { return CraftManager::Instance(); });
}

// The bench's recipe slot for a crafted item's name (null when none).
inline CraftSlotUI* Slot(CraftManager* bench, const std::string& name) {
    for (auto& s : bench->_Slots)
        if (s && s->_CraftData._Name == name) return s.get();
    return nullptr;
}

// Units of an item id in an inventory, and the kind of its first stack (None when absent).
inline int AmountOf(const Inventory* inv, const std::string& id) {
    int n = 0;
    for (auto& s : inv->slots)
        if (s && s->item && s->item->itemName == id) n += s->amount;
    return n;
}
inline const ItemData* ItemOf(const Inventory* inv, const std::string& id) {
    for (auto& s : inv->slots)
        if (s && s->item && s->item->itemName == id) return s->item.get();
    return nullptr;
}

inline int EventLines(gametest::GamePeer& p, const std::string& text) {
    return p.log->Count(std::string(AnaliticEventsManager::LOG_PREFIX) + text);
}

class CraftRoom : public gametest::SceneRoom {
  public:
    // The peer's own player, spawned as the room manager does it; returns its inventory.
    Inventory* SpawnPlayer(gametest::GamePeer& p, ew::Vector3 at = kPlayerSpot) {
        ew::SceneObject* o = p.In([&] {
            ew::SceneObject* made = p.network().Instantiate("Player", at, ew::Quaternion::identity());
            if (made) made->GetComponent<PlayerSetup>()->IsLocalPlayer(true);
            return made;
        });
        EXPECT_NE(o, nullptr);
        net.Run(0.3);  // started, standing, and found by the workbench
        return o ? o->GetComponent<Inventory>() : nullptr;
    }
    // A loot template network-instantiated by `p` (room-scoped, as the world's loot is).
    LootableObject* Spawn(gametest::GamePeer& p, const std::string& id, ew::Vector3 at) {
        auto* o = p.In([&] { return p.network().Instantiate(id, at, {}, net::Scope::Room); });
        EXPECT_NE(o, nullptr) << id;
        return o ? o->GetComponent<LootableObject>() : nullptr;
    }
    // `p`'s live copy of the loot object with that view id (null when it has none).
    static LootableObject* Copy(gametest::GamePeer& p, int viewId) {
        auto* view = p.network().Find(viewId);
        if (!view || view->gameObject()->destroying()) return nullptr;
        return view->GetComponent<LootableObject>();
    }
    static int ViewIdOf(const ew::Component* c) {
        auto* v = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
        return v ? v->viewId() : 0;
    }
    // Sends a call on `p`'s copy of the workbench, as that peer.
    template <class... Args>
    static void Call(gametest::GamePeer& p, const char* name, net::Target target, Args... args) {
        p.In([&] { Bench(p)->GetComponent<net::NetworkedObject>()->Rpc(name, target, args...); });
    }

  protected:
    void Prepare(gametest::GamePeer& p) override {
        content::RegisterContent(*p.world);
        p.world->RegisterScene("GameScene", BuildScene);
    }
    bool SceneStarted(gametest::GamePeer& p) override { return Bench(p) != nullptr; }
    void Settle() override { net.Run(0.1); }
};

}  // namespace crafttest
