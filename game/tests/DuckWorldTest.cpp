// Ducks in the default world: a player who walks to the first pond finds its four ducks walking on the
// pond's navigation ground, and a duck hit until it dies leaves the game's own raw meat; the second
// pond stays empty until the campfire reaches level 2.
#include <algorithm>
#include <vector>

#include <engine/Transform.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavMeshAgent.h>

#include "AI/DuckAI.h"
#include "AI/DuckSpawner.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/LootableObject.h"
#include "PlayerTestKit.h"

using playertest::Player;
using playertest::PlayerNet;

namespace {

class DuckWorld : public ::testing::Test {
  protected:
    PlayerNet pn;
    gametest::GamePeer* peer = nullptr;
    Player me;

    void SetUp() override {
        peer = &pn.AddPeer("solo");
        PlayerNet::Floor(*peer);
        peer->In([&] {
            content::RegisterCreatureTemplates(*peer->world);
            content::RegisterLootTemplates(*peer->world);
            {
                ew::World::BuildScope build(*peer->world);
                peer->world->CreateObject("Fire")->AddComponent<Fireplace>();
                content::BuildCreatures(*peer->world);
            }
            // As a scene load would: the pond banks are the walkable ground.
            ASSERT_TRUE(peer->world->Service<ew::NavMeshWorld>().Build());
        });
        pn.Offline(*peer);
        me = pn.Spawn(*peer, {0, 0.02f, -30});
        pn.Frames(25);
    }
    std::vector<DuckAI*> DucksNear(ew::Vector3 pond) {
        std::vector<DuckAI*> out;
        for (DuckAI* d : peer->world->FindObjectsOfType<DuckAI>(true))
            if (ew::Vector3::Distance(d->transform().position(), pond) < 20) out.push_back(d);
        return out;
    }
    void Teleport(ew::Vector3 to) {
        peer->In([&] { me.object->transform().SetPosition(to); });
        pn.Seconds(1);
    }
};

TEST_F(DuckWorld, TheFirstPondShowsFourWanderingDucksAndAKilledOneLeavesRawMeat) {
    const ew::Vector3 pond{40, 0, 40};
    EXPECT_TRUE(DucksNear(pond).empty()) << "nobody near yet";
    Teleport({40, 0.02f, 28});
    std::vector<DuckAI*> ducks = DucksNear(pond);
    ASSERT_EQ(ducks.size(), 4u);
    pn.Seconds(3);
    for (DuckAI* d : ducks) {
        ASSERT_TRUE(d->agent) << "started";
        EXPECT_TRUE(d->agent->isOnNavMesh());
        EXPECT_TRUE(d->IsWandering());
    }
    // Four swings of the starting axe (10 each) kill a fresh duck.
    DuckAI* prey = ducks.front();
    int id = prey->View()->viewId();
    for (int i = 0; i < 4; ++i) {
        peer->In([&] { prey->SendHit(me.position(), 10); });
        pn.Seconds(0.2);
    }
    EXPECT_EQ(peer->network().Find(id), nullptr);
    auto loot = peer->world->FindObjectsOfType<LootableObject>(true);
    EXPECT_EQ(std::count_if(loot.begin(), loot.end(),
                            [](LootableObject* l) { return l->itemData.itemName == "MeatRaw"; }),
              1);
}

TEST_F(DuckWorld, TheSecondPondWaitsForFireLevelTwo) {
    const ew::Vector3 pond{-50, 0, 30};
    Teleport({-50, 0.02f, 18});
    EXPECT_TRUE(DucksNear(pond).empty());
    Teleport({-50, 0.02f, -30});
    peer->world->FindObjectsOfType<Fireplace>(true).front()->_Level = 2;
    Teleport({-50, 0.02f, 18});
    EXPECT_EQ(DucksNear(pond).size(), 4u);
}

}  // namespace
