// Chests, key spawners and locked doors across a room: a chest opens once for everybody with one loot,
// also for players who join later; the master keeps one key in the world until the door opens, also
// after the master changes; the door opens for everybody when its key lands in the doorway, not when a
// player carrying the key walks through, and takes its key and its spawner away for good.
#include <engine/Transform.h>

#include "ChestTestSupport.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "content/Items.h"

using namespace chesttest;

namespace {

class ChestSync : public ::testing::Test {
  protected:
    ChestRoom room;
    gametest::GamePeer* a = nullptr;  // master
    gametest::GamePeer* b = nullptr;
    gametest::GamePeer* c = nullptr;

    void SetUp() override {
        a = &room.Host("a");
        b = &room.Join("b");
        c = &room.Join("c");
        room.Frames(5);
    }
    std::vector<gametest::GamePeer*> Peers() { return {a, b, c}; }
};

TEST_F(ChestSync, RequestsFromTwoPeersOpenTheChestOnceForEverybodyAndALateJoinerSeesItWithoutNewLoot) {
    b->In([&] { ChestOf(*b, kLootChest)->RequestOpen(); });
    c->In([&] { ChestOf(*c, kLootChest)->RequestOpen(); });
    EXPECT_FALSE(ChestOf(*b, kLootChest)->IsOpened()) << "a non-master waits for the master";
    room.Seconds(0.5);
    for (auto* p : Peers()) {
        EXPECT_TRUE(ChestOf(*p, kLootChest)->IsOpened()) << p->name;
        EXPECT_EQ(LootNamed(*p, "Bandage").size(), 1u) << p->name;
    }

    auto& d = room.Join("d");
    room.Seconds(0.5);
    Chest* late = ChestOf(d, kLootChest);
    EXPECT_TRUE(late->IsOpened());
    EXPECT_EQ(LootNamed(d, "Bandage").size(), 1u) << "the replayed opening spawns nothing";
    EXPECT_EQ(LootNamed(*a, "Bandage").size(), 1u);
    EXPECT_LT(
        ew::Quaternion::Angle(late->lid->localRotation, ew::Quaternion::Euler(late->lidOpenAngleX, 0, 0)),
        0.01f);
}

TEST_F(ChestSync, OnlyTheMastersOpeningCounts) {
    c->In([&] { ChestOf(*c, kLootChest)->View()->Rpc("RPC_Open", net::Target::ToAllBuffered, 0); });
    room.Seconds(0.5);
    for (auto* p : Peers()) {
        EXPECT_FALSE(ChestOf(*p, kLootChest)->IsOpened()) << p->name;
        EXPECT_TRUE(LootNamed(*p, "Bandage").empty()) << p->name;
    }
}

TEST_F(ChestSync, TheMasterKeepsOneKeyInTheWorldAndANewMasterSpawnsItsOwn) {
    for (auto* p : Peers()) {
        auto keys = LootNamed(*p, "Key_1");
        ASSERT_EQ(keys.size(), 1u) << p->name << ": the first check spawns at once";
        EXPECT_LT((keys[0]->transform().position() - kSpawnerAt).magnitude(), 0.5f) << p->name;
    }
    room.Seconds(25);
    EXPECT_EQ(LootNamed(*b, "Key_1").size(), 1u) << "no second key while the first lies there";

    // Picked up (the master takes it out of the room): a new key within one check interval.
    a->In([&] { a->network().Destroy(LootNamed(*a, "Key_1")[0]->gameObject()); });
    room.Frames(2);
    EXPECT_TRUE(LootNamed(*b, "Key_1").empty());
    EXPECT_TRUE(room.net.RunUntil([&] { return LootNamed(*b, "Key_1").size() == 1; }, 10.0, kStep));

    // The master leaves: b takes over and, not knowing a's key, spawns another at once.
    a->client().LeaveRoom();
    room.Seconds(0.5);
    ASSERT_TRUE(b->client().IsMasterClient());
    EXPECT_TRUE(SpawnerOf(*b)->IsLooping());
    EXPECT_FALSE(SpawnerOf(*c)->IsLooping());
    EXPECT_EQ(LootNamed(*b, "Key_1").size(), 2u);
    EXPECT_EQ(LootNamed(*c, "Key_1").size(), 2u);
}

class DoorSync : public ChestSync {
  protected:
    Inventory* invB = nullptr;
    ew::SceneObject* playerB = nullptr;

    void SetUp() override {
        ChestSync::SetUp();
        playerB = room.SpawnPlayer(*b, {-10, 0.05f, 8});
        room.Frames(10);
        invB = playerB->GetComponent<Inventory>();
        ASSERT_NE(invB, nullptr);
        b->In([&] { invB->AddItem(std::make_shared<ItemData>(content::Item("Key_1")), 1); });
        room.Frames(3);
    }
    InventorySlotUI* KeyWidget() {
        if (!invB->slotUIParent) return nullptr;
        for (ew::Transform* t : invB->slotUIParent->children())
            if (auto* w = t->gameObject()->GetComponent<InventorySlotUI>(); w && w->_Name == "Key_1")
                return w;
        return nullptr;
    }
    void Teleport(ew::Vector3 at) {
        b->In([&] { playerB->transform().SetPosition(at); });
        room.Frames(5);
    }
};

TEST_F(DoorSync, ThePlayerCarryingTheKeyPassesButTheDroppedKeyOpensTheDoorForEverybody) {
    // Walking through the doorway with the key in the backpack, and other loot in the doorway: closed.
    Teleport(kDoorAt + ew::Vector3(0, -0.95f, 0));
    Teleport(kDoorAt + ew::Vector3(0, -0.95f, -4));
    auto* bandage = a->In([&] { return a->network().Instantiate("Bandage", kDoorAt, {}, net::Scope::Room); });
    ASSERT_TRUE(bandage);
    room.Seconds(1);
    for (auto* p : Peers()) EXPECT_FALSE(DoorOf(*p)->isOpened) << p->name;
    EXPECT_EQ(DoorOf(*a)->lootableObject.get(), bandage->GetComponent<LootableObject>()) << "only remembered";

    // Dropped into the doorway.
    Teleport({-10, 0.05f, 4});
    InventorySlotUI* widget = KeyWidget();
    ASSERT_NE(widget, nullptr);
    b->In([&] { invB->DropItemUI(widget, kDoorAt); });
    EXPECT_FALSE(invB->HasItem("Key_1"));
    room.Seconds(2);
    for (auto* p : Peers()) {
        SCOPED_TRACE(p->name);
        LockDoor* door = DoorOf(*p);
        EXPECT_TRUE(door->isOpened);
        EXPECT_FALSE(door->doorCollider->enabled());
        EXPECT_FALSE(door->lockMesh->activeSelf());
        EXPECT_FALSE(door->IsSwinging()) << "0.9 s at the default speed";
        EXPECT_NEAR(door->doorTransform->localRotation.eulerAngles().y, 360 + door->openAngle, 0.2f);
        EXPECT_EQ(SpawnerOf(*p), nullptr) << "the spawner is removed";
        // The spawner's own key still lies at the spawner; the dropped one is gone.
        auto keys = LootNamed(*p, "Key_1");
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_LT((keys[0]->transform().position() - kSpawnerAt).magnitude(), 0.5f);
    }

    // No key comes back once the door is open, and a later joiner sees the door open without the key.
    a->In([&] { a->network().Destroy(LootNamed(*a, "Key_1")[0]->gameObject()); });
    room.Seconds(12);
    EXPECT_TRUE(LootNamed(*a, "Key_1").empty());
    auto& d = room.Join("d");
    room.Seconds(1);
    EXPECT_TRUE(DoorOf(d)->isOpened);
    EXPECT_FALSE(DoorOf(d)->lockMesh->activeSelf());
    EXPECT_EQ(SpawnerOf(d), nullptr);
    EXPECT_TRUE(LootNamed(d, "Key_1").empty());
}

TEST_F(DoorSync, TheKeyRemovalCallRemovesNothingButTheDoorsKey) {
    const int keyId = ViewIdOf(LootNamed(*a, "Key_1")[0]);
    const int playerId = ViewIdOf(playerB->GetComponent<net::NetworkedObject>());
    c->In([&] {
        auto* view = DoorOf(*c)->View();
        for (int id : {kLootChest, playerId, ViewIdOf(SpawnerOf(*c)), 987654})
            view->Rpc("DestroyObjectRPC", net::Target::ToAllBuffered, id);
    });
    room.Seconds(0.5);
    for (auto* p : Peers()) {
        SCOPED_TRACE(p->name);
        EXPECT_TRUE(ChestOf(*p, kLootChest));
        EXPECT_TRUE(p->network().Find(playerId));
        EXPECT_TRUE(SpawnerOf(*p));
    }
    c->In([&] { DoorOf(*c)->View()->Rpc("DestroyObjectRPC", net::Target::ToAllBuffered, keyId); });
    room.Seconds(0.5);
    for (auto* p : Peers()) EXPECT_TRUE(LootNamed(*p, "Key_1").empty()) << p->name;
}

TEST_F(DoorSync, OpenIsIdempotentAndReachesLateJoiners) {
    // The children's save restore opens the door through Open(); a second call sends nothing new.
    b->In([&] { DoorOf(*b)->Open(); });
    room.Seconds(0.2);
    b->In([&] { DoorOf(*b)->Open(); });
    c->In([&] { DoorOf(*c)->ApplyOpen(); });
    room.Seconds(1.5);
    for (auto* p : Peers()) {
        EXPECT_TRUE(DoorOf(*p)->isOpened) << p->name;
        EXPECT_EQ(SpawnerOf(*p), nullptr) << p->name;
    }
    auto& d = room.Join("d");
    room.Seconds(1);
    EXPECT_TRUE(DoorOf(d)->isOpened);
    EXPECT_FALSE(DoorOf(d)->doorCollider->enabled());
}

}  // namespace
