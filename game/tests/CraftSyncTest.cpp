// The workbench across a room: only the master shreds (also a log another player threw in), the blocks
// and the removals reach every peer and a later joiner, recipe stock stays with the crafting player,
// calls that only the master may send are dropped from anyone else, and a new master opens a shredder that
// the previous master left busy.
#include <functional>
#include <string>

#include "CraftTestSupport.h"
#include "Managers/RoomManager.h"

using crafttest::Bench;
using crafttest::CraftRoom;
using crafttest::Slot;

namespace {

class BenchRoom : public ::testing::Test {
  protected:
    CraftRoom room;
    gametest::GamePeer* a = nullptr;  // master
    gametest::GamePeer* b = nullptr;
    Inventory* invA = nullptr;
    Inventory* invB = nullptr;

    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        invA = room.SpawnPlayer(*a);
        invB = room.SpawnPlayer(*b, {2, 0.02f, 0});
        ASSERT_TRUE(invA && invB);
        ASSERT_TRUE(a->client().IsMasterClient());
    }
    void Run(double seconds) { room.net.Run(seconds); }
    // The master adds blocks for everybody, as the end of a shredding does.
    void MasterSpawns(int type, int count) {
        CraftRoom::Call(*a, "SpawnBlockRPC", net::Target::ToAllBuffered, type, count);
        Run(0.2);
    }
};

TEST_F(BenchRoom, ALogThrownInByAnotherPlayerIsShreddedByTheMasterAlone) {
    // b throws the log: b's own object, simulated on b.
    LootableObject* log = room.Spawn(*b, "Firewood", crafttest::kAboveHopper);
    const int logId = CraftRoom::ViewIdOf(log);
    ASSERT_NE(logId, 0);
    // Whatever b's copy of the bench sees, b does not take it in.
    b->In([&] { Bench(*b)->ShredLoot(log); });
    EXPECT_FALSE(Bench(*b)->IsShredding());
    EXPECT_FALSE(log->gameObject()->destroying());

    ASSERT_TRUE(room.net.RunUntil([&] { return Bench(*a)->IsShredding(); }, 3)) << "the master never took it";
    Run(0.2);
    EXPECT_EQ(CraftRoom::Copy(*a, logId), nullptr);
    EXPECT_EQ(CraftRoom::Copy(*b, logId), nullptr);
    // Both shredders are closed while the master's runs.
    EXPECT_FALSE(Bench(*b)->shredderTrigger->enabled());
    EXPECT_TRUE(Bench(*b)->_AudioSource->isPlaying());

    ASSERT_TRUE(room.net.RunUntil([&] { return !Bench(*a)->IsShredding(); }, 3));
    Run(0.2);
    for (auto* p : {a, b}) {
        SCOPED_TRACE(p->name);
        EXPECT_EQ(Bench(*p)->GetWoodCount(), 1);
        EXPECT_EQ(Bench(*p)->GetMetalCount(), 0);
        EXPECT_TRUE(Bench(*p)->shredderTrigger->enabled());
        EXPECT_FALSE(Bench(*p)->_AudioSource->isPlaying());
    }
    EXPECT_EQ(crafttest::EventLines(*a, "PutLogsWorkbench"), 1);
    EXPECT_EQ(crafttest::EventLines(*b, "PutLogsWorkbench"), 0);
}

TEST_F(BenchRoom, CraftingRemovesTheCostEverywhereAndKeepsTheStockLocal) {
    MasterSpawns(1, 8);
    MasterSpawns(2, 2);
    ASSERT_EQ(Bench(*b)->GetWoodCount(), 8);
    CraftManager* benchB = Bench(*b);
    b->In([&] {
        Slot(benchB, "Bed")->Click();
        benchB->Craft();
    });
    Run(0.2);
    for (auto* p : {a, b}) {
        SCOPED_TRACE(p->name);
        EXPECT_EQ(Bench(*p)->GetWoodCount(), 0);
        EXPECT_EQ(Bench(*p)->GetMetalCount(), 0);
    }
    EXPECT_EQ(crafttest::AmountOf(invB, "Bed"), 1);
    EXPECT_EQ(crafttest::AmountOf(invA, "Bed"), 0);
    EXPECT_EQ(Slot(benchB, "Bed")->_CraftData._SpawnCount, 2);
    EXPECT_EQ(Slot(Bench(*a), "Bed")->_CraftData._SpawnCount, 3);

    // The master crafts from the same piles: what b took is gone for it too.
    MasterSpawns(1, 5);
    CraftManager* benchA = Bench(*a);
    a->In([&] {
        Slot(benchA, "Map")->Click();
        benchA->Craft();
        benchA->Craft();  // sold out after the first
    });
    Run(0.2);
    EXPECT_EQ(crafttest::AmountOf(invA, "Map"), 1);
    EXPECT_EQ(Bench(*b)->GetWoodCount(), 0);
    // b's own Map stock is untouched.
    EXPECT_FALSE(Slot(benchB, "Map")->_CraftData._IsSoldOut);
}

TEST_F(BenchRoom, APlayerWhoJoinsLaterBuildsThePilesEverybodyHas) {
    MasterSpawns(1, 9);
    MasterSpawns(2, 3);
    CraftManager* benchB = Bench(*b);
    b->In([&] {
        Slot(benchB, "Trap")->Click();
        benchB->Craft();  // 2 wood, 3 metal
    });
    Run(0.2);
    MasterSpawns(1, 1);
    ASSERT_EQ(Bench(*a)->GetWoodCount(), 8);
    ASSERT_EQ(Bench(*a)->GetMetalCount(), 0);

    auto& c = room.Join("c");
    Run(0.3);
    EXPECT_EQ(Bench(c)->GetWoodCount(), 8);
    EXPECT_EQ(Bench(c)->GetMetalCount(), 0);
    EXPECT_EQ(Bench(c)->woodCountText->text, "8");
}

TEST_F(BenchRoom, CallsOnlyTheMasterMaySendAreDroppedFromAnyoneElse) {
    MasterSpawns(1, 2);
    LootableObject* log = room.Spawn(*a, "Firewood", {0, 0.3f, -4});
    const int logId = CraftRoom::ViewIdOf(log);
    ASSERT_TRUE(room.net.RunUntil([&] { return CraftRoom::Copy(*b, logId) != nullptr; }, 2));
    struct Case {
        const char* name;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"SpawnBlockRPC", [&] { CraftRoom::Call(*b, "SpawnBlockRPC", net::Target::ToAllBuffered, 1, 50); }},
        {"DestroyObjectRPC",
         [&] { CraftRoom::Call(*b, "DestroyObjectRPC", net::Target::ToAllBuffered, logId); }},
        {"ToggleShredderUI", [&] { CraftRoom::Call(*b, "ToggleShredderUI", net::Target::ToAll, false); }},
        {"PlayShrederSoundRPC",
         [&] { CraftRoom::Call(*b, "PlayShrederSoundRPC", net::Target::ToAll, true); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.send();
        Run(0.2);
        for (auto* p : {a, b}) {
            SCOPED_TRACE(p->name);
            EXPECT_EQ(Bench(*p)->GetWoodCount(), 2);
            EXPECT_NE(CraftRoom::Copy(*p, logId), nullptr);
            EXPECT_TRUE(Bench(*p)->shredderTrigger->enabled());
            EXPECT_FALSE(Bench(*p)->_AudioSource->isPlaying());
        }
    }
    // A later joiner replays none of them.
    auto& c = room.Join("c");
    Run(0.3);
    EXPECT_EQ(Bench(c)->GetWoodCount(), 2);
    EXPECT_NE(CraftRoom::Copy(c, logId), nullptr);
}

TEST_F(BenchRoom, ANewMasterOpensAShredderThePreviousMasterLeftBusy) {
    room.Spawn(*a, "Firewood", crafttest::kAboveHopper);
    ASSERT_TRUE(room.net.RunUntil([&] { return Bench(*a)->IsShredding(); }, 3));
    Run(0.2);
    ASSERT_FALSE(Bench(*b)->shredderTrigger->enabled());
    a->In([&] { a->client().LeaveRoom(); });
    ASSERT_TRUE(room.net.RunUntil([&] { return b->client().IsMasterClient(); }, 5));
    Run(0.5);
    // The worlds resynchronise when the master changes.
    b->In([] { RoomManager::ResyncWorld().Invoke(); });
    Run(0.2);
    EXPECT_TRUE(Bench(*b)->shredderTrigger->enabled());
    EXPECT_TRUE(Bench(*b)->_ShrederGizmo->activeSelf());
    // It takes loot again, now on the new master.
    room.Spawn(*b, "Scrap", crafttest::kAboveHopper);
    ASSERT_TRUE(room.net.RunUntil([&] { return Bench(*b)->IsShredding(); }, 3));
    ASSERT_TRUE(room.net.RunUntil([&] { return !Bench(*b)->IsShredding(); }, 3));
    Run(0.1);
    EXPECT_EQ(Bench(*b)->GetMetalCount(), 2);
}

}  // namespace
