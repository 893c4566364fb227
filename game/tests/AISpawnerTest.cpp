// The creature spawner on the in-process network with the virtual clock: which slots the fire's level
// opens, when a dead creature's slot is filled again, and a master change that must not double the
// creatures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/Transform.h>

#include "AI/AISpawner.h"
#include "AI/WolfAI.h"
#include "CreatureTestSupport.h"
#include "Enviroment/Fireplace.h"

namespace {

using namespace creaturetest;

// A fire at the origin and a spawner with four wolf slots that open at levels 0, 1, 2 and 3.
void BuildSpawnerScene(ew::World& w) {
    auto* fireObj = w.CreateObject("Fire");
    auto* fire = fireObj->AddComponent<Fireplace>();
    fire->burnRate = 0;
    auto* root = w.CreateObject("Spawner");
    auto* spawner = root->AddComponent<AISpawner>();
    spawner->fireplace = fire;
    for (int level = 0; level < 4; ++level) {
        auto* p = w.CreateObject("Point_" + std::to_string(level), root);
        p->transform().SetPosition({-15.0f + 10.0f * level, 0, 20});
        spawner->slots.push_back(
            {"Wolf_" + std::to_string(level), &p->transform(), AISpawner::AIType::Wolf, level, "Wolf"});
    }
    // A slot without a point and one without a template are skipped.
    spawner->slots.push_back({"NoPoint", {}, AISpawner::AIType::Wolf, 0, "Wolf"});
    spawner->slots.push_back({"NoTemplate", &fireObj->transform(), AISpawner::AIType::Duck, 0, ""});
}

struct SpawnerRoom : ::testing::Test {
    DuckRoom room{BuildSpawnerScene};

    static std::vector<WolfAI*> Wolves(gametest::GamePeer& p) { return p.world->FindObjectsOfType<WolfAI>(); }
    static AISpawner* SpawnerOf(gametest::GamePeer& p) { return p.world->FindObjectOfType<AISpawner>(); }
    static Fireplace* FireOf(gametest::GamePeer& p) { return p.world->FindObjectOfType<Fireplace>(); }
    static int Filled(gametest::GamePeer& p) {
        int n = 0;
        for (auto& s : SpawnerOf(p)->slots) n += s.spawned ? 1 : 0;
        return n;
    }
};

TEST_F(SpawnerRoom, TheFiresLevelOpensSlotsWithinTwoSecondsAndAFallingLevelRemovesNothing) {
    auto& a = room.Host("a");
    room.net.Run(0.5);
    ASSERT_EQ(Wolves(a).size(), 1u) << "level 0: only the first slot";
    EXPECT_EQ(SpawnerOf(a)->slots[0].viewId, Wolves(a)[0]->View()->viewId());
    FireOf(a)->_Level = 2;
    room.net.Run(2.1);
    EXPECT_EQ(Wolves(a).size(), 3u);
    EXPECT_FALSE(SpawnerOf(a)->slots[3].spawned);
    FireOf(a)->_Level = 0;
    room.net.Run(2.1);
    EXPECT_EQ(Wolves(a).size(), 3u);
}

TEST_F(SpawnerRoom, AKilledWolfsSlotIsFilledAtTheNextThirtySecondPassNotEarlier) {
    auto& a = room.Host("a");
    room.net.Run(1);
    const int first = SpawnerOf(a)->slots[0].viewId;
    HitCreature(a, first, CreatureHitSource::Melee, 100, {0, 0, 0});
    room.net.Run(27);  // the pass after the one at the start comes 30 s after it
    EXPECT_TRUE(Wolves(a).empty());
    room.net.Run(3);
    ASSERT_EQ(Wolves(a).size(), 1u);
    EXPECT_NE(SpawnerOf(a)->slots[0].viewId, first) << "a new wolf";
}

TEST_F(SpawnerRoom, ANewMasterAdoptsTheLiveCreaturesInsteadOfFillingItsSlotsAgain) {
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    for (auto* p : {&a, &b}) FireOf(*p)->_Level = 2;  // as the fire's own messages would
    room.net.Run(2.5);
    ASSERT_EQ(Wolves(b).size(), 3u);
    EXPECT_EQ(Filled(b), 0) << "the slot table lives on the master";

    // A handoff (the old master stays) and a departure: the count never grows.
    a.In([&] { a.client().SetMasterClient(b.client().LocalActor()); });
    ASSERT_TRUE(room.net.RunUntil([&] { return b.client().IsMasterClient(); }, 2));
    room.net.Run(3);
    EXPECT_EQ(Wolves(b).size(), 3u);
    EXPECT_EQ(Filled(b), 3);
    a.client().LeaveRoom();
    room.net.Run(3);
    EXPECT_EQ(Wolves(b).size(), 3u);
    // The adopted slots refill as their own: a killed wolf comes back once.
    const int adopted = SpawnerOf(b)->slots[1].viewId;
    HitCreature(b, adopted, CreatureHitSource::Melee, 100, {0, 0, 0});
    room.net.Run(31);
    EXPECT_EQ(Wolves(b).size(), 3u);
    EXPECT_NE(SpawnerOf(b)->slots[1].viewId, adopted);
}

}  // namespace
