// A chaos run of the default world: a room of five, each guest loses and regains its network four times,
// then the master leaves. At the end every peer still in the room must see the same world: the fire, the
// day, the trees and every loose item (by view id and kind).
#include <map>
#include <set>
#include <sstream>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Tree.h"
#include "Player/Inventory.h"
#include "RoomTestSupport.h"

namespace {

using namespace roomtest;

// What one peer sees of the world.
struct WorldView {
    int fireLevel = 0, day = 0;
    float fuel = 0;
    std::map<int, std::string> loose;  // view id -> item id
    std::map<int, bool> trees;         // view id -> standing
};

WorldView Look(GamePeer& p) {
    return p.In([&] {
        WorldView v;
        if (Fireplace* f = Fireplace::Instance()) {
            v.fireLevel = f->_Level;
            v.fuel = f->currentFuel;
        }
        if (DayNightCycle* c = DayNightCycle::Instance()) v.day = c->currentDay;
        for (LootableObject* loot : p.world->FindObjectsOfType<LootableObject>()) {
            // Lying in the world: not held, not stacked, not waiting in a firewood drop.
            if (loot->gameObject()->destroying() || loot->transform().parent()) continue;
            auto* view = loot->GetComponent<net::NetworkedObject>();
            v.loose[view ? view->viewId() : -1] = loot->itemData.itemName;
        }
        for (Tree* tree : p.world->FindObjectsOfType<Tree>(true)) {
            auto* view = tree->GetComponent<net::NetworkedObject>();
            if (view) v.trees[view->viewId()] = !tree->_IsCut;
        }
        return v;
    });
}

std::string Diff(const std::map<int, std::string>& a, const std::map<int, std::string>& b) {
    std::ostringstream s;
    for (auto& [id, name] : a)
        if (!b.count(id)) s << " only first: " << id << " " << name << ";";
    for (auto& [id, name] : b)
        if (!a.count(id)) s << " only second: " << id << " " << name << ";";
    return s.str();
}

TEST(Chaos, FivePeersWhoseGuestsDropFourTimesEachThenTheMasterLeavesAgreeOnTheWorld) {
    auto options = FastRooms();
    options.latency = 0.03;
    GameNet net(options);
    std::vector<GamePeer*> peers;
    for (int i = 0; i < 5; ++i)
        peers.push_back(&AddMenuPeer(net, i == 0 ? "master" : "guest" + std::to_string(i)));
    ASSERT_TRUE(net.RunUntil(
        [&] {
            for (auto* p : peers)
                if (!InLobbyMenu(*p)) return false;
            return true;
        },
        10));
    GamePeer& master = *peers[0];
    CreateFromMenu(net, master, "Camp");
    for (int i = 1; i < 5; ++i) JoinFromLobby(net, *peers[i], "Camp");
    net.Run(3);

    auto inGame = [](GamePeer& p) {
        return p.client().InRoom() && p.world->activeSceneName() == "GameScene" && !RM(p).Reconnecting();
    };
    auto network = [](GamePeer& p, bool on) {
        p.world->Service<platform::PlatformService>().device().SetReachabilityOverride(on);
        p.device->SetOnline(on);
    };
    // Each guest holds its axe, as a woodcutter does, and takes it up again after every return.
    auto holdAxe = [](GamePeer& p) {
        p.In([&] {
            ew::SceneObject* player = RM(p).FindLocalPlayer();
            Inventory* inv = player ? player->GetComponent<Inventory>() : nullptr;
            ASSERT_NE(inv, nullptr) << p.name;
            InventorySlot* axe = inv->FindSlot("Axe");
            ASSERT_TRUE(axe && axe->item) << p.name << " has no axe";
            if (inv->currentEquippedName != "Axe") inv->ToggleEquip(axe->item);
        });
    };
    for (int i = 1; i < 5; ++i) holdAxe(*peers[i]);
    net.Run(1);
    for (int round = 0; round < 4; ++round) {
        for (int i = 1; i < 5; ++i) {
            GamePeer& g = *peers[i];
            network(g, false);
            net.Run(0.7 + 0.3 * i);  // the others carry on meanwhile
            network(g, true);
        }
        ASSERT_TRUE(net.RunUntil(
            [&] {
                for (auto* p : peers)
                    if (!inGame(*p)) return false;
                return true;
            },
            30))
            << "round " << round;
        net.Run(1);
        for (int i = 1; i < 5; ++i) holdAxe(*peers[i]);
        net.Run(1);
    }

    master.In([&] { RM(master).LeaveToMainMenu(); });
    net.Run(12);
    std::vector<GamePeer*> stayed(peers.begin() + 1, peers.end());
    for (auto* p : stayed) ASSERT_TRUE(inGame(*p)) << p->name;

    const WorldView first = Look(*stayed[0]);
    EXPECT_FALSE(first.loose.empty());
    for (auto* p : stayed) {
        SCOPED_TRACE(p->name);
        const WorldView v = Look(*p);
        EXPECT_EQ(v.fireLevel, first.fireLevel);
        EXPECT_NEAR(v.fuel, first.fuel, 1.0f);
        EXPECT_EQ(v.day, first.day);
        EXPECT_EQ(v.trees, first.trees);
        EXPECT_EQ(v.loose.size(), first.loose.size()) << Diff(first.loose, v.loose);
        EXPECT_EQ(v.loose, first.loose) << Diff(first.loose, v.loose);
    }
}

}  // namespace
