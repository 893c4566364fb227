// Loot across a room: the master grants each pickup once, removes the object for everybody (also for
// players who join later), and the dropper's wet flag and actor reach every copy; the firewood drop
// releases its logs once for the whole room; the woodpile stacks and dries logs on every peer.
#include <algorithm>

#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/FirewoodDrop.h"
#include "Enviroment/Ghost.h"
#include "Enviroment/Woodpile.h"
#include "LootTestSupport.h"
#include "Save/SaveableLoot.h"
#include "content/Items.h"

using loottest::InventorySpy;
using loottest::LootRoom;
using loottest::ViewIdOf;

namespace {

// Fixture for a room of three peers, each with a spawned player whose inventory is replaced by a
// spy that records what it is given. The peer and spy pointers are borrowed from `room`. Peers
// share no objects: each has its own copy of a loot object, and the view id is what ties the
// copies together, so tests pass ids around and look up the copy on the peer they mean.
class LootSync : public ::testing::Test {
  protected:
    LootRoom room;
    gametest::GamePeer* a = nullptr;  // master
    gametest::GamePeer* b = nullptr;
    gametest::GamePeer* c = nullptr;
    InventorySpy* spyA = nullptr;
    InventorySpy* spyB = nullptr;
    InventorySpy* spyC = nullptr;

    // The host has to come first, because it opens the room the others join and thereby becomes
    // the master. The closing run gives every player object time to reach the other peers before a
    // test uses its view id.
    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        c = &room.Join("c");
        spyA = room.SpawnPlayer(*a);
        spyB = room.SpawnPlayer(*b);
        spyC = room.SpawnPlayer(*c);
        room.net().Run(0.2);
    }
    // Removes every loot object from the room (all were instantiated by the master).
    void ClearLoot() {
        // Destroying through the master's network, not through its world, is what carries the
        // removal to the other peers; the run afterwards lets it arrive.
        a->In([&] {
            for (auto* l : a->world->FindObjectsOfType<LootableObject>(true))
                a->network().Destroy(l->gameObject());
        });
        room.net().Run(0.2);
    }
    // Letters other than 'a' and 'b' fall through to c, here and in Spy.
    gametest::GamePeer* Peer(char name) { return name == 'a' ? a : name == 'b' ? b : c; }
    InventorySpy* Spy(char name) { return name == 'a' ? spyA : name == 'b' ? spyB : spyC; }
    // Spawns a log on the master and waits until every peer has its copy.
    int SharedLog(const char* id = "Firewood") {
        // The wait matters because a test may act on b's or c's copy at once. A timeout is only
        // recorded as a failure and the id is still returned, since a fatal assertion cannot be
        // used in a function that returns a value.
        int viewId = ViewIdOf(room.Spawn(*a, id, {2, 1, 2}));
        EXPECT_TRUE(
            room.net().RunUntil([&] { return LootRoom::Copy(*b, viewId) && LootRoom::Copy(*c, viewId); }, 2));
        return viewId;
    }
};

TEST_F(LootSync, TwoPlayersPickingTheSameLogAtOnceGiveItToExactlyOne) {
    struct Case {
        char first, second;  // request order within one frame
        // The master's own request runs at once, so it wins; between two other peers the one whose
        // request reaches the master first wins ('?').
        char winner;
    };
    for (Case k : {Case{'b', 'c', '?'}, Case{'c', 'b', '?'}, Case{'a', 'b', 'a'}, Case{'c', 'a', 'a'}}) {
        SCOPED_TRACE(std::string("first ") + k.first + ", second " + k.second);
        int viewId = SharedLog();
        auto* p1 = Peer(k.first);
        auto* p2 = Peer(k.second);
        int reports1 = LootRoom::TakeFirewoodReports(*p1), reports2 = LootRoom::TakeFirewoodReports(*p2);
        // The spies keep their lists across all four cases, so each case compares against the
        // sizes it started with.
        size_t had1 = Spy(k.first)->added.size(), had2 = Spy(k.second)->added.size();
        // Each requester's copy stops being part of a save at once, whoever gets the item.
        SaveableLoot* marker1 = LootRoom::Copy(*p1, viewId)->GetComponent<SaveableLoot>();
        // Both markers are fetched before either request, because a granted pickup removes the log
        // and a later lookup could find no copy.
        SaveableLoot* marker2 = LootRoom::Copy(*p2, viewId)->GetComponent<SaveableLoot>();
        ASSERT_TRUE(marker1 && marker2);
        p1->In([&] { LootRoom::Copy(*p1, viewId)->RequestPickup(ViewIdOf(Spy(k.first))); });
        EXPECT_TRUE(marker1->consumedOrPickedUp);
        // The network does not run between the two requests, so the second peer asks without
        // having heard of the first. With c first and a second, c's request is still on its way
        // when the master's own is granted, which is why a wins that case.
        p2->In([&] { LootRoom::Copy(*p2, viewId)->RequestPickup(ViewIdOf(Spy(k.second))); });
        EXPECT_TRUE(marker2->consumedOrPickedUp);
        room.net().Run(0.3);

        size_t got1 = Spy(k.first)->added.size() - had1, got2 = Spy(k.second)->added.size() - had2;
        // A sum of 0 would mean the item was lost, 2 that it was duplicated.
        EXPECT_EQ(got1 + got2, 1u);
        if (k.winner != '?') {
            // For first 'c', second 'a', winner 'a', the winner is not the first requester, so it
            // is got2 that must be 1.
            EXPECT_EQ(k.winner == k.first ? got1 : got2, 1u);
        }
        // Without this guard a failed count could lead to back() on an empty list.
        if (got1 + got2 == 1) {
            EXPECT_EQ(Spy(got1 ? k.first : k.second)->added.back(), viewId);
        }
        // Both requesters' own side effects ran.
        EXPECT_EQ(LootRoom::TakeFirewoodReports(*p1), reports1 + 1);
        EXPECT_EQ(LootRoom::TakeFirewoodReports(*p2), reports2 + 1);
        for (auto* p : {a, b, c}) EXPECT_FALSE(LootRoom::Copy(*p, viewId)) << p->name << " still has the log";
    }
    // Four cases with one item each. This total also covers the third player, who asked for
    // nothing and is not looked at inside the loop.
    EXPECT_EQ(spyA->added.size() + spyB->added.size() + spyC->added.size(), 4u);
}

// An id with no object behind it is handled differently from another player's object in the next
// test: here the loot is used up, there it stays.
TEST_F(LootSync, APickupForAVanishedPlayerRemovesTheLootAndGivesItToNobody) {
    int viewId = SharedLog("Scrap");
    b->In([&] { LootRoom::Copy(*b, viewId)->RequestPickup(/*no such view*/ 987654); });
    room.net().Run(0.3);
    for (auto* p : {a, b, c}) EXPECT_FALSE(LootRoom::Copy(*p, viewId)) << p->name;
    for (auto* s : {spyA, spyB, spyC}) EXPECT_TRUE(s->added.empty());
    EXPECT_EQ(LootRoom::TakeFirewoodReports(*b), 0) << "only firewood is reported";
}

TEST_F(LootSync, APickupNamingAnotherPlayersObjectIsRefusedAndTheLootStaysForAnHonestPickup) {
    int viewId = SharedLog();
    // c asks for the log to go to b's player: the master refuses and does not mark the loot taken.
    c->In([&] { LootRoom::Copy(*c, viewId)->RequestPickup(ViewIdOf(spyB)); });
    room.net().Run(0.3);
    EXPECT_TRUE(spyB->added.empty());
    for (auto* p : {a, b, c}) EXPECT_TRUE(LootRoom::Copy(*p, viewId)) << p->name;
    // The master's copy is the one to check, as the master decides about every pickup; b's own
    // request below has to find it still available.
    EXPECT_FALSE(LootRoom::Copy(*a, viewId)->_taken);

    b->In([&] { LootRoom::Copy(*b, viewId)->RequestPickup(ViewIdOf(spyB)); });
    room.net().Run(0.3);
    EXPECT_EQ(spyB->added, std::vector<int>{viewId});
    for (auto* p : {a, b, c}) EXPECT_FALSE(LootRoom::Copy(*p, viewId)) << p->name;
}

TEST_F(LootSync, ALateJoinerDoesNotSeePickedUpLootButSeesTheRest) {
    int picked = SharedLog();
    int lying = SharedLog("Berry");
    b->In([&] { LootRoom::Copy(*b, picked)->RequestPickup(ViewIdOf(spyB)); });
    room.net().Run(0.3);
    auto& d = room.Join("d");
    room.net().Run(0.3);
    EXPECT_FALSE(LootRoom::Copy(d, picked));
    EXPECT_TRUE(LootRoom::Copy(d, lying));
    EXPECT_TRUE(LootRoom::LootNamed(d, "Firewood").empty());
}

TEST_F(LootSync, ALateJoinerSeesNoLootThatWasBurntOrCollectedWithoutBuffering) {
    clockfire::Fire(*a)->burnRate = 0;
    int burnt = SharedLog();
    int collected = SharedLog("MeatRaw");
    // b's fire feeds nothing (only the master's does); the master's sees the log and burns it.
    a->In([&] {
        // The trigger handler is called directly, so the test needs no physics contact between the
        // log and the fire.
        clockfire::Fire(*a)->OnTriggerEnter(LootRoom::Copy(*a, burnt)->GetComponent<ew::Collider>());
    });
    // Handed over or roasted: collected with an unbuffered call from another peer.
    c->In([&] { LootRoom::Copy(*c, collected)->View()->Rpc("RPC_Collect", net::Target::ToAll); });
    room.net().Run(0.3);
    for (auto* p : {a, b, c}) {
        EXPECT_FALSE(LootRoom::Copy(*p, burnt)) << p->name;
        EXPECT_FALSE(LootRoom::Copy(*p, collected)) << p->name;
    }
    auto& d = room.Join("d");
    room.net().Run(0.3);
    // An unbuffered call is not replayed to d, so nothing would tell d to remove these objects on
    // arrival. Their views can be missing only if the room itself no longer holds them. Searching
    // by view id also finds leftovers that are not listed as loot.
    EXPECT_FALSE(d.network().Find(burnt));
    EXPECT_FALSE(d.network().Find(collected));
    EXPECT_TRUE(LootRoom::LootNamed(d, "Firewood").empty());
    EXPECT_TRUE(LootRoom::LootNamed(d, "MeatRaw").empty());
}

TEST_F(LootSync, ADroppedItemsWetFlagAndDropperReachEveryPeerAndLateJoinersAfterTheDropperLeft) {
    // b drops a wet log with its own player's actor number.
    const int actorB = b->client().LocalActor();
    auto* dropped = room.Spawn(*b, "Firewood", {1, 1, 1});
    ItemData record = content::Item("Firewood");
    record.IsWet = true;
    record.ammo = 3;
    // The record is a local copy, so making it wet leaves the item table's firewood dry for other
    // tests.
    b->In([&] { dropped->SetOwner(actorB, record); });
    const int viewId = ViewIdOf(dropped);
    room.net().Run(0.3);
    for (auto* p : {a, b, c}) {
        auto* copy = LootRoom::Copy(*p, viewId);
        ASSERT_TRUE(copy) << p->name;
        EXPECT_EQ(copy->ownerActorID, actorB) << p->name;
        EXPECT_TRUE(copy->itemData.IsWet) << p->name;
    }
    // Ammo is checked on the dropper's own object only; for the other copies the test asserts just
    // the wet flag and the actor.
    EXPECT_EQ(dropped->itemData.ammo, 3);

    // b must be gone before d joins: d can then get the flag and the actor only from what the room
    // kept, not from b.
    b->client().LeaveRoom();
    room.net().Run(0.5);
    auto& d = room.Join("d");
    room.net().Run(0.3);
    auto* late = LootRoom::Copy(d, viewId);
    ASSERT_TRUE(late) << "room-scoped loot stays when its dropper leaves";
    EXPECT_EQ(late->ownerActorID, actorB);
    EXPECT_TRUE(late->itemData.IsWet);
}

TEST_F(LootSync, OnlyTheDropperMayRewriteTheWetFlagAndTheDropper) {
    int viewId = SharedLog();  // instantiated and owned by the master
    c->In([&] {
        auto* view = LootRoom::Copy(*c, viewId)->View();
        view->Rpc("RPC_SetWet", net::Target::ToAllBuffered, true);
        view->Rpc("RPC_SetOwner", net::Target::ToAllBuffered, 77);
    });
    room.net().Run(0.3);
    // Only the peers that receive c's calls are checked. The value -1 is what loot carries while
    // no dropper has been set.
    for (auto* p : {a, b}) {
        EXPECT_FALSE(LootRoom::Copy(*p, viewId)->itemData.IsWet) << p->name;
        EXPECT_EQ(LootRoom::Copy(*p, viewId)->ownerActorID, -1) << p->name;
    }
}

// ---- firewood drop ---------------------------------------------------------------------------------

TEST_F(LootSync, AFirewoodDropReleasesItsLogsAndSproutOnceForTheRoom) {
    struct Case {
        const char* what;
        net::Array data;
        size_t logs;
        size_t sprouts;
    };
    using net::Value;
    // The data holds the log count, then the sprout flag. The drop has three logs, so a count of 5
    // gives 3. In the last case neither value is converted: the text "3" and the number 1 are both
    // passed over, leaving three logs and no sprout, even though 1 might pass for true.
    const Case cases[] = {
        {"count 1, no sprout", {Value(1), Value(false)}, 1, 0},
        {"count 3, sprout", {Value(3), Value(true)}, 3, 1},
        {"count 2, sprout", {Value(2), Value(true)}, 2, 1},
        {"count 0", {Value(0), Value(false)}, 0, 0},
        {"more than it holds", {Value(5), Value(false)}, 3, 0},
        {"values of the wrong types keep the defaults", {Value(std::string("3")), Value(1)}, 3, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The checks count loot by name in the whole world, so logs of the previous case would be
        // counted too.
        ClearLoot();
        ew::SceneObject* drop = a->In([&] {
            return a->network().Instantiate("FirewoodDrop", {10, 0, 10}, {}, net::Scope::Room, k.data);
        });
        ASSERT_TRUE(drop);
        // The placeholders' world positions, in release order, before the drop goes away.
        std::vector<ew::Vector3> points;
        for (auto& ph : drop->GetComponent<FirewoodDrop>()->_FirewoodPrefans)
            points.push_back(ph->transform().position());
        const int dropId = ViewIdOf(drop->GetComponent<FirewoodDrop>());
        room.net().Run(0.3);
        for (auto* p : {a, b, c}) {
            EXPECT_EQ(LootRoom::LootNamed(*p, "Firewood").size(), k.logs) << p->name;
            EXPECT_EQ(LootRoom::LootNamed(*p, "TreeSprout").size(), k.sprouts) << p->name;
            EXPECT_FALSE(p->network().Find(dropId)) << p->name << " still has the drop";
            EXPECT_TRUE(p->world->FindObjectsOfType<FirewoodDrop>(true).empty()) << p->name;
        }
        // Logs appear at the placeholders in order (the first ones when fewer are released).
        auto logs = LootRoom::LootNamed(*a, "Firewood");
        for (auto* log : logs) {
            ew::Vector3 at = log->transform().position();
            auto near = [&](ew::Vector3 q) {
                // Height is left out because a released log is free to fall during the run;
                // sideways it must stay within 5 cm.
                return std::abs(q.x - at.x) < 0.05f && std::abs(q.z - at.z) < 0.05f;
            };
            auto it = std::find_if(points.begin(), points.end(), near);
            ASSERT_NE(it, points.end());
            // With two logs released, indices 0 and 1 pass and a log at the third placeholder
            // fails.
            EXPECT_LT(it - points.begin(), static_cast<long>(k.logs));
        }
    }
    auto& d = room.Join("d");
    room.net().Run(0.3);
    EXPECT_TRUE(d.world->FindObjectsOfType<FirewoodDrop>(true).empty()) << "the drop is gone from the room";
    // Nothing is cleared after the last case, so its three logs are the ones a late joiner finds.
    EXPECT_EQ(LootRoom::LootNamed(d, "Firewood").size(), 3u);
}

TEST_F(LootSync, LogsReleasedInTheRainAreWetEverywhereAndDryOtherwise) {
    for (bool raining : {false, true}) {
        SCOPED_TRACE(raining ? "raining" : "dry weather");
        ClearLoot();
        // The weather is set before the drop is created, since the logs are released during the
        // run that follows.
        clockfire::Clock(*a)->isRaining = raining;
        a->In([&] {
            return a->network().Instantiate("FirewoodDrop", {10, 0, 10}, {}, net::Scope::Room,
                                            net::Array{net::Value(2), net::Value(false)});
        });
        room.net().Run(0.3);
        for (auto* p : {a, b, c}) {
            auto logs = LootRoom::LootNamed(*p, "Firewood");
            ASSERT_EQ(logs.size(), 2u) << p->name;
            for (auto* log : logs) EXPECT_EQ(log->itemData.IsWet, raining) << p->name;
        }
    }
    clockfire::Clock(*a)->isRaining = false;
}

// ---- woodpile ----------------------------------------------------------------------------------------

TEST_F(LootSync, AWetLogStackedOnAWoodpileIsDryEverywhereAndAddsADryItem) {
    auto* pileA = a->In([&] {
        return a->network().Instantiate("Woodpile", {-5, 0, -5}, {}, net::Scope::Room);
    });
    ASSERT_TRUE(pileA);
    const int pileId = ViewIdOf(pileA->GetComponent<Woodpile>());
    int viewId = SharedLog();
    a->In([&] {
        auto* view = LootRoom::Copy(*a, viewId)->View();
        // The master instantiated this log, so its call is accepted, unlike c's in the dropper
        // test above.
        view->Rpc("RPC_SetWet", net::Target::ToAllBuffered, true);
    });
    room.net().Run(0.2);
    // Makes sure c's copy really was wet, otherwise the dry checks below would prove nothing.
    ASSERT_TRUE(LootRoom::Copy(*c, viewId)->itemData.IsWet);

    // c's copy of the woodpile sees the log enter.
    c->In([&] {
        // c is neither the master nor the log's owner, so the stacking has to travel from an
        // ordinary peer to all the others.
        c->network().Find(pileId)->GetComponent<Woodpile>()->StackFirewood(LootRoom::Copy(*c, viewId));
    });
    room.net().Run(0.3);
    for (auto* p : {a, b, c}) {
        auto* log = LootRoom::Copy(*p, viewId);
        auto* pile = p->network().Find(pileId)->GetComponent<Woodpile>();
        ASSERT_EQ(pile->stacked.size(), 1u) << p->name;
        EXPECT_EQ(pile->stacked[0].get(), log) << p->name;
        EXPECT_FALSE(log->itemData.IsWet) << p->name;
        // A kinematic body is not moved by gravity or contacts, so the log keeps its place in the
        // stack.
        EXPECT_TRUE(log->GetComponent<ew::Rigidbody>()->isKinematic) << p->name;
        EXPECT_EQ(log->_Woodpile.get(), pile) << p->name;
    }

    b->In([&] { LootRoom::Copy(*b, viewId)->RequestPickup(ViewIdOf(spyB)); });
    room.net().Run(0.3);
    EXPECT_EQ(spyB->added, std::vector<int>{viewId});
    // The item must be dry in the inventory as well, not only on the stacked log.
    EXPECT_EQ(spyB->addedWet, std::vector<bool>{false});
    for (auto* p : {a, b, c})
        EXPECT_TRUE(p->network().Find(pileId)->GetComponent<Woodpile>()->stacked.empty());
}

TEST_F(LootSync, APlayerWhoJoinedAfterTheStackingPicksAMiddleLogAndTheStackClosesTheGapEverywhere) {
    auto* pileObj = a->In([&] {
        return a->network().Instantiate("Woodpile", {-5, 0, -5}, {}, net::Scope::Room);
    });
    ASSERT_TRUE(pileObj);
    a->In([&] { pileObj->GetComponent<Ghost>()->Place(); });
    const int pileId = ViewIdOf(pileObj->GetComponent<Woodpile>());
    std::vector<int> logs;
    for (int i = 0; i < 4; ++i) logs.push_back(SharedLog());
    for (int id : logs)
        a->In([&] {
            // Logs are stacked in creation order, so logs[i] starts in slot i.
            a->network().Find(pileId)->GetComponent<Woodpile>()->StackFirewood(LootRoom::Copy(*a, id));
        });
    room.net().Run(0.3);

    auto& d = room.Join("d");
    auto* spyD = room.SpawnPlayer(d);
    room.net().Run(0.3);
    ASSERT_TRUE(LootRoom::Copy(d, logs[1]));
    // d was not there when the logs were stacked, so it has to know the pile's contents from
    // joining alone for the gap to close on its side too.
    d.In([&] { LootRoom::Copy(d, logs[1])->RequestPickup(ViewIdOf(spyD)); });
    room.net().Run(1.0);  // long enough for the copies to settle on the owner's streamed poses
    EXPECT_EQ(spyD->added, std::vector<int>{logs[1]});
    for (auto* p : {a, b, c, &d}) {
        SCOPED_TRACE(p->name);
        auto* pile = p->network().Find(pileId)->GetComponent<Woodpile>();
        ASSERT_EQ(pile->stacked.size(), 3u);
        // Taking logs[1] leaves slot 1 empty: logs[2] moves from slot 2 to 1 and logs[3] from 3 to
        // 2, while logs[0] stays.
        const int want[] = {logs[0], logs[2], logs[3]};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ViewIdOf(pile->stacked[i].get()), want[i]);
            // The order of the list is not enough; each log must also lie within 1 cm of its new
            // slot, measured from that peer's own copy of the pile.
            EXPECT_LT((pile->stacked[i]->transform().position() -
                       pile->woodSpawnPoint->TransformPoint(pile->SlotLocalPosition(i)))
                          .magnitude(),
                      0.01f);
        }
    }
}

}  // namespace
