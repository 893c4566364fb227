// The trader: its appearance timer and wanted list, the trade through its trigger and the HUD's trade
// panel (offers, swaps, warnings, rewards), night and day, and the list across a room.
#include <algorithm>

#include <engine/Log.h>
#include <engine/UIGraphics.h>

#include "EconomyTestSupport.h"
#include "Enviroment/DayNightCycle.h"
#include "Player/Axe.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerStatus.h"

using econtest::EconomyRoom;

namespace {

// Runs the trader through its whole cycle: it appears after a delay, wants one item, takes that
// item when it is dropped in front of it, lets the giver pick a reward in the HUD and goes away
// for another delay. The solo fixture covers the timing, the offers and the wanted list with one
// player. The room tests check that the item vanishes for everybody while only the giver's panel
// opens, and that the master refuses unfounded removal requests. This delay in seconds has to
// agree with the trader's own: tests expect it absent at 299 s and present by 305 s.
constexpr double kRespawn = 300;

// One player, with the trader and the HUD at hand. The raw pointers refer to objects that live in
// the room, so they are valid only as long as it is.
class TraderSolo : public ::testing::Test {
  protected:
    EconomyRoom room;
    gametest::GamePeer* a = nullptr;
    Inventory* inv = nullptr;
    Trader* trader = nullptr;
    PlayerCanvas* hud = nullptr;

    void SetUp() override {
        a = &room.Solo("a");
        trader = EconomyRoom::TraderOf(*a);
        ASSERT_NE(trader, nullptr);
        inv = room.SpawnPlayer(*a, {0, 0.05f, 0});
        ASSERT_NE(inv, nullptr);
        // The HUD belongs to the player's inventory, so it can be fetched only after the player
        // has spawned.
        hud = inv->_CanvasInstance.get();
        ASSERT_NE(hud, nullptr);
        // The clock stands still at noon, so the tests choose when night falls.
        a->In([] { DayNightCycle::Instance()->SetEnabled(false); });
    }
    // Drops one unit of `id` from the slot row just in front of the trader, as a drag does.
    void Give(const std::string& id) {
        a->In([&] { inv->AddItem(EconomyRoom::Item(id), 1); });
        InventorySlotUI* widget = nullptr;
        // Slots may have no widget, no slot or no item, so each is tested before the name is read.
        // The last match wins.
        for (auto& w : inv->slotsUI)
            if (w && w->Slot() && w->Slot()->item && w->Slot()->item->itemName == id) widget = w.get();
        ASSERT_NE(widget, nullptr) << id;
        ew::Transform& t = trader->_TraderMesh->transform();
        a->In([&] {
            // The player stands 2 m in front of the trader and the item goes down 1 m in front of
            // it, so it falls between the two, within the trader's reach.
            inv->transform().SetPosition(t.position() + t.forward() * 2.0f + ew::Vector3{0, 0.05f, 0});
            inv->DropItemUI(widget, t.position() + t.forward() * 1.0f);
        });
        // Gives the item time to appear and touch the trader's trigger, and the trade time to open
        // the panel.
        room.Seconds(0.5);
    }
    void WaitForTrader() {
        // Returns at once if the trader is already there. Five seconds beyond the delay are
        // allowed before it counts as missing.
        ASSERT_TRUE(room.net.RunUntil([&] { return trader->_IsActive; }, kRespawn + 5, econtest::kStep));
    }
};

TEST_F(TraderSolo, ShowsUpAfterItsTimeWantsTheListInOrderAndStaysAwayWhenItIsUsedUp) {
    // Three wanted items for this test.
    trader->_TraderItems = {content::Item("Fur"), content::Item("Foot"), content::Item("Scrap")};
    EXPECT_FALSE(trader->Visible());
    EXPECT_FALSE(trader->_IsActive);
    // One second short of the delay; the WaitForTrader in the first round covers the rest.
    room.Seconds(kRespawn - 1);
    EXPECT_FALSE(trader->Visible());
    const char* wanted[] = {"Fur", "Foot", "Scrap"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(wanted[i]);
        WaitForTrader();
        EXPECT_TRUE(trader->Visible());
        EXPECT_EQ(trader->_CurrentItemName, wanted[i]);
        // The index already points to the next item: while Fur (entry 0) is wanted it is 1. After
        // the third appearance it is 3, the list's length.
        EXPECT_EQ(trader->_CurrentItemIndex, i + 1) << "advanced once";
        EXPECT_EQ(trader->_IconWanted->sprite, content::ItemIcon(wanted[i]));
        // Without a trade it stays where it is.
        const ew::Vector3 at = trader->_TraderMesh->transform().position();
        // Longer than a whole delay, so a timer that kept running while the trader stands there
        // would move it or advance the index.
        room.Seconds(kRespawn + 10);
        EXPECT_TRUE(trader->Visible());
        EXPECT_EQ(trader->_TraderMesh->transform().position(), at);
        EXPECT_EQ(trader->_CurrentItemIndex, i + 1);
        // One of its points, 40-70 m out.
        EXPECT_GE(ew::Vector3(at.x, 0, at.z).magnitude(), 35.0f);
        EXPECT_LE(ew::Vector3(at.x, 0, at.z).magnitude(), 75.0f);

        Give(wanted[i]);
        ASSERT_TRUE(hud->_IsOpenTraderPanel);
        EXPECT_EQ(inv->HasItem(wanted[i]), false) << "the trader took it";
        EXPECT_TRUE(EconomyRoom::Loot(*a, wanted[i]).empty());
        ASSERT_FALSE(hud->TradeOffers().empty());
        // Picking a reward ends the trade: it closes the panel, hides the trader and starts the
        // next delay.
        a->In([&] { hud->ClickGetItem(hud->TradeOffers().front()); });
        EXPECT_FALSE(hud->_IsOpenTraderPanel);
        EXPECT_FALSE(trader->Visible());
        // Ends a second before the trader is due, so the next round's wait is short and an early
        // return would be noticed here.
        room.Seconds(kRespawn - 1);
        EXPECT_FALSE(trader->_IsActive) << "back only " << kRespawn << " s after the trade";
    }
    // Three full delays with the index at the end of the list: no entry is left, so the timer may
    // not bring the trader back.
    room.Seconds(3 * kRespawn);
    EXPECT_FALSE(trader->_IsActive);
    EXPECT_FALSE(trader->Visible());
    EXPECT_EQ(trader->_CurrentItemIndex, 3);
    EXPECT_EQ(trader->_CurrentItemName, "");
}

TEST_F(TraderSolo, AnOfferWithoutTheWantedItemCannotBeTaken) {
    WaitForTrader();
    ASSERT_EQ(trader->_CurrentItemName, "Fur");
    // Foot is on the trader's list but not wanted yet, so being dropped in the right place is not
    // enough.
    Give("Foot");
    EXPECT_FALSE(hud->_IsOpenTraderPanel);
    EXPECT_EQ(EconomyRoom::Loot(*a, "Foot").size(), 1u) << "it lies where it fell";
    EXPECT_TRUE(trader->_IsActive);
}

TEST_F(TraderSolo, FurBuysArmorThatReachesTheArmorBar) {
    WaitForTrader();
    Give("Fur");
    ASSERT_TRUE(hud->_IsOpenTraderPanel);
    // Compared as a list, so the order of the offers matters as well as their content.
    EXPECT_EQ(hud->TradeOffers(), (std::vector<std::string>{"Armor", "Good Axe", "Large Backpack"}));
    // The offered widgets show, the others stay hidden.
    for (ew::Transform* w : hud->_SlotContainer->children()) {
        const std::string& name = w->gameObject()->name;
        bool offered = std::count(hud->TradeOffers().begin(), hud->TradeOffers().end(), name) > 0;
        EXPECT_EQ(w->gameObject()->activeSelf(), offered) << name;
    }
    PlayerStatus* status = inv->GetComponent<PlayerStatus>();
    EXPECT_FALSE(status->_ActiveArmor);
    a->In([&] { hud->ClickGetItem("Armor"); });
    room.Frames(2);
    EXPECT_TRUE(status->_ActiveArmor);
    ASSERT_TRUE(hud->_ArmorHeathBar);
    EXPECT_FLOAT_EQ(hud->_ArmorHeathBar->fillAmount(), 1.0f);
}

TEST_F(TraderSolo, AxeUpgradesChangeTheAxesDamageAndTheLargeBackpackTheRoom) {
    ASSERT_TRUE(inv->_Axe);
    EXPECT_EQ(inv->_Axe->_DamageValue, 10);
    struct Case {
        const char* reward;
        int damage;
    };
    for (Case k : {Case{"Good Axe", 20}, Case{"Unique Axe", 35}}) {
        // The reward is claimed without an open panel or a trader present, so this covers only
        // what a reward does to the player.
        a->In([&] { hud->ClickGetItem(k.reward); });
        room.Frames(2);
        EXPECT_EQ(inv->_Axe->_DamageValue, k.damage) << k.reward;
    }
    const int before = hud->_BackpackItemMaxCount;
    a->In([&] { hud->ClickGetItem("Large Backpack"); });
    // Compared with the count before the reward, so the test depends on the gain of 5 and not on
    // the starting size.
    EXPECT_EQ(hud->_BackpackItemMaxCount, before + 5);
}

TEST_F(TraderSolo, RewardsTheyCarryAreSwappedForSparesAndMissingPiecesAreLogged) {
    WaitForTrader();
    struct Case {
        std::vector<const char*> carried;
        std::string request;
        std::vector<std::string> offers;
    };
    // A carried reward gives way to its spare: HeathKit becomes Bandage and Revolver becomes Ammo,
    // each in the same place in the list. Unique Axe is not carried in any case and stays.
    const Case cases[] = {
        {{}, "Foot", {"Unique Axe", "HeathKit", "Revolver"}},
        {{"HeathKit", "Revolver"}, "Foot", {"Unique Axe", "Bandage", "Ammo"}},
        // Every spare is carried too: the carried rewards are left out.
        {{"HeathKit", "Revolver", "Bandage", "Ammo"}, "Foot", {"Unique Axe"}},
        {{}, "Nothing", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request + " with " + std::to_string(k.carried.size()) + " carried");
        a->In([&] {
            for (const char* id : k.carried) inv->AddItem(EconomyRoom::Item(id), 1);
            // The wanted name is set by hand, because the panel builds its offers from it and from
            // what the player carries when it opens.
            trader->_CurrentItemName = k.request;
            hud->OpenTradePanel(true, trader);
        });
        EXPECT_EQ(hud->TradeOffers(), k.offers);
        a->In([&] {
            // Closing the panel and removing the carried items gives the next case a clean start;
            // leftovers would be swapped for spares there.
            hud->OpenTradePanel(false, nullptr);
            for (const char* id : k.carried) inv->RemoveItem(id);
        });
    }
    // An unknown request is not fatal: the panel offers nothing and logs it once.
    EXPECT_EQ(a->log->Count("Part not found for: Nothing"), 1);
    // A reward the HUD has no widget for.
    a->In([&] {
        // Adds a request whose single reward, Spear, has no widget in the HUD's container, which
        // reaches the second warning.
        hud->_Parts.push_back({"Odd", {content::Item("Spear")}});
        trader->_CurrentItemName = "Odd";
        hud->OpenTradePanel(true, trader);
    });
    EXPECT_EQ(a->log->Count("Slot not found in UI: Spear"), 1);
}

TEST_F(TraderSolo, HidesAtNightButStillTradesAndComesBackByDay) {
    WaitForTrader();
    DayNightCycle* clock = a->In([] { return DayNightCycle::Instance(); });
    // With the clock stopped nightfall does not come by itself, so the event is raised directly.
    a->In([&] { clock->OnNightStarted.Invoke(); });
    room.Frames(2);
    EXPECT_FALSE(trader->Visible());
    // Being visible and being active are separate: night only hides the trader, and the trade
    // depends on being active.
    EXPECT_TRUE(trader->_IsActive);
    Give("Fur");
    EXPECT_TRUE(hud->_IsOpenTraderPanel) << "trading goes on in the dark";
    a->In([&] { hud->OpenTradePanel(false, nullptr); });
    // A new trader that arrives by day shows; after a night the day brings it back.
    a->In([&] { trader->HideTrader(); });
    WaitForTrader();
    a->In([&] { clock->OnNightStarted.Invoke(); });
    room.Frames(2);
    EXPECT_FALSE(trader->Visible());
    a->In([&] { clock->OnDayStarted.Invoke(); });
    room.Frames(2);
    EXPECT_TRUE(trader->Visible());
}

TEST_F(TraderSolo, TheRestoredWantedIndexIsClampedToTheList) {
    struct Case {
        int index;
        std::string id;
        int expected;
        bool comesBack;
    };
    // The list has four entries. Index 2 is kept and the trader returns; 9 is cut to 4, one past
    // the last entry, which means the list is used up and it stays away; -3 is raised to 0 and it
    // starts from the beginning.
    for (Case k : {Case{2, "Scrap", 2, true}, Case{9, "Fur", 4, false}, Case{-3, "", 0, true}}) {
        SCOPED_TRACE(k.index);
        a->In([&] {
            trader->SetWantedIndexAndId(k.index, k.id);
            // Starts the delay anew from the restored index, whatever the trader was doing at the
            // end of the previous case.
            trader->HideTrader();
        });
        EXPECT_EQ(trader->_CurrentItemIndex, k.expected);
        EXPECT_EQ(trader->_WantedItem.has_value(), !k.id.empty());
        // One second past the delay, so a trader that is due has already appeared.
        room.Seconds(kRespawn + 1);
        EXPECT_EQ(trader->_IsActive, k.comesBack);
    }
}

// ---- in a room -----------------------------------------------------------------------------------------

void GuestTrade(bool masterControls);

// The dropped item is first controlled by the guest who dropped it; its control can pass to the master
// (a transfer, or the guest leaving). Either way the trade is the dropper's.
TEST(TraderRoom, AGuestsTradeRemovesTheItemForEverybodyAndOpensOnlyItsOwnPanel) {
    for (const bool masterControls : {false, true}) {
        SCOPED_TRACE(masterControls ? "the master controls the dropped item" : "the dropper controls it");
        GuestTrade(masterControls);
    }
}

// Builds a fresh room for each case: a is the host and master, b the guest who trades, and c a
// bystander whose panel must stay shut. It returns void because ASSERT macros can leave only
// functions without a return value.
void GuestTrade(bool masterControls) {
    EconomyRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    auto& c = room.Join("c");
    Inventory* invA = room.SpawnPlayer(a, {0, 0.05f, 0});
    Inventory* invB = room.SpawnPlayer(b, {1, 0.05f, 0});
    Inventory* invC = room.SpawnPlayer(c, {-1, 0.05f, 0});
    for (auto* p : {&a, &b, &c}) p->In([] { DayNightCycle::Instance()->SetEnabled(false); });
    ASSERT_TRUE(room.net.RunUntil(
        [&] {
            // Waits for all three traders and not just b's, since their positions are compared
            // next.
            for (auto* p : {&a, &b, &c})
                if (!EconomyRoom::TraderOf(*p)->_IsActive) return false;
            return true;
        },
        kRespawn + 5, econtest::kStep));
    Trader* traderB = EconomyRoom::TraderOf(b);
    // Every peer sent its own appearance; the last one received decides, the same everywhere.
    const ew::Vector3 at = traderB->_TraderMesh->transform().position();
    for (auto* p : {&a, &c})
        EXPECT_LT(ew::Vector3::Distance(EconomyRoom::TraderOf(*p)->_TraderMesh->transform().position(), at),
                  0.01f);
    EXPECT_EQ(traderB->_CurrentItemName, "Fur");

    b.In([&] { invB->AddItem(EconomyRoom::Item("Fur"), 1); });
    InventorySlotUI* widget = nullptr;
    for (auto& w : invB->slotsUI)
        if (w && w->Slot()->item->itemName == "Fur") widget = w.get();
    ASSERT_NE(widget, nullptr);
    ew::Transform& t = traderB->_TraderMesh->transform();
    b.In([&] {
        invB->transform().SetPosition(t.position() + t.forward() * 2.0f);
        invB->DropItemUI(widget, t.position() + t.forward() * 1.0f);
        // The transfer is asked for in the same call as the drop, before another frame runs, so
        // the item does not first spend time near the trader under b's control.
        if (masterControls)
            for (LootableObject* fur : EconomyRoom::Loot(b, "Fur"))
                fur->View()->TransferOwnership(a.client().LocalActor());
    });
    // Long enough for b to ask the master for the removal and for the removal to reach all three
    // peers.
    room.Seconds(1);
    for (auto* p : {&a, &b, &c}) EXPECT_TRUE(EconomyRoom::Loot(*p, "Fur").empty()) << p->name;
    EXPECT_TRUE(invB->_CanvasInstance->_IsOpenTraderPanel);
    EXPECT_FALSE(invA->_CanvasInstance->_IsOpenTraderPanel);
    EXPECT_FALSE(invC->_CanvasInstance->_IsOpenTraderPanel);
    b.In([&] { invB->_CanvasInstance->ClickGetItem("Armor"); });
    room.Seconds(0.5);
    // Every copy of b's player wears it.
    for (auto* p : {&a, &b, &c}) {
        // The view id of b's player is the same on every peer, so it leads to each peer's own
        // copy.
        auto* copy = p->network().Find(EconomyRoom::ViewIdOf(invB));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->GetComponent<PlayerStatus>()->_ActiveArmor) << p->name;
    }
    EXPECT_FALSE(traderB->_IsActive) << "hidden on the giver's peer";
}

// On a real network the master's copy of a guest's Fur can reach the trader before the guest's own copy
// does. The Fur stays until the guest's copy arrives: the guest's peer alone opens the panel.
TEST(TraderRoom, AGuestsItemSeenFirstByTheMasterWaitsForTheGuestsOwnCopy) {
    EconomyRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    Inventory* invA = room.SpawnPlayer(a, {0, 0.05f, 0});
    Inventory* invB = room.SpawnPlayer(b, {1, 0.05f, 0});
    Trader* traderA = EconomyRoom::TraderOf(a);
    Trader* traderB = EconomyRoom::TraderOf(b);
    for (auto* p : {&a, &b}) p->In([] { DayNightCycle::Instance()->SetEnabled(false); });
    // Places both traders directly and alike instead of waiting for the timer. Turned by 270
    // degrees, the trader at x 50 faces -x, the side from which the Fur comes.
    a.In([&] { traderA->SetTraderTransform({50, 0, 0}, {0, 270, 0}, "Fur"); });
    b.In([&] { traderB->SetTraderTransform({50, 0, 0}, {0, 270, 0}, "Fur"); });
    room.Seconds(0.5);
    b.In([&] { invB->AddItem(EconomyRoom::Item("Fur"), 1); });
    InventorySlotUI* widget = nullptr;
    for (auto& w : invB->slotsUI)
        if (w && w->Slot()->item->itemName == "Fur") widget = w.get();
    ASSERT_NE(widget, nullptr);
    // Dropped 6 m short of the trader, where it comes to rest.
    b.In([&] {
        invB->transform().SetPosition({43, 0.05f, 0});
        invB->DropItemUI(widget, {44, 0, 0});
    });
    // Gives the Fur time to come to rest and to appear on the master's side, which the next check
    // needs.
    room.Seconds(1.5);
    ASSERT_EQ(EconomyRoom::Loot(a, "Fur").size(), 1u);
    // Only the master's copy reaches the trader.
    a.In([&] { EconomyRoom::Loot(a, "Fur").front()->transform().SetPosition({49, 0.5f, 0}); });
    room.Seconds(0.1);
    EXPECT_EQ(EconomyRoom::Loot(b, "Fur").size(), 1u) << "the guest's Fur is still there";
    // Neither panel may open: a did not drop the Fur, and b has not seen it arrive.
    EXPECT_FALSE(invA->_CanvasInstance->_IsOpenTraderPanel);
    EXPECT_FALSE(invB->_CanvasInstance->_IsOpenTraderPanel);
    // The guest's own copy arrives: its panel opens, and the master removes the Fur on its word.
    b.In([&] { EconomyRoom::Loot(b, "Fur").front()->transform().SetPosition({49, 0.5f, 0}); });
    // Covers the whole way round: b's copy touches the trader, b asks the master, and the removal
    // comes back to b.
    room.Seconds(1);
    EXPECT_TRUE(invB->_CanvasInstance->_IsOpenTraderPanel);
    for (auto* p : {&a, &b}) EXPECT_TRUE(EconomyRoom::Loot(*p, "Fur").empty()) << p->name;
}

TEST(TraderRoom, TheMasterRemovesOnlyTheWantedItemAtTheTraderOnRequest) {
    EconomyRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    Trader* traderA = EconomyRoom::TraderOf(a);
    Trader* traderB = EconomyRoom::TraderOf(b);
    a.In([&] { traderA->SetTraderTransform({50, 0, 0}, {0, 270, 0}, "Fur"); });
    b.In([&] { traderB->SetTraderTransform({50, 0, 0}, {0, 270, 0}, "Fur"); });
    // Created by the master in room scope, so no guest controls these items. The view id is
    // returned because the removal request names the item by it.
    auto spawn = [&](const char* id, ew::Vector3 at) {
        return EconomyRoom::ViewIdOf(a.In([&] {
                                          return a.network().Instantiate(id, at, {}, net::Scope::Room);
                                      })->GetComponent<LootableObject>());
    };
    // Each item breaks a different condition: the Firewood is neither wanted nor near, the Fur is
    // wanted but far away, and the Scrap lies 2 m from the trader but is not wanted. A master that
    // checked only one condition would remove one of them.
    const int farLog = spawn("Firewood", {10, 0.3f, 10});
    const int farFur = spawn("Fur", {-10, 0.3f, 15});
    const int nearScrap = spawn("Scrap", {48, 0.3f, 0});
    room.Frames(5);
    for (int id : {farLog, farFur, nearScrap})
        b.In([&] { traderB->View()->Rpc("RPC_DestroyLoot_Master", net::Target::ToMaster, id); });
    room.Frames(5);
    for (int id : {farLog, farFur, nearScrap}) {
        EXPECT_NE(a.network().Find(id), nullptr) << id;
        // The view id and the asking actor are part of the text, so each refusal is matched to its
        // own request, exactly once.
        EXPECT_EQ(a.log->Count("[Trader] Removal of view " + std::to_string(id) + " asked by actor " +
                               std::to_string(b.client().LocalActor()) +
                               " ignored: not the wanted item at the trader"),
                  1);
    }
}

}  // namespace
