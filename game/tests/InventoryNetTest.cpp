// The inventory in a room: held objects hang on the same bones on every peer (also for late joiners),
// and every copy knows what its player holds; loot reaches only the picker's inventory, and calls from
// the wrong sender or naming someone else's object change nothing.
#include <gtest/gtest.h>

#include <string>

#include "InventoryTestKit.h"

namespace {

using invtest::InventoryNet;
using invtest::Item;
using invtest::Peer;

class InventoryRoom : public ::testing::Test {
  protected:
    InventoryNet in;
    Peer a, b;  // a is the master

    void SetUp() override {
        a = in.AddPeer("a");
        b = in.AddPeer("b");
        in.Room({&a, &b});
        in.Spawn(a, {-2, 0.02f, 0});
        in.Spawn(b, {2, 0.02f, 0});
        in.Frames(15);
    }
    // The inventory of `owner`'s player as the copy on `on` has it.
    static Inventory* CopyOf(Peer& on, const Peer& owner) {
        ew::SceneObject* copy = InventoryNet::CopyOn(on, owner.view()->viewId());
        return copy ? copy->GetComponent<Inventory>() : nullptr;
    }
    // The parent of a held object (by its view id) on a peer.
    static ew::Transform* ParentOn(Peer& on, int viewId) {
        auto* v = on.peer->network().Find(viewId);
        return v ? v->gameObject()->transform().parent() : nullptr;
    }
    static int AxeView(const Peer& p) {
        return p.inv->HeldObject("Axe")->GetComponent<net::NetworkedObject>()->viewId();
    }
};

TEST_F(InventoryRoom, AHeldAxeHangsOnTheSameBoneOfEveryCopyAndLateJoinersSeeIt) {
    const int axe = AxeView(b);
    ASSERT_NE(CopyOf(a, b), nullptr);
    EXPECT_EQ(ParentOn(a, axe), CopyOf(a, b)->handBone.get());
    EXPECT_EQ(ParentOn(b, axe), b.inv->handBone.get());
    // Every copy knows what is held (its figure swings or aims by it).
    EXPECT_EQ(CopyOf(a, b)->player->_Handle, Handle::Axe);

    b.In([&] { b.inv->ToggleEquip(b.inv->FindSlot("Axe")->item); });
    in.Frames(5);
    EXPECT_EQ(ParentOn(a, axe), CopyOf(a, b)->backBone.get());
    EXPECT_EQ(ParentOn(b, axe), b.inv->backBone.get());
    EXPECT_EQ(CopyOf(a, b)->player->_Handle, Handle::None);

    Peer c = in.AddPeer("c");
    in.Room({&c}, false);
    in.Frames(20);
    ASSERT_NE(CopyOf(c, b), nullptr);
    EXPECT_EQ(ParentOn(c, axe), CopyOf(c, b)->backBone.get());
    EXPECT_EQ(ParentOn(c, AxeView(a)), CopyOf(c, a)->handBone.get());
    EXPECT_EQ(CopyOf(c, a)->player->_Handle, Handle::Axe);
    EXPECT_EQ(CopyOf(c, b)->player->_Handle, Handle::None);
}

TEST_F(InventoryRoom, AttachCallsFromAnyoneButTheOwnerAreDropped) {
    const int axe = AxeView(b);
    // a is not b's owner: its call on b's player is dropped everywhere.
    a.In([&] {
        CopyOf(a, b)->GetComponent<net::NetworkedObject>()->Rpc("AttachWeaponToBone", net::Target::ToAll, axe,
                                                                std::string("Back"), std::string("Axe"));
    });
    in.Frames(5);
    EXPECT_EQ(ParentOn(a, axe), CopyOf(a, b)->handBone.get());
    EXPECT_EQ(ParentOn(b, axe), b.inv->handBone.get());
}

TEST_F(InventoryRoom, AnOwnerCannotHangSomeoneElsesObjectOnItsBones) {
    const int axeOfA = AxeView(a);
    b.In([&] {
        b.view()->Rpc("AttachWeaponToBone", net::Target::ToAll, axeOfA, std::string("Hand"),
                      std::string("Axe"));
    });
    in.Frames(5);
    EXPECT_EQ(ParentOn(a, axeOfA), a.inv->handBone.get());
    EXPECT_EQ(ParentOn(b, axeOfA), CopyOf(b, a)->handBone.get());
}

TEST_F(InventoryRoom, APickupGrantedByTheMasterReachesOnlyThePickersInventory) {
    ew::SceneObject* log = a.In([&] {
        return a.peer->network().Instantiate("Firewood", {0, 0.3f, 3}, ew::Quaternion::identity(),
                                             net::Scope::Room);
    });
    ASSERT_NE(log, nullptr);
    const int logView = log->GetComponent<net::NetworkedObject>()->viewId();
    ASSERT_TRUE(
        in.net.RunUntil([&] { return b.peer->network().Find(logView) != nullptr; }, 2, invtest::kStep));

    b.In([&] {
        b.peer->network().Find(logView)->GetComponent<LootableObject>()->RequestPickup(b.view()->viewId());
    });
    in.Frames(10);
    EXPECT_EQ(b.amountOf("Firewood"), 1);
    EXPECT_EQ(a.amountOf("Firewood"), 0);
    EXPECT_TRUE(CopyOf(a, b)->slots.empty());
    EXPECT_EQ(a.peer->network().Find(logView), nullptr);
}

TEST_F(InventoryRoom, LootCallsFromANonMasterAndCopiesThatAreNotTheOwnerAddNothing) {
    ew::SceneObject* log = a.In([&] {
        return a.peer->network().Instantiate("Berry", {0, 0.3f, 3}, ew::Quaternion::identity(),
                                             net::Scope::Room);
    });
    const int logView = log->GetComponent<net::NetworkedObject>()->viewId();
    ASSERT_TRUE(
        in.net.RunUntil([&] { return b.peer->network().Find(logView) != nullptr; }, 2, invtest::kStep));

    // b is not the master: its call on a's player is dropped.
    b.In([&] {
        CopyOf(b, a)->GetComponent<net::NetworkedObject>()->Rpc("RPC_ClientAddFromLoot", net::Target::ToAll,
                                                                logView);
    });
    in.Frames(5);
    EXPECT_EQ(a.amountOf("Berry"), 0);

    // The master's call to every copy of b's player: only b's own copy adds the item.
    a.In([&] {
        CopyOf(a, b)->GetComponent<net::NetworkedObject>()->Rpc("RPC_ClientAddFromLoot", net::Target::ToAll,
                                                                logView);
    });
    in.Frames(5);
    EXPECT_EQ(b.amountOf("Berry"), 1);
    EXPECT_TRUE(CopyOf(a, b)->slots.empty());

    // A view id with nothing behind it is ignored.
    a.In([&] {
        CopyOf(a, b)->GetComponent<net::NetworkedObject>()->RpcToPlayer(
            "RPC_ClientAddFromLoot", b.peer->network().LocalActor(), 987654);
    });
    in.Frames(5);
    EXPECT_EQ(b.inv->slots.size(), 2u);
}

}  // namespace
