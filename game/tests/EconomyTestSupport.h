#pragma once
// Worlds for the economy tests: every peer has the game's templates, and its "GameScene" is a floor, the
// clock and campfire, and the default world's economy (the seed manager, the flower spawners around the
// fairy, the managed berry and flower spawners, the trader with its points). Players are the game's own,
// spawned as the room manager does it, with their HUD and inventory.
//
//   econtest::EconomyRoom room;
//   auto& a = room.Host("a");
//   ew::SceneObject* me = room.SpawnPlayer(a, {0, 0.05f, 0});
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/FarmPlot.h"
#include "Enviroment/Flower.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/SeedManager.h"
#include "Enviroment/SeedSpawner.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerSetup.h"
#include "SceneRoom.h"
#include "Traider/Trader.h"
#include "content/Items.h"
#include "content/Pieces.h"

namespace econtest {

constexpr double kStep = 0.02;

inline void BuildScene(ew::World& w) {
    auto* floor = w.CreateObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<ew::BoxCollider>()->size = {300, 1, 300};
    content::BuildCampfireAndSky(w);
    content::BuildEconomy(w);
}

class EconomyRoom : public gametest::SceneRoom {
  public:
    void Frames(int n) { net.Run(kStep * n, kStep); }
    void Seconds(double s) { net.Run(s, kStep); }

    // The peer's own player, spawned as the room manager does it (HUD, inventory, interaction).
    Inventory* SpawnPlayer(gametest::GamePeer& p, ew::Vector3 at) {
        ew::SceneObject* o = p.In([&] {
            ew::SceneObject* made = p.network().Instantiate("Player", at, ew::Quaternion::identity());
            if (made) made->GetComponent<PlayerSetup>()->IsLocalPlayer(true);
            return made;
        });
        EXPECT_NE(o, nullptr);
        Frames(5);
        return o ? o->GetComponent<Inventory>() : nullptr;
    }

    static SeedSpawner* Spawner(gametest::GamePeer& p, const std::string& name) {
        for (auto* s : p.world->FindObjectsOfType<SeedSpawner>(true))
            if (s->gameObject()->name == name) return s;
        return nullptr;
    }
    template <class T>
    static std::vector<T*> Alive(gametest::GamePeer& p) {
        std::vector<T*> out;
        for (auto* c : p.world->FindObjectsOfType<T>(true))
            if (!c->gameObject()->destroying()) out.push_back(c);
        return out;
    }
    static std::vector<LootableObject*> Loot(gametest::GamePeer& p, const std::string& id) {
        std::vector<LootableObject*> out;
        for (auto* l : Alive<LootableObject>(p))
            if (l->itemData.itemName == id) out.push_back(l);
        return out;
    }
    // Objects whose template is `name` (flowers, berry bushes) alive in `p`'s world.
    static int CountOf(gametest::GamePeer& p, const std::string& templateName) {
        int n = 0;
        for (auto* v : p.network().Objects())
            if (v && v->templateName() == templateName && !v->gameObject()->destroying()) ++n;
        return n;
    }
    static Trader* TraderOf(gametest::GamePeer& p) {
        auto t = Alive<Trader>(p);
        return t.empty() ? nullptr : t.front();
    }
    static int ViewIdOf(const ew::Component* c) {
        auto* v = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
        return v ? v->viewId() : 0;
    }
    static ItemDataPtr Item(const std::string& id) { return std::make_shared<ItemData>(content::Item(id)); }

  protected:
    void Prepare(gametest::GamePeer& p) override {
        content::RegisterTemplates(*p.world);
        p.world->RegisterScene("GameScene", BuildScene);
        p.world->RegisterScene("MainMenu", [](ew::World&) {});
    }
    bool SceneStarted(gametest::GamePeer& p) override {
        return p.In([] { return SeedManager::Instance() != nullptr; });
    }
    void Settle() override { Frames(3); }
};

}  // namespace econtest
