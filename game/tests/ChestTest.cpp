// Chests on one peer: the weighted roll, opening without loot, the panel shown by the chest's trigger for
// the local player, and the hold that must last the whole hold time.
#include <cmath>

#include <engine/Transform.h>

#include "ChestTestSupport.h"

using namespace chesttest;

namespace {

// A chest object with only its table, for the roll (no room needed).
class ChestRoll : public ::testing::Test {
  protected:
    // Members initialise in declaration order, so `net` must stay above `peer`, whose initialiser
    // calls AddPeer on it.
    gametest::GameNet net;
    gametest::GamePeer* peer = &net.AddPeer("roll", /*registerContent=*/false);

    // Builds the chest inside `peer->In`, so creation runs in that peer's context. The object gets
    // neither collider, lid nor network view, so only the table methods can be exercised on it.
    Chest* Make(std::vector<Chest::LootEntry> loot) {
        return peer->In([&] {
            auto* chest = peer->world->CreateObject("Chest")->AddComponent<Chest>();
            chest->loot = std::move(loot);
            return chest;
        });
    }
};

// Each weight is a run of consecutive draws. With 3,0,1, draws 0 to 2 fall in the first run, the
// zero weight has no run, and draw 3 lands on index 2. With -2,2 the negative weight must not
// shorten the total: it stays 2, and both draws give index 1.
TEST_F(ChestRoll, DrawsWalkTheNonNegativeWeightsInOrder) {
    struct Case {
        const char* name;
        std::vector<int> weights;
        int total;
        // The loop below is bounded by this list and not by `total`, so a new case needs exactly
        // one index per draw, or some draws go unchecked.
        std::vector<int> indexForDraw;  // the index each draw 0, 1, … selects
    };
    const Case cases[] = {
        {"3,0,1: the empty middle entry never drops", {3, 0, 1}, 4, {0, 0, 0, 2}},
        {"a negative weight counts as 0", {-2, 2}, 2, {1, 1}},
        {"single entry", {5}, 5, {0, 0, 0, 0, 0}},
        {"zero weight last", {1, 1, 0}, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chest::LootEntry> loot;
        for (int w : c.weights) loot.push_back({"Bandage", w});
        Chest* chest = Make(loot);
        EXPECT_EQ(chest->TotalWeight(), c.total);
        for (int r = 0; r < static_cast<int>(c.indexForDraw.size()); ++r)
            EXPECT_EQ(chest->IndexForDraw(r), c.indexForDraw[static_cast<size_t>(r)]) << "draw " << r;
    }
}

// -1 is the "nothing to drop" result of both the random roll and the direct lookup, even for draw
// 0.
TEST_F(ChestRoll, TablesWithoutAPositiveTotalRollNothing) {
    struct Case {
        const char* name;
        std::vector<int> weights;
    };
    for (const Case& c : {Case{"empty", {}}, Case{"all negative", {-1, -3}}, Case{"all zero", {0, 0}}}) {
        SCOPED_TRACE(c.name);
        std::vector<Chest::LootEntry> loot;
        for (int w : c.weights) loot.push_back({"Bandage", w});
        Chest* chest = Make(loot);
        EXPECT_EQ(peer->In([&] { return chest->RollIndex(); }), -1);
        EXPECT_EQ(chest->IndexForDraw(0), -1);
    }
}

TEST_F(ChestRoll, TheWorldsRollNeverPicksAZeroWeightEntryAndReachesTheOthers) {
    Chest* chest = Make({{"Bandage", 3}, {"Ammo", 0}, {"Scrap", 1}});
    bool seen[3] = {false, false, false};
    peer->In([&] {
        // With weights 3 and 1, a fair roll misses the last entry in all 400 tries with chance
        // 0.75^400, practically zero, so the test does not depend on a seed.
        for (int i = 0; i < 400; ++i) {
            int index = chest->RollIndex();
            // Must come before the write to `seen`: an index of -1 would write outside the array.
            // A failed ASSERT returns from the lambda only, so the checks after it still run.
            ASSERT_TRUE(index == 0 || index == 2) << index;
            seen[index] = true;
        }
    });
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[2]);
}

// One player alone in a solo room with the test scene.
class SoloChest : public ::testing::Test {
  protected:
    ChestRoom room;
    gametest::GamePeer* me = nullptr;
    ew::SceneObject* player = nullptr;

    void SetUp() override {
        me = &room.Solo("solo");
        room.Frames(5);
    }
    // The first call spawns the player and later calls move that same one. The five frames (0.1 s)
    // give physics time to report entering or leaving a trigger before the caller looks at the
    // panel.
    void PlayerAt(ew::Vector3 at) {
        if (!player) {
            player = room.SpawnPlayer(*me, at);
        } else {
            me->In([&] { player->transform().SetPosition(at); });
        }
        room.Frames(5);
    }
    ChestManager* manager() { return ManagerOf(*me); }
    Chest* chest(int viewId = kLootChest) { return ChestOf(*me, viewId); }
    float fill() { return manager()->progressFill->fillAmount(); }
};

TEST_F(SoloChest, TheTriggerShowsThePanelForTheLocalPlayerAndHidesItWhenTheyLeave) {
    EXPECT_FALSE(manager()->panel->activeSelf()) << "hidden until a player stands at a chest";
    // MakeChest adds the collider without setting a radius, so the match does not come from the
    // scene setup.
    EXPECT_FLOAT_EQ(chest()->GetComponent<ew::SphereCollider>()->radius, chest()->interactRadius);
    PlayerAt(kLootChestAt + ew::Vector3(1.5f, 0.05f, 0));
    EXPECT_TRUE(manager()->panel->activeSelf());
    EXPECT_EQ(manager()->current.get(), chest());
    EXPECT_EQ(fill(), 0);

    // The other chests stand 30 m away along z, so at 8 m along x no other chest can become
    // `current`.
    PlayerAt(kLootChestAt + ew::Vector3(8, 0.05f, 0));
    EXPECT_FALSE(manager()->panel->activeSelf());
    EXPECT_EQ(manager()->current.get(), nullptr);
}

TEST_F(SoloChest, ReleasingBeforeTheHoldTimeResetsAndOpensNothing) {
    PlayerAt(kLootChestAt + ew::Vector3(1.5f, 0.05f, 0));
    me->In([&] { manager()->UI_HoldDown(); });
    room.Seconds(1.4);
    // 1.4 of 1.5 s gives about 0.933. The tolerance of 0.03 is 0.045 s of holding, roughly two
    // frames of 0.02 s.
    EXPECT_NEAR(fill(), 1.4f / 1.5f, 0.03f);
    EXPECT_FLOAT_EQ(manager()->panel->transform().localScale.x, ChestManager::PRESSED_SCALE);
    me->In([&] { manager()->UI_HoldUpOrCancel(); });
    // Long enough to expose a hold that kept counting: 1.4 + 0.5 = 1.9 s would pass the hold time
    // and open the chest.
    room.Seconds(0.5);
    EXPECT_EQ(fill(), 0);
    EXPECT_FLOAT_EQ(manager()->panel->transform().localScale.x, 1);
    EXPECT_FALSE(chest()->IsOpened());
    EXPECT_TRUE(LootNamed(*me, "Bandage").empty());
    EXPECT_TRUE(manager()->panel->activeSelf()) << "still standing at the chest";

    // A fresh hold starts from zero and, held through, opens the chest and puts the panel away.
    me->In([&] { manager()->UI_HoldDown(); });
    room.Seconds(0.5);
    EXPECT_NEAR(fill(), 0.5f / 1.5f, 0.03f);
    // Brings the hold to 1.6 s, five frames beyond the 1.5 s needed.
    room.Seconds(1.1);
    EXPECT_TRUE(chest()->IsOpened());
    EXPECT_FALSE(manager()->panel->activeSelf());
    EXPECT_EQ(manager()->current.get(), nullptr);
    EXPECT_FALSE(manager()->IsHolding());
    EXPECT_EQ(LootNamed(*me, "Bandage").size(), 1u);

    // An opened chest offers no panel any more.
    PlayerAt(kLootChestAt + ew::Vector3(8, 0.05f, 0));
    // Leaving and coming back forces a new trigger entry; standing still would not show that an
    // opened chest is refused.
    PlayerAt(kLootChestAt + ew::Vector3(1.5f, 0.05f, 0));
    EXPECT_FALSE(manager()->panel->activeSelf());
}

TEST_F(SoloChest, HoldingWithoutAChestDoesNothing) {
    me->In([&] { manager()->UI_HoldDown(); });
    EXPECT_FALSE(manager()->IsHolding());
    // Longer than the full hold time, so a hold wrongly started without a chest would show up in
    // the fill.
    room.Seconds(2);
    EXPECT_EQ(fill(), 0);
}

TEST_F(SoloChest, ChestsWithoutARollableEntryOpenEmpty) {
    for (int viewId : {kNegativeChest, kNamelessChest}) {
        SCOPED_TRACE(viewId);
        // Counts loot of every kind and compares with the count before, since the scene's key
        // spawner can already have a key lying there.
        size_t before = me->world->FindObjectsOfType<LootableObject>(true).size();
        me->In([&] { chest(viewId)->RequestOpen(); });
        room.Frames(3);
        EXPECT_TRUE(chest(viewId)->IsOpened());
        EXPECT_EQ(me->world->FindObjectsOfType<LootableObject>(true).size(), before);
    }
}

TEST_F(SoloChest, TheLootAppearsAboveTheChestAndTheLidEndsAtItsOpenAngle) {
    // Taken before the request, because the open angle is applied on top of the lid's closed
    // rotation.
    ew::Quaternion closed = chest()->lid->localRotation;
    me->In([&] { chest()->RequestOpen(); });
    // Read without running a frame: on a solo peer the request opens the chest and spawns the loot
    // within the call, so gravity has not yet moved it from its spawn height.
    auto loot = LootNamed(*me, "Bandage");
    ASSERT_EQ(loot.size(), 1u);
    ew::Vector3 at = loot[0]->transform().position();
    EXPECT_NEAR(at.y, kLootChestAt.y + Chest::LOOT_HEIGHT, 0.05f) << "spawned, before it falls";
    EXPECT_TRUE(chest()->IsLidOpening());
    room.Seconds(0.5);
    EXPECT_FALSE(chest()->IsLidOpening());
    ew::Quaternion open = ew::Quaternion::Euler(chest()->lidOpenAngleX, 0, 0) * closed;
    EXPECT_LT(ew::Quaternion::Angle(chest()->lid->localRotation, open), 0.01f);

    // A second request finds it open: no second loot.
    me->In([&] { chest()->RequestOpen(); });
    room.Frames(3);
    EXPECT_EQ(LootNamed(*me, "Bandage").size(), 1u);
}

}  // namespace
