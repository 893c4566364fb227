#pragma once
// Fixtures for the inventory's tests: players of the game's full content on the in-process network and
// the virtual clock (one step per frame), a floor, and shortcuts into the inventory and its slot row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <engine/Input.h>
#include <engine/SceneObject.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "GameTestSupport.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerSetup.h"
#include "Player/PlayerStatus.h"
#include "content/Items.h"

namespace invtest {

constexpr double kStep = 0.02;

// A fresh record of the default world's item table.
inline ItemDataPtr Item(const std::string& id, int ammo = -1, bool wet = false) {
    auto item = std::make_shared<ItemData>(content::Item(id));
    if (ammo >= 0) item->ammo = ammo;
    item->IsWet = wet;
    return item;
}

struct Peer {
    gametest::GamePeer* peer = nullptr;
    ew::SceneObject* player = nullptr;
    Inventory* inv = nullptr;

    template <class F>
    decltype(auto) In(F&& f) {
        return peer->In(std::forward<F>(f));
    }
    ew::World& world() { return *peer->world; }
    net::NetworkedObject* view() const { return player->GetComponent<net::NetworkedObject>(); }
    PlayerMovement* movement() const { return player->GetComponent<PlayerMovement>(); }
    PlayerStatus* status() const { return player->GetComponent<PlayerStatus>(); }
    ew::Input& input() { return world().Service<ew::Input>(); }
    ew::EventSystem& events() { return ew::EventSystem::Of(world()); }
    // Widgets now in the slot row, left to right.
    std::vector<InventorySlotUI*> widgets() const {
        std::vector<InventorySlotUI*> out;
        if (!inv->slotUIParent) return out;
        for (ew::Transform* c : inv->slotUIParent->children())
            if (auto* w = c->gameObject()->GetComponent<InventorySlotUI>()) out.push_back(w);
        return out;
    }
    InventorySlotUI* widget(const std::string& id) const {
        for (auto* w : widgets())
            if (w->_Name == id) return w;
        return nullptr;
    }
    int amountOf(const std::string& id) const {
        int n = 0;
        for (auto& s : inv->slots)
            if (s->item->itemName == id) n += s->amount;
        return n;
    }
    // Every live object of this world named `name`.
    std::vector<ew::SceneObject*> objectsNamed(const std::string& name) {
        std::vector<ew::SceneObject*> out;
        for (auto& o : world().objects())
            if (o->name == name && !o->destroying()) out.push_back(o.get());
        return out;
    }
    // The centre of a UI object's rectangle on the screen.
    static ew::Vector2 ScreenCentre(ew::SceneObject* o) {
        return o->GetComponent<ew::RectTransform>()->GetWorldRect().center();
    }
};

class InventoryNet {
  public:
    gametest::GameNet net;

    Peer AddPeer(const std::string& name) {
        Peer p;
        p.peer = &net.AddPeer(name, true);
        p.In([&] {
            auto* o = p.world().CreateObject("Floor");
            o->transform().SetPosition({0, -0.5f, 0});
            o->AddComponent<ew::BoxCollider>()->size = {200, 1, 200};
        });
        return p;
    }
    void Offline(Peer& p) {
        p.In([&] {
            p.peer->client().SetOfflineMode(true);
            p.peer->client().CreateRoom("Solo");
        });
        ASSERT_TRUE(net.RunUntil([&] { return p.peer->client().InRoom(); }, 2.0, kStep));
    }
    // Every peer in room "R"; the first creates it unless `create` is false (the room exists).
    void Room(std::vector<Peer*> peers, bool create = true) {
        for (size_t i = 0; i < peers.size(); ++i) {
            Peer& p = *peers[i];
            p.In([&] { p.peer->client().ConnectUsingSettings(gametest::GameNet::Settings(p.peer->name)); });
            ASSERT_TRUE(net.RunUntil([&] { return p.peer->client().IsConnectedAndReady(); }, 3.0, kStep));
            p.In([&] {
                if (i == 0 && create)
                    p.peer->client().CreateRoom("R");
                else
                    p.peer->client().JoinRoom("R");
            });
            ASSERT_TRUE(net.RunUntil([&] { return p.peer->client().InRoom(); }, 3.0, kStep));
        }
    }
    // The peer's own player, spawned as the room manager does it.
    void Spawn(Peer& p, ew::Vector3 at = {0, 0.02f, 0}) {
        p.player = p.In([&] {
            ew::SceneObject* made = p.peer->network().Instantiate("Player", at, ew::Quaternion::identity());
            if (made) made->GetComponent<PlayerSetup>()->IsLocalPlayer(true);
            return made;
        });
        ASSERT_NE(p.player, nullptr);
        p.inv = p.player->GetComponent<Inventory>();
        ASSERT_NE(p.inv, nullptr);
    }
    // The copy of another peer's player on `p`.
    static ew::SceneObject* CopyOn(Peer& p, int viewId) {
        auto* v = p.peer->network().Find(viewId);
        return v ? v->gameObject() : nullptr;
    }
    void Frames(int n) { net.Run(kStep * n, kStep); }
};

// One player alone in a solo (offline) room, started and standing on the floor.
class SoloInventory : public ::testing::Test {
  protected:
    InventoryNet in;
    Peer me;

    void SetUp() override {
        me = in.AddPeer("solo");
        in.Offline(me);
        in.Spawn(me);
        in.Frames(10);
    }
    void Frames(int n) { in.Frames(n); }
    template <class F>
    decltype(auto) In(F&& f) {
        return me.In(std::forward<F>(f));
    }
    void Add(const ItemDataPtr& item, int amount) {
        In([&] { me.inv->AddItem(item, amount); });
    }
    // Loot objects of an id lying in the world.
    std::vector<LootableObject*> LootOf(const std::string& id) {
        std::vector<LootableObject*> out;
        for (auto* l : me.world().FindObjectsOfType<LootableObject>())
            if (l->itemData.itemName == id && !l->gameObject()->destroying() && !l->gameObject()->parent())
                out.push_back(l);
        return out;
    }
};

}  // namespace invtest
