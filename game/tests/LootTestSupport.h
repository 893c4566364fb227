#pragma once
// Worlds for the loot tests: the campfire-and-sky scene of ClockFireRoom plus the game's loot templates,
// a stand-in player whose "RPC_ClientAddFromLoot" is recorded (the call the inventory answers), and the
// analytics manager (so the requester's "TakeFirewood" shows in its log).
//
//   loottest::LootRoom room;
//   auto& a = room.Host("a");
//   auto& b = room.Join("b");
//   auto* player = room.SpawnPlayer(b);
//   LootableObject* log = room.Spawn(a, "Firewood", {0, 1, 0});
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "ClockFireTestSupport.h"
#include "Enviroment/LootableObject.h"
#include "SDK/AnaliticEventsManager.h"
#include "content/Pieces.h"

namespace loottest {

// Records what the master grants this player: the loot view id and whether the item was wet then.
struct InventorySpy : ew::Component {
    std::vector<int> added;
    std::vector<bool> addedWet;
    void Awake() override {
        GetComponent<net::NetworkedObject>()->RegisterRpc<int>(
            "RPC_ClientAddFromLoot", net::RpcSender::Master, [this](int id) {
                added.push_back(id);
                auto* view = net::Network::Of(world()).Find(id);
                auto* loot = view ? view->GetComponent<LootableObject>() : nullptr;
                addedWet.push_back(loot && loot->itemData.IsWet);
            });
    }
};

inline void RegisterSpyPlayer(ew::World& world) {
    world.RegisterTemplate("LootSpyPlayer", [](ew::World& w) {
        auto* o = w.CreateObject("LootSpyPlayer");
        o->tag = "Player";
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<InventorySpy>();
        return o;
    });
}

inline int ViewIdOf(const ew::Component* c) {
    auto* v = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
    return v ? v->viewId() : 0;
}

class LootRoom {
  public:
    clockfire::ClockFireRoom room;
    gametest::GameNet& net() { return room.net; }

    gametest::GamePeer& Host(const std::string& name) {
        auto& p = Connected(name);
        p.client().CreateRoom("r");
        EXPECT_TRUE(net().RunUntil([&] { return p.client().InRoom(); }, 5));
        p.client().LoadScene("GameScene");
        return Ready(p);
    }
    gametest::GamePeer& Join(const std::string& name) {
        auto& p = Connected(name);
        p.client().JoinRoom("r");
        return Ready(p);
    }
    gametest::GamePeer& Solo(const std::string& name) {
        auto& p = Peer(name);
        p.client().SetOfflineMode(true);
        p.client().CreateRoom("Solo");
        EXPECT_TRUE(net().RunUntil([&] { return p.client().InRoom(); }, 5));
        p.client().LoadScene("GameScene");
        return Ready(p);
    }

    // The peer's own player stand-in, network-instantiated by it.
    InventorySpy* SpawnPlayer(gametest::GamePeer& p) {
        auto* o = p.In([&] { return p.network().Instantiate("LootSpyPlayer", {5, 0, 5}, {}); });
        EXPECT_TRUE(o);
        room.Frame();
        return o ? o->GetComponent<InventorySpy>() : nullptr;
    }
    // A loot template network-instantiated by `p` (room-scoped, as the world's loot is).
    LootableObject* Spawn(gametest::GamePeer& p, const std::string& id, ew::Vector3 pos) {
        auto* o = p.In([&] { return p.network().Instantiate(id, pos, {}, net::Scope::Room); });
        EXPECT_TRUE(o) << id;
        return o ? o->GetComponent<LootableObject>() : nullptr;
    }
    // `p`'s copy of the loot object with that view id (null when it has none).
    static LootableObject* Copy(gametest::GamePeer& p, int viewId) {
        auto* view = p.network().Find(viewId);
        if (!view || view->gameObject()->destroying()) return nullptr;
        return view->GetComponent<LootableObject>();
    }
    // Loot objects of that item id alive in `p`'s world.
    static std::vector<LootableObject*> LootNamed(gametest::GamePeer& p, const std::string& id) {
        std::vector<LootableObject*> out;
        for (auto* l : p.world->FindObjectsOfType<LootableObject>(true))
            if (l->itemData.itemName == id && !l->gameObject()->destroying()) out.push_back(l);
        return out;
    }
    static int TakeFirewoodReports(gametest::GamePeer& p) {
        return p.log->Count(std::string(AnaliticEventsManager::LOG_PREFIX) + "TakeFirewood");
    }
    void Frame() { room.Frame(); }

  private:
    gametest::GamePeer& Peer(const std::string& name) {
        auto& p = room.AddPeer(name);
        content::RegisterLootTemplates(*p.world);
        RegisterSpyPlayer(*p.world);
        return p;
    }
    gametest::GamePeer& Connected(const std::string& name) {
        auto& p = Peer(name);
        p.client().SetAutomaticallySyncScene(true);
        p.client().ConnectUsingSettings(gametest::GameNet::Settings(name));
        EXPECT_TRUE(net().RunUntil([&] { return p.client().IsConnectedAndReady(); }, 5)) << name;
        return p;
    }
    gametest::GamePeer& Ready(gametest::GamePeer& p) {
        room.WaitForScene(p);
        p.In([&] { p.world->CreateObject("Analytics")->AddComponent<AnaliticEventsManager>(); });
        room.Frame();
        return p;
    }
};

}  // namespace loottest
