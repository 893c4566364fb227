// Flowers, seed packs and farm plots across a room: the master fills the flower spawners and refills a
// picked flower, a flower picked by two players at once is taken from its point once, a seed pack fills
// the managed spawners once for everybody (late joiners see the same bushes), and a farm plot grows on
// the master's timer, turns into carrot loot that is picked once each, and regrows after the last one;
// a late joiner sees the plot as far as it has grown.
#include <algorithm>

#include <engine/physics/Rigidbody.h>

#include "EconomyTestSupport.h"
#include "Player/InventorySlotUI.h"

using econtest::EconomyRoom;

namespace {

constexpr int kFairyFlowers = 15;  // three spawners of five points
constexpr int kBerryPoints = 8;    // two managed spawners of four
constexpr int kSeedFlowerPoints = 5;

class Seeds : public ::testing::Test {
  protected:
    EconomyRoom room;
    gametest::GamePeer* a = nullptr;  // master
    gametest::GamePeer* b = nullptr;
    gametest::GamePeer* c = nullptr;
    Inventory* invB = nullptr;
    Inventory* invC = nullptr;

    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        c = &room.Join("c");
        invB = room.SpawnPlayer(*b, {2, 0.05f, 0});
        invC = room.SpawnPlayer(*c, {-2, 0.05f, 0});
        room.Seconds(1.5);  // the spawners' start has passed on the master
    }
    static Flower* FlowerAt(gametest::GamePeer& p, int viewId) {
        auto* v = p.network().Find(viewId);
        return v && !v->gameObject()->destroying() ? v->GetComponent<Flower>() : nullptr;
    }
    // Opens a seed pack from the peer's slot row, as a tap on its slot does.
    void OpenPack(gametest::GamePeer& p, Inventory* inv, const std::string& id) {
        p.In([&] { inv->AddItem(EconomyRoom::Item(id), 1); });
        InventorySlotUI* widget = nullptr;
        for (auto& w : inv->slotsUI)
            if (w && w->Slot() && w->Slot()->item && w->Slot()->item->itemName == id) widget = w.get();
        ASSERT_NE(widget, nullptr) << id;
        p.In([&] { inv->StartPack(widget, widget->Slot()->item); });
        EXPECT_EQ(inv->FindSlot(id), nullptr) << "the pack is used up at once";
    }
};

TEST_F(Seeds, FlowerSpawnersFillOnTheMasterAloneAndEveryPeerSeesTheFlowers) {
    for (auto* p : {a, b, c}) {
        EXPECT_EQ(EconomyRoom::CountOf(*p, "Flower"), kFairyFlowers) << p->name;
        // Managed spawners stay empty until a seed pack is opened.
        EXPECT_EQ(EconomyRoom::CountOf(*p, "BerryBush"), 0) << p->name;
    }
    // Only the master keeps the points' objects and the manager's lists.
    EXPECT_EQ(EconomyRoom::Spawner(*a, "FlowerSpawner_1")->PointOf(nullptr), -1);
    for (auto& point : EconomyRoom::Spawner(*a, "FlowerSpawner_1")->_SpawnPoints) EXPECT_FALSE(point.Empty());
    for (auto& point : EconomyRoom::Spawner(*b, "FlowerSpawner_1")->_SpawnPoints) EXPECT_TRUE(point.Empty());
    SeedManager* managerA = a->In([] { return SeedManager::Instance(); });
    SeedManager* managerB = b->In([] { return SeedManager::Instance(); });
    EXPECT_EQ(managerA->_BerrySeeds.size(), 2u);
    EXPECT_EQ(managerA->_FlowerSeeds.size(), 1u);
    EXPECT_TRUE(managerB->_BerrySeeds.empty());
    // Every copy knows the spawner that grew it.
    for (auto* p : {b, c})
        for (auto* f : EconomyRoom::Alive<Flower>(*p)) EXPECT_TRUE(f->spawner) << p->name;
}

TEST_F(Seeds, APickedFlowerCountsForThePickerAndIsBackFivePointSixSecondsLater) {
    SeedSpawner* spawnerA = EconomyRoom::Spawner(*a, "FlowerSpawner_2");
    ew::SceneObject* picked = spawnerA->_SpawnPoints[1]._CurerentMesh.get();
    ASSERT_NE(picked, nullptr);
    const int viewId = EconomyRoom::ViewIdOf(picked->GetComponent<Flower>());
    PlayerCanvas* hudA = nullptr;  // the master picks: its own call runs at once, so the timing is exact
    Inventory* invA = room.SpawnPlayer(*a, {0, 0.05f, 3});
    hudA = invA->_CanvasInstance.get();
    ASSERT_NE(hudA, nullptr);
    const double t0 = a->world->time.time;
    a->In([&] { FlowerAt(*a, viewId)->Interact(hudA); });
    room.Seconds(0.7);
    EXPECT_EQ(hudA->_FlowersCount, 1);
    EXPECT_EQ(invB->_CanvasInstance->_FlowersCount, 0) << "only the picker counts it";
    for (auto* p : {a, b, c}) EXPECT_EQ(FlowerAt(*p, viewId), nullptr) << p->name;
    EXPECT_TRUE(spawnerA->_SpawnPoints[1].Empty());
    EXPECT_TRUE(spawnerA->_SpawnPoints[1]._IsCollect);

    ASSERT_TRUE(room.net.RunUntil([&] { return !spawnerA->_SpawnPoints[1].Empty(); }, 10, econtest::kStep));
    const double back = a->world->time.time - t0;
    EXPECT_NEAR(back, 5.6, 0.1);
    room.Frames(5);
    for (auto* p : {a, b, c}) EXPECT_EQ(EconomyRoom::CountOf(*p, "Flower"), kFairyFlowers) << p->name;
}

TEST_F(Seeds, AFlowerPickedByTwoPlayersInOneFrameIsTakenOnceAndGrowsBackOnce) {
    SeedSpawner* spawnerA = EconomyRoom::Spawner(*a, "FlowerSpawner_3");
    const int viewId = EconomyRoom::ViewIdOf(spawnerA->_SpawnPoints[0]._CurerentMesh->GetComponent<Flower>());
    PlayerCanvas* hudB = invB->_CanvasInstance.get();
    PlayerCanvas* hudC = invC->_CanvasInstance.get();
    b->In([&] { FlowerAt(*b, viewId)->Interact(hudB); });
    c->In([&] { FlowerAt(*c, viewId)->Interact(hudC); });
    // A second tap on the same peer is ignored.
    b->In([&] { FlowerAt(*b, viewId)->Interact(hudB); });
    room.Seconds(1);
    // Both pickers saw the animation end with their HUD remembered (as the flower's rules have it).
    EXPECT_EQ(hudB->_FlowersCount, 1);
    EXPECT_EQ(hudC->_FlowersCount, 1);
    for (auto* p : {a, b, c}) EXPECT_EQ(FlowerAt(*p, viewId), nullptr) << p->name;
    room.Seconds(6);
    // One flower grew back at the point, not two.
    for (auto* p : {a, b, c}) EXPECT_EQ(EconomyRoom::CountOf(*p, "Flower"), kFairyFlowers) << p->name;
    EXPECT_FALSE(spawnerA->_SpawnPoints[0].Empty());
}

TEST_F(Seeds, ASeedPackFillsTheManagedSpawnersOnceForEverybodyAndLateJoinersSeeTheSame) {
    OpenPack(*b, invB, "BerrySeeds");
    room.Seconds(3.3);
    EXPECT_EQ(EconomyRoom::CountOf(*a, "BerryBush"), 0) << "the pack shows for 3.5 s first";
    room.Seconds(0.6);
    for (auto* p : {a, b, c}) {
        auto bushes = EconomyRoom::Loot(*p, "Berry");
        ASSERT_EQ(static_cast<int>(bushes.size()), kBerryPoints) << p->name;
        for (LootableObject* bush : bushes) {
            EXPECT_TRUE(bush->GetComponent<ew::Rigidbody>()->isKinematic) << p->name;
            EXPECT_TRUE(bush->_Spawner) << p->name;
        }
        EXPECT_EQ(EconomyRoom::CountOf(*p, "Flower"), kFairyFlowers) << "a berry pack grows no flowers";
    }
    // A player who joins later sees the same bushes, frozen and linked.
    auto& d = room.Join("d");
    room.Frames(5);
    auto late = EconomyRoom::Loot(d, "Berry");
    ASSERT_EQ(static_cast<int>(late.size()), kBerryPoints);
    for (LootableObject* bush : late) {
        EXPECT_TRUE(bush->GetComponent<ew::Rigidbody>()->isKinematic);
        EXPECT_TRUE(bush->_Spawner);
    }
    // The buffered pack did not spawn anything again for the joiner.
    EXPECT_EQ(static_cast<int>(EconomyRoom::Loot(*a, "Berry").size()), kBerryPoints);

    // Half of them picked: the next pack fills only the empty points and leaves the others as they are.
    Inventory* invD = room.SpawnPlayer(d, {0, 0.05f, -2});
    std::vector<int> kept;
    auto bushesB = EconomyRoom::Loot(*b, "Berry");
    for (size_t i = 0; i < bushesB.size(); ++i) {
        if (i % 2) {
            kept.push_back(EconomyRoom::ViewIdOf(bushesB[i]));
            continue;
        }
        b->In([&] { bushesB[i]->PickUp(invB); });
    }
    room.Seconds(0.5);
    EXPECT_EQ(invB->FindSlot("Berry")->amount, kBerryPoints / 2);
    EXPECT_EQ(static_cast<int>(EconomyRoom::Loot(*a, "Berry").size()), kBerryPoints / 2);
    OpenPack(d, invD, "BerrySeeds");
    room.Seconds(4);
    for (auto* p : {a, b, c, &d}) {
        EXPECT_EQ(static_cast<int>(EconomyRoom::Loot(*p, "Berry").size()), kBerryPoints) << p->name;
        for (int id : kept) EXPECT_NE(p->network().Find(id), nullptr) << p->name;
    }
}

TEST_F(Seeds, AFlowerSeedPackFillsTheManagedFlowerSpawner) {
    OpenPack(*c, invC, "FlowerSeeds");
    room.Seconds(4);
    for (auto* p : {a, b, c}) {
        EXPECT_EQ(EconomyRoom::CountOf(*p, "Flower"), kFairyFlowers + kSeedFlowerPoints) << p->name;
        EXPECT_EQ(EconomyRoom::CountOf(*p, "BerryBush"), 0) << p->name;
    }
}

TEST_F(Seeds, AFarmPlotGrowsOnTheMastersTimerAndRegrowsAfterTheLastCarrotIsPicked) {
    // Placed by a player who is not the master, as the inventory builds it.
    ew::SceneObject* placed = b->In([&] {
        return b->network().Instantiate("FarmPlot", {6, 0.1f, 6}, {}, net::Scope::Room);
    });
    ASSERT_NE(placed, nullptr);
    const int plotId = EconomyRoom::ViewIdOf(placed->GetComponent<FarmPlot>());
    room.Frames(5);
    auto plotOn = [&](gametest::GamePeer& p) {
        auto* v = p.network().Find(plotId);
        return v ? v->GetComponent<FarmPlot>() : nullptr;
    };
    for (auto* p : {a, b, c}) ASSERT_NE(plotOn(*p), nullptr) << p->name;
    EXPECT_TRUE(plotOn(*a)->Growing());
    EXPECT_FALSE(plotOn(*b)->Growing()) << "only the master runs the growth";
    ASSERT_EQ(plotOn(*a)->carrotMeshes.size(), 4u);

    auto stageEverywhere = [&](int stage) {
        for (auto* p : {a, b, c})
            if (plotOn(*p)->stage != stage) return false;
        return true;
    };
    auto heightOn = [&](gametest::GamePeer& p) { return plotOn(p)->carrotMeshes[0]->localPosition.y; };
    EXPECT_TRUE(stageEverywhere(0));
    EXPECT_FLOAT_EQ(heightOn(*c), plotOn(*c)->stage0_Y);
    room.Seconds(9.5);
    EXPECT_TRUE(stageEverywhere(0));
    room.Seconds(1);
    EXPECT_TRUE(stageEverywhere(1));
    EXPECT_FLOAT_EQ(heightOn(*c), plotOn(*c)->stage1_Y);
    room.Seconds(15);
    EXPECT_TRUE(stageEverywhere(2));
    EXPECT_FLOAT_EQ(heightOn(*b), plotOn(*b)->stage2_Y);
    EXPECT_LT(plotOn(*b)->stage0_Y, plotOn(*b)->stage1_Y);
    EXPECT_LT(plotOn(*b)->stage1_Y, plotOn(*b)->stage2_Y);
    EXPECT_TRUE(EconomyRoom::Loot(*a, "Carrot").empty());
    room.Seconds(2);

    // Harvest: four carrots as loot, linked to the plot on every peer; the meshes hide.
    for (auto* p : {a, b, c}) {
        auto carrots = EconomyRoom::Loot(*p, "Carrot");
        ASSERT_EQ(carrots.size(), 4u) << p->name;
        for (auto* carrot : carrots) EXPECT_EQ(carrot->_FarmPlot.get(), plotOn(*p)) << p->name;
        EXPECT_EQ(plotOn(*p)->_GrowCount, 4) << p->name;
        EXPECT_FALSE(plotOn(*p)->carrotMeshes[0]->gameObject()->activeSelf()) << p->name;
    }
    // Two players take the same carrot at once: one gets it, the plot counts it once.
    auto carrotsB = EconomyRoom::Loot(*b, "Carrot");
    const int first = EconomyRoom::ViewIdOf(carrotsB[0]);
    b->In([&] { carrotsB[0]->PickUp(invB); });
    c->In([&] {
        auto* v = c->network().Find(first);
        v->GetComponent<LootableObject>()->PickUp(invC);
    });
    room.Seconds(0.5);
    const int gotB = invB->FindSlot("Carrot") ? invB->FindSlot("Carrot")->amount : 0;
    const int gotC = invC->FindSlot("Carrot") ? invC->FindSlot("Carrot")->amount : 0;
    EXPECT_EQ(gotB + gotC, 1);
    for (auto* p : {a, b, c}) EXPECT_EQ(plotOn(*p)->_GrowCount, 3) << p->name;

    // Two more: still waiting for the fourth.
    for (int i = 1; i <= 2; ++i) b->In([&] { carrotsB[static_cast<size_t>(i)]->PickUp(invB); });
    room.Seconds(10);
    EXPECT_EQ(plotOn(*a)->_GrowCount, 1);
    EXPECT_FALSE(plotOn(*a)->Growing());
    EXPECT_TRUE(stageEverywhere(3)) << "no regrowth before the last carrot";
    // The last one: 5 s later the plot starts again.
    b->In([&] { carrotsB[3]->PickUp(invB); });
    room.Seconds(4.5);
    EXPECT_TRUE(stageEverywhere(3));
    room.Seconds(1);
    EXPECT_TRUE(stageEverywhere(0));
    EXPECT_TRUE(plotOn(*a)->Growing());
}

// The growth calls are not buffered: without the master's word a late joiner's plot would show the
// template's carrots (no stage) until the next stage change, and no count.
TEST_F(Seeds, ALateJoinerSeesTheFarmPlotAsFarAsItHasGrown) {
    ew::SceneObject* placed = b->In([&] {
        return b->network().Instantiate("FarmPlot", {6, 0.1f, -6}, {}, net::Scope::Room);
    });
    const int plotId = EconomyRoom::ViewIdOf(placed->GetComponent<FarmPlot>());
    auto plotOn = [&](gametest::GamePeer& p) {
        auto* v = p.network().Find(plotId);
        return v ? v->GetComponent<FarmPlot>() : nullptr;
    };
    auto lateJoiner = [&](const char* name) -> gametest::GamePeer& {
        auto& p = room.Join(name);
        room.Frames(5);
        return p;
    };
    room.Seconds(12);  // stage 1 (10 s to 25 s)
    ASSERT_EQ(plotOn(*a)->stage, 1);
    FarmPlot* onD = plotOn(lateJoiner("d"));
    ASSERT_NE(onD, nullptr);
    EXPECT_EQ(onD->stage, 1);
    for (const auto& mesh : onD->carrotMeshes) {
        EXPECT_FLOAT_EQ(mesh->localPosition.y, onD->stage1_Y);
        EXPECT_TRUE(mesh->gameObject()->activeSelf());
    }
    EXPECT_FALSE(onD->Growing()) << "the joiner runs no growth of its own";

    // Harvested, one carrot picked: the next joiner sees the meshes hidden and three carrots to come.
    room.Seconds(16);
    auto carrots = EconomyRoom::Loot(*b, "Carrot");
    ASSERT_EQ(carrots.size(), 4u);
    b->In([&] { carrots[0]->PickUp(invB); });
    room.Seconds(0.5);
    ASSERT_EQ(plotOn(*a)->_GrowCount, 3);
    auto& e = lateJoiner("e");
    FarmPlot* onE = plotOn(e);
    ASSERT_NE(onE, nullptr);
    EXPECT_EQ(onE->stage, 3);
    EXPECT_EQ(onE->_GrowCount, 3);
    for (const auto& mesh : onE->carrotMeshes) EXPECT_FALSE(mesh->gameObject()->activeSelf());
    EXPECT_EQ(EconomyRoom::Loot(e, "Carrot").size(), 3u);
    // Those already in the room got nothing twice: d still shows the same.
    EXPECT_EQ(onD->stage, 3);
    EXPECT_EQ(onD->_GrowCount, 3);
}

TEST_F(Seeds, ANewMasterCarriesTheFarmPlotOn) {
    ew::SceneObject* placed = b->In([&] {
        return b->network().Instantiate("FarmPlot", {-6, 0.1f, 6}, {}, net::Scope::Room);
    });
    const int plotId = EconomyRoom::ViewIdOf(placed->GetComponent<FarmPlot>());
    room.Seconds(28);  // harvested
    ASSERT_EQ(EconomyRoom::Loot(*b, "Carrot").size(), 4u);
    // The master leaves; the next one waits for the carrots still lying, then regrows.
    a->In([&] { a->client().LeaveRoom(); });
    room.Seconds(2);
    gametest::GamePeer* master = b->client().IsMasterClient() ? b : c;
    ASSERT_TRUE(master->client().IsMasterClient());
    FarmPlot* plot = master->network().Find(plotId)->GetComponent<FarmPlot>();
    EXPECT_EQ(plot->_GrowCount, 4);
    EXPECT_FALSE(plot->Growing());
    for (auto* carrot : EconomyRoom::Loot(*b, "Carrot")) b->In([&] { carrot->PickUp(invB); });
    room.Seconds(6);
    EXPECT_TRUE(plot->Growing());
    EXPECT_EQ(plot->stage, 0);
}

}  // namespace
