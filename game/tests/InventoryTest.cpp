// The inventory of one player in a solo room: stacks, the start set-up, equipping, using and dropping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InventoryTestKit.h"
#include "Player/Axe.h"
#include "Player/Fleshlight.h"
#include "Player/Gun.h"

namespace {

using invtest::Item;
using invtest::SoloInventory;

// ---- start set-up ---------------------------------------------------------------------------------

TEST_F(SoloInventory, StartsWithTheAxeEquippedInHand) {
    // An ASSERT, because slots[0] is read next.
    ASSERT_EQ(me.inv->slots.size(), 1u);
    const ItemDataPtr& axe = me.inv->slots[0]->item;
    EXPECT_EQ(axe->itemName, "Axe");
    EXPECT_TRUE(axe->isDefault);
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");
    // Compares pointers: the equipped item is the very object in the slot, not a copy with equal
    // fields.
    EXPECT_EQ(me.inv->equippedItem, axe);
    EXPECT_EQ(me.movement()->_Handle, Handle::Axe);
    ASSERT_TRUE(me.inv->_Axe);
    EXPECT_EQ(me.inv->_Axe->transform().parent(), me.inv->handBone.get());
    ASSERT_EQ(me.widgets().size(), 1u);
    EXPECT_TRUE(axe->IsSelected);
    EXPECT_TRUE(me.widgets()[0]->highlightFrame->enabled());
    EXPECT_TRUE(me.inv->HasItem("Axe"));
}

TEST_F(SoloInventory, AStartSetUpWithTheStartItemCarriedAddsNoSecondOne) {
    // Brings back the state of a player who carries the axe but has nothing equipped. Clearing the
    // name matters, since otherwise the last check would pass even if StartSetup equipped nothing.
    In([&] {
        me.inv->HolsterAll("");
        me.inv->currentEquippedName.clear();
        me.inv->StartSetup();
    });
    EXPECT_EQ(me.amountOf("Axe"), 1);
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");
}

// ---- stacks ---------------------------------------------------------------------------------------

struct StackCase {
    // Becomes the suffix of the test name, so it has to be unique and made of letters and digits.
    const char* name;
    int firstAmount;
    bool firstWet;
    int addAmount;
    bool addWet;
    std::vector<int> expected;  // amounts of the Firewood stacks, in order
};

class StackTest : public SoloInventory, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StackTest, AddsToTheFirstMatchingStackBelowItsLimit) {
    const StackCase& c = GetParam();
    Add(Item("Firewood", -1, c.firstWet), c.firstAmount);
    Add(Item("Firewood", -1, c.addWet), c.addAmount);
    std::vector<int> got;
    for (auto& s : me.inv->slots)
        if (s->item->itemName == "Firewood") got.push_back(s->amount);
    EXPECT_EQ(got, c.expected);
    // _ItemCount counts units, not stacks: 1 axe, 9 logs and 3 more make 13.
    EXPECT_EQ(me.inv->_ItemCount, 1 + c.firstAmount + c.addAmount);  // the axe and the logs
    Frames(1);
    EXPECT_EQ(me.widgets().size(), me.inv->slots.size());
}

// The limit of ten is tested before adding, not after. A stack of 9 is still open, so it takes all
// three and grows to 12; a stack of 10 is closed, so one more log opens another. Wet and dry logs
// do not share a stack, in either order.
INSTANTIATE_TEST_SUITE_P(Firewood, StackTest,
                         ::testing::Values(StackCase{"ThreeOnNineOfTenGiveTwelve", 9, false, 3, false, {12}},
                                           StackCase{"FullStackOpensAnother", 10, false, 1, false, {10, 1}},
                                           StackCase{"WetBesideDryOpensAnother", 5, false, 1, true, {5, 1}},
                                           StackCase{"DryBesideWetOpensAnother", 5, true, 1, false, {5, 1}},
                                           StackCase{"WetJoinsWet", 2, true, 2, true, {4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoloInventory, ADryLogJoinsTheDryStackWhenAWetOneIsOpen) {
    Add(Item("Firewood"), 2);
    Add(Item("Firewood", -1, true), 1);
    Add(Item("Firewood"), 1);
    ASSERT_EQ(me.inv->slots.size(), 3u);
    // Slot 0 is the axe, slot 1 the dry logs, slot 2 the wet one. The last log passes over the
    // newer wet stack and makes 2 + 1 = 3 in slot 1.
    EXPECT_EQ(me.inv->slots[1]->amount, 3);
    EXPECT_FALSE(me.inv->slots[1]->item->IsWet);
    EXPECT_EQ(me.inv->slots[2]->amount, 1);
    EXPECT_TRUE(me.inv->slots[2]->item->IsWet);
}

TEST_F(SoloInventory, TakingTheLastUnitRemovesTheStackItsWidgetAndTheId) {
    Add(Item("Bandage"), 2);
    // RemoveSlot takes one unit, and the slot itself goes with the last one: 2, then 1, then no
    // stack. The widget is looked up again for each call.
    In([&] { me.inv->RemoveSlot(me.widget("Bandage")); });
    EXPECT_EQ(me.amountOf("Bandage"), 1);
    EXPECT_TRUE(me.inv->HasItem("Bandage"));
    In([&] { me.inv->RemoveSlot(me.widget("Bandage")); });
    EXPECT_EQ(me.amountOf("Bandage"), 0);
    EXPECT_FALSE(me.inv->HasItem("Bandage"));
    EXPECT_EQ(me.widget("Bandage"), nullptr);
    EXPECT_EQ(me.inv->_ItemCount, 1);
    EXPECT_EQ(me.widgets().size(), 1u);
}

// ---- equipping ------------------------------------------------------------------------------------

TEST_F(SoloInventory, EquippingTheItemInHandHolstersIt) {
    ItemDataPtr axe = me.inv->slots[0]->item;
    In([&] { me.inv->ToggleEquip(axe); });
    EXPECT_TRUE(me.inv->currentEquippedName.empty());
    EXPECT_EQ(me.inv->equippedItem, nullptr);
    EXPECT_EQ(me.movement()->_Handle, Handle::None);
    // Holstering moves the axe object to another bone and keeps it alive, so _Axe stays set.
    EXPECT_EQ(me.inv->_Axe->transform().parent(), me.inv->backBone.get());
    EXPECT_FALSE(axe->IsSelected);
    EXPECT_FALSE(me.widget("Axe")->highlightFrame->enabled());
}

TEST_F(SoloInventory, OnlyTheFirstOfTwoEquipsInOneFrameTakesEffect) {
    Add(Item("Spear"), 1);
    ItemDataPtr spear = me.inv->FindSlot("Spear")->item;
    // Both calls run with no frame between them. The first one sets the equip lock, so the second
    // is dropped, and a frame has to pass before the axe can be taken.
    In([&] {
        me.inv->ToggleEquip(spear);
        me.inv->ToggleEquip(me.inv->FindSlot("Axe")->item);
    });
    EXPECT_EQ(me.inv->currentEquippedName, "Spear");
    EXPECT_EQ(me.movement()->_Handle, Handle::Spear);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Axe")->item); });
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");
    ASSERT_TRUE(me.inv->_SpearGO);
    // Taking the axe also puts the spear away on its own bone.
    EXPECT_EQ(me.inv->_SpearGO->transform().parent(), me.inv->spearBackBone.get());
}

TEST_F(SoloInventory, HeldObjectsAreMadeOnceAndHangOnTheirCarryingBones) {
    struct Case {
        const char* id;
        Handle handle;
        // A pointer to a member: each row names a field of Inventory, and the loop reads that
        // field from the live inventory with ->*.
        ew::Ref<ew::Transform> Inventory::*bone;
    };
    // For the Bow the held and the holstered bone are the same, so just the other three rows show
    // a move between bones.
    const Case cases[] = {
        {"Revolver", Handle::Pistol, &Inventory::footBone},
        {"Spear", Handle::Spear, &Inventory::spearBackBone},
        {"Old Flashlight", Handle::Fleshlight, &Inventory::lightBackBone},
        {"Bow", Handle::Bow, &Inventory::handBone},  // no carrying bone of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Add(Item(c.id), 1);
        ItemDataPtr item = me.inv->FindSlot(c.id)->item;
        // The equip lock lets one change through per frame, hence a frame before each toggle in
        // this loop.
        Frames(1);
        In([&] { me.inv->ToggleEquip(item); });
        ew::SceneObject* held = me.inv->HeldObject(c.id);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->transform().parent(), me.inv->handBone.get());
        EXPECT_EQ(me.movement()->_Handle, c.handle);
        Frames(1);
        In([&] { me.inv->ToggleEquip(item); });
        EXPECT_EQ(held->transform().parent(), (me.inv->*c.bone).get());
        Frames(1);
        In([&] { me.inv->ToggleEquip(item); });
        // The same address after holstering and equipping again: the object is reused, not made a
        // second time.
        EXPECT_EQ(me.inv->HeldObject(c.id), held);
        Frames(1);
        // Puts the item away again, so the next row starts with empty hands.
        In([&] { me.inv->ToggleEquip(item); });
        Frames(1);
    }
}

TEST_F(SoloInventory, AfterARestoreForgetsTheToolsEquippingTakesThemBackFromTheHeldObjects) {
    Add(Item("Revolver", 9), 1);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    Frames(1);
    ew::SceneObject* axe = me.inv->HeldObject("Axe");
    // What a restore of the saved inventory clears.
    me.inv->currentEquippedName.clear();
    // Just the references are cleared. The objects themselves stay on the bones, where HeldObject
    // can still find them.
    me.inv->_Axe = nullptr;
    me.inv->_Gun = nullptr;
    // The gun was loaded with 9 on the first equip. Setting the slot item to 4 shows below that
    // equipping loads the rounds from the item again, even into a gun that already exists.
    me.inv->FindSlot("Revolver")->item->ammo = 4;
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Axe")->item); });
    ASSERT_TRUE(me.inv->_Axe);
    EXPECT_EQ(me.inv->_Axe->gameObject(), axe);
    EXPECT_TRUE(me.widget("Axe") != nullptr);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    ASSERT_TRUE(me.inv->_Gun);
    EXPECT_EQ(me.inv->_Gun->currentAmmo, 4);
}

TEST_F(SoloInventory, AnIdWithoutTemplateEquipsNothingAndTheLockStillClears) {
    // Built by hand as a Weapon, so that it goes down the equip path with an id that has no object
    // to hold.
    auto odd = std::make_shared<ItemData>();
    odd->itemName = "Stick";
    odd->itemType = ItemType::Weapon;
    Add(odd, 1);
    In([&] { me.inv->ToggleEquip(odd); });
    // The failed equip must leave the axe in hand instead of holstering it first.
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");
    EXPECT_EQ(me.inv->HeldObject("Stick"), nullptr);
    Frames(1);
    // If the lock stayed set after a failed equip, later equips would be refused too.
    EXPECT_FALSE(me.inv->_equipBusy);
}

TEST_F(SoloInventory, ADownedPlayerCannotEquipButCanEatAndHeal) {
    In([&] { me.status()->TakeDamage(100); });
    Frames(2);
    ASSERT_TRUE(me.status()->_Downed);
    Add(Item("Berry"), 1);
    // "HeathKit" is the id as the game spells it; lookups go by this exact text.
    Add(Item("HeathKit"), 1);
    me.status()->_Hunger = 10;
    // Toggling the item in hand would normally holster it, so the axe staying equipped shows that
    // the call was refused.
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Axe")->item); });
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");  // still in hand, not holstered
    In([&] { me.inv->Eat(me.widget("Berry"), me.inv->FindSlot("Berry")->item); });
    EXPECT_FLOAT_EQ(me.status()->_Hunger, 100);
    // Healing is also what gets a downed player up: after the kit the downed state is gone and
    // health is at 100.
    In([&] { me.inv->Cure(me.widget("HeathKit"), me.inv->FindSlot("HeathKit")->item); });
    Frames(2);
    EXPECT_FALSE(me.status()->_Downed);
    EXPECT_FLOAT_EQ(me.status()->_Health, 100);
    EXPECT_EQ(me.amountOf("HeathKit"), 0);
}

// ---- using ----------------------------------------------------------------------------------------

TEST_F(SoloInventory, EatingRawMeatFeedsAndHurtsInOneClick) {
    // The raised maximum leaves room for the whole gain: 50 + 200 = 250, which a maximum of 100
    // would hide.
    me.status()->_MaxHunger = 500;
    me.status()->_Hunger = 50;
    Add(Item("MeatRaw"), 2);
    In([&] { me.inv->Eat(me.widget("MeatRaw"), me.inv->FindSlot("MeatRaw")->item); });
    Frames(1);
    EXPECT_NEAR(me.status()->_Hunger, 250, 0.1f);
    EXPECT_FLOAT_EQ(me.status()->_Health, 90);
    EXPECT_EQ(me.amountOf("MeatRaw"), 1);
}

TEST_F(SoloInventory, FoodAndHealingByTheItemTable) {
    struct Case {
        const char* id;
        float hungerGain;
        float healthAfter;  // from 50 health
    };
    // Starting from 50 health, raw steak costs 10, a bandage gives 25 and the kit fills up to 100.
    // The healing rows leave hunger at 0.
    const Case cases[] = {
        {"Berry", 100, 50},    {"Carrot", 100, 50}, {"MeatFried", 200, 50}, {"SteakFried", 300, 50},
        {"SteakRaw", 300, 40}, {"Bandage", 0, 75},  {"HeathKit", 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Set anew for each row, so rows do not depend on their order. A maximum of 1000 keeps the
        // largest gain, 300, from being cut.
        me.status()->_MaxHunger = 1000;
        me.status()->_Hunger = 0;
        me.status()->_Health = 50;
        Add(Item(c.id), 1);
        In([&] {
            ItemDataPtr item = me.inv->FindSlot(c.id)->item;
            // Whatever is not Food goes to Cure, so a new row has to be food or a healing item.
            if (item->itemType == ItemType::Food)
                me.inv->Eat(me.widget(c.id), item);
            else
                me.inv->Cure(me.widget(c.id), item);
        });
        Frames(1);
        // The tolerance allows for hunger changing in the frame that has just run.
        EXPECT_NEAR(me.status()->_Hunger, c.hungerGain, 0.5f);
        EXPECT_FLOAT_EQ(me.status()->_Health, c.healthAfter);
        EXPECT_EQ(me.amountOf(c.id), 0);
    }
}

TEST_F(SoloInventory, AmmoRefillsTheRevolverAndIsUsedUp) {
    Add(Item("Revolver", 3), 1);
    Add(Item("Ammo"), 2);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    ASSERT_TRUE(me.inv->_Gun);
    EXPECT_EQ(me.inv->_Gun->currentAmmo, 3);
    In([&] { me.inv->AddAmmo(me.widget("Ammo"), me.inv->FindSlot("Ammo")->item); });
    EXPECT_EQ(me.inv->_Gun->currentAmmo, me.inv->_Gun->maxAmmo);
    // A reload has to reach three places at once: the gun, the item in the slot and the text on
    // the widget. No frame runs before these checks.
    EXPECT_EQ(me.inv->FindSlot("Revolver")->item->ammo, me.inv->_Gun->maxAmmo);
    EXPECT_EQ(me.widget("Revolver")->ammoText->text, std::to_string(me.inv->_Gun->maxAmmo));
    EXPECT_EQ(me.amountOf("Ammo"), 1);
}

TEST_F(SoloInventory, AxeUpgradeIsKeptAndShownOnTheSlot) {
    // The level is an index into _Axes, so level 1 needs at least two variants.
    ASSERT_GE(me.inv->_Axe->_Axes.size(), 2u);
    In([&] { me.inv->AxeUpgrade(1); });
    Frames(2);
    EXPECT_EQ(me.inv->GetAxeUpgradeLevel(), 1);
    EXPECT_EQ(me.inv->_SavedAxeUpgrade, 1);
    EXPECT_EQ(me.widget("Axe")->iconImage->sprite, me.inv->_Axe->_Axes[1]._Icon);
}

// ---- dropping -------------------------------------------------------------------------------------

TEST_F(SoloInventory, DroppingTheRevolverKeepsItsRoundsAndAPickupLoadsANewGunWithThem) {
    Add(Item("Revolver", 12), 1);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    ASSERT_TRUE(me.inv->_Gun);
    ew::SceneObject* firstGun = me.inv->_Gun->gameObject();
    // Lowered on the gun alone, while the slot item was given 12. The 5 found on the dropped item
    // therefore comes from the gun.
    me.inv->_Gun->currentAmmo = 5;
    In([&] { me.inv->DropItemUI(me.widget("Revolver"), {3, 0, 0}); });
    EXPECT_FALSE(me.inv->_Gun);
    EXPECT_TRUE(me.inv->currentEquippedName.empty());
    EXPECT_EQ(me.movement()->_Handle, Handle::None);
    EXPECT_EQ(me.amountOf("Revolver"), 0);
    Frames(2);
    auto dropped = LootOf("Revolver");
    ASSERT_EQ(dropped.size(), 1u);
    // The revolver in the world is a new object, not the one that was in the hand. The old pointer
    // is just compared, never followed.
    EXPECT_NE(dropped[0]->gameObject(), firstGun);
    EXPECT_EQ(dropped[0]->itemData.ammo, 5);
    ASSERT_NE(dropped[0]->GetComponent<Gun>(), nullptr);
    EXPECT_EQ(dropped[0]->GetComponent<Gun>()->currentAmmo, 5);
    EXPECT_EQ(dropped[0]->ownerActorID, me.peer->network().LocalActor());

    // The way back: the world item hands its 5 rounds to the new slot item, and equipping loads
    // the new gun from that.
    In([&] { dropped[0]->RequestPickup(me.view()->viewId()); });
    Frames(2);
    ASSERT_NE(me.inv->FindSlot("Revolver"), nullptr);
    EXPECT_EQ(me.inv->FindSlot("Revolver")->item->ammo, 5);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    ASSERT_TRUE(me.inv->_Gun);
    EXPECT_EQ(me.inv->_Gun->currentAmmo, 5);
}

TEST_F(SoloInventory, DroppingAHolsteredRevolverLeavesTheAxeInHand) {
    Add(Item("Revolver", 12), 1);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Revolver")->item); });
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Axe")->item); });
    ASSERT_EQ(me.inv->currentEquippedName, "Axe");
    // The revolver is on its carrying bone here. Dropping it clears _Gun but must leave the
    // equipped name, the handle and the axe's bone alone, unlike dropping the item in hand.
    In([&] { me.inv->DropItemUI(me.widget("Revolver"), {3, 0, 0}); });
    EXPECT_FALSE(me.inv->_Gun);
    EXPECT_EQ(me.inv->currentEquippedName, "Axe");
    EXPECT_EQ(me.movement()->_Handle, Handle::Axe);
    EXPECT_EQ(me.inv->_Axe->transform().parent(), me.inv->handBone.get());
}

TEST_F(SoloInventory, ADroppedItemLandsHalfAMetreAboveThePlayersFeetAtThePoint) {
    Add(Item("Firewood", -1, true), 2);
    const float feet = me.player->transform().position().y;
    // The point gives x and z. Its height of -3 is not used; the item starts from the height of
    // the player's feet.
    In([&] { me.inv->DropItemUI(me.widget("Firewood"), {4, -3, 2}); });
    Frames(1);
    auto logs = LootOf("Firewood");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0]->itemData.IsWet);
    ew::Vector3 p = logs[0]->transform().position();
    EXPECT_NEAR(p.x, 4, 0.05f);
    EXPECT_NEAR(p.z, 2, 0.05f);
    EXPECT_GT(p.y, feet);  // created at feet + 0.5, then falling
    EXPECT_EQ(me.amountOf("Firewood"), 1);
}

TEST_F(SoloInventory, ATreeSproutIsPlantedOutsideTheFireRadiusAndDroppedInsideIt) {
    me.movement()->_FireRadius = 10;
    struct Case {
        ew::Vector3 at;
        bool tree;
    };
    // With a radius of 10, the point at distance 30 gets a tree and the one at 5 (3, 4, 5
    // triangle) gets loot. Distance 10 exactly still counts as inside.
    const Case cases[] = {{{30, 0, 0}, true}, {{3, 0, 4}, false}, {{10, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x);
        // Trees and sprouts from earlier rows stay in the world, so each row compares with the
        // counts taken before its drop.
        const size_t trees = me.objectsNamed("Tree").size();
        const size_t sprouts = LootOf("TreeSprout").size();
        Add(Item("TreeSprout"), 1);
        In([&] { me.inv->DropItemUI(me.widget("TreeSprout"), c.at); });
        Frames(1);
        EXPECT_EQ(me.objectsNamed("Tree").size(), trees + (c.tree ? 1 : 0));
        EXPECT_EQ(LootOf("TreeSprout").size(), sprouts + (c.tree ? 0 : 1));
        EXPECT_EQ(me.amountOf("TreeSprout"), 0);
    }
    auto planted = me.objectsNamed("Tree");
    ASSERT_FALSE(planted.empty());
    const auto& data = planted.back()->GetComponent<net::NetworkedObject>()->instantiationData();
    ASSERT_EQ(data.size(), 2u);
    // As gives null for another type, so the stored type is checked before the value is read. The
    // tree must carry an int32_t and a bool, in this order.
    ASSERT_NE(data[0].As<int32_t>(), nullptr);
    EXPECT_EQ(*data[0].As<int32_t>(), 0);
    ASSERT_NE(data[1].As<bool>(), nullptr);
    EXPECT_TRUE(*data[1].As<bool>());
}

TEST_F(SoloInventory, DroppingAHeldFlashlightDestroysItAndTheWorldCopyKeepsTheBattery) {
    Add(Item("Old Flashlight", 40), 1);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Old Flashlight")->item); });
    ASSERT_EQ(me.inv->_Fleshlights.size(), 1u);
    ew::SceneObject* held = me.inv->HeldObject("Old Flashlight");
    ASSERT_NE(held, nullptr);
    // For a flashlight the charge that counts is the one on the slot item: it is changed to 33
    // after equipping, and the dropped copy must have 33, not the 40 it began with.
    me.inv->FindSlot("Old Flashlight")->item->ammo = 33;
    In([&] { me.inv->DropItemUI(me.widget("Old Flashlight"), {2, 0, 2}); });
    EXPECT_TRUE(me.inv->_Fleshlights.empty());
    EXPECT_EQ(me.inv->HeldObject("Old Flashlight"), nullptr);
    EXPECT_EQ(me.movement()->_Handle, Handle::None);
    Frames(2);
    auto lights = LootOf("Old Flashlight");
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0]->itemData.ammo, 33);
}

TEST_F(SoloInventory, ALitFlashlightCountsItsBatteryDownOnItsSlot) {
    Add(Item("Old Flashlight", 5), 1);
    Frames(1);
    In([&] { me.inv->ToggleEquip(me.inv->FindSlot("Old Flashlight")->item); });
    // The expected numbers fit one unit a second, rounded down: 5 - 2.5 shows 2, and after two
    // more seconds 5 - 4.5 leaves 0. Checking at half seconds keeps a frame more or less from
    // mattering.
    Frames(static_cast<int>(2.5 / invtest::kStep));
    EXPECT_EQ(me.widget("Old Flashlight")->ammoText->text, "2");
    Frames(static_cast<int>(2.0 / invtest::kStep));
    EXPECT_EQ(me.inv->FindSlot("Old Flashlight")->item->ammo, 0);
    // An empty battery shows no text at all, not "0".
    EXPECT_EQ(me.widget("Old Flashlight")->ammoText->text, "");
}

TEST_F(SoloInventory, ASeedPackTakesItsUnitAndShowsItsOverlayFor3Point5Seconds) {
    Add(Item("BerrySeeds"), 1);
    In([&] { me.inv->StartPack(me.widget("BerrySeeds"), me.inv->FindSlot("BerrySeeds")->item); });
    // The unit is spent when the pack starts, not when its overlay closes.
    EXPECT_EQ(me.amountOf("BerrySeeds"), 0);
    EXPECT_TRUE(me.inv->_IsActivePack);
    EXPECT_TRUE(me.inv->_PackRoot->activeSelf());
    EXPECT_TRUE(me.inv->_PackBerryLable->activeSelf());
    EXPECT_FALSE(me.inv->_PackFlowerLable->activeSelf());
    // 3.4 seconds is just short of the end, and the 0.2 added below makes 3.6, just past it. The
    // two checks so hold the length close to 3.5 from both sides.
    Frames(static_cast<int>(3.4 / invtest::kStep));
    EXPECT_TRUE(me.inv->_PackRoot->activeSelf());
    Frames(static_cast<int>(0.2 / invtest::kStep));
    EXPECT_FALSE(me.inv->_PackRoot->activeSelf());
    EXPECT_FALSE(me.inv->_IsActivePack);
}

}  // namespace
