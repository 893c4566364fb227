// A continued solo world of the default world keeps the trader's place in its wanted list, the farm
// plots and how far they had grown. One menu peer on the in-process service and the virtual clock.
#include <gtest/gtest.h>

#include <engine/Prefs.h>
#include <engine/SceneObject.h>
#include <net/scene/Network.h>
#include <platform/AdsSdk.h>
#include <platform/PlatformService.h>

#include "Enviroment/FarmPlot.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "RoomTestSupport.h"
#include "Save/WorldSaveManager.h"
#include "Traider/Trader.h"

namespace {

using gametest::GameNet;
using gametest::GamePeer;
using roomtest::AddMenuPeer;
using roomtest::FastRooms;
using roomtest::InLobbyMenu;
using roomtest::RM;

Inventory* LocalInventory(GamePeer& p) {
    return p.In([&]() -> Inventory* {
        ew::SceneObject* player = RM(p).FindLocalPlayer();
        return player ? player->GetComponent<Inventory>() : nullptr;
    });
}

bool InSoloGame(GamePeer& p) {
    return p.world->activeSceneName() == "GameScene" && !RM(p)._loadOffline && LocalInventory(p) &&
           !LocalInventory(p)->slots.empty();
}

Trader* TraderOf(GamePeer& p) {
    return p.In([] { return Trader::Instance(); });
}

std::vector<FarmPlot*> Plots(GamePeer& p) {
    std::vector<FarmPlot*> out;
    for (auto* plot : p.world->FindObjectsOfType<FarmPlot>())
        if (!plot->gameObject()->destroying()) out.push_back(plot);
    return out;
}

TEST(EconomySaveFlow, AContinuedWorldKeepsTheTradersWantedListAndTheFarmPlotsGrowth) {
    GameNet net(FastRooms());
    GamePeer& a = AddMenuPeer(net, "a");
    a.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Complete(0.5));
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    net.Run(3);
    a.In([&] { RM(a).SinglClick(); });
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
    ew::Prefs& prefs = a.world->Service<ew::PrefsService>().prefs();

    // The trader comes, is traded with once, and comes again wanting the second item.
    Trader* trader = TraderOf(a);
    ASSERT_NE(trader, nullptr);
    net.Run(1);  // the scene's components have started: the trader hid and its timer runs
    ASSERT_FALSE(trader->_IsActive);
    ASSERT_TRUE(net.RunUntil([&] { return trader->_IsActive; }, 310));
    EXPECT_EQ(trader->_CurrentItemName, "Fur");
    EXPECT_EQ(prefs.GetString("TRADER_WANTED"), R"({"index":1,"wantedId":"Fur"})");
    PlayerCanvas* hud = LocalInventory(a)->_CanvasInstance.get();
    a.In([&] {
        hud->OpenTradePanel(true, trader);
        hud->ClickGetItem("Armor");
    });
    ASSERT_TRUE(net.RunUntil([&] { return trader->_IsActive; }, 310));
    EXPECT_EQ(trader->_CurrentItemName, "Foot");
    EXPECT_EQ(trader->_CurrentItemIndex, 2);

    // A farm plot placed and grown to its second stage.
    ew::SceneObject* placed =
        a.In([&] { return a.network().Instantiate("FarmPlot", {8, 0.1f, 8}, {}, net::Scope::Room); });
    ASSERT_NE(placed, nullptr);
    net.Run(12);
    ASSERT_EQ(Plots(a).size(), 1u);
    EXPECT_EQ(Plots(a)[0]->stage, 1);
    const int grown = Plots(a)[0]->GrowthSeconds();
    EXPECT_NEAR(grown, 12, 1);

    a.In([&] { hud->GetSave(); });
    ASSERT_TRUE(net.RunUntil([&] { return !prefs.GetString("WORLD_LOOT_B64").empty(); }, 5));
    EXPECT_EQ(prefs.GetString("TRADER_WANTED"), R"({"index":2,"wantedId":"Foot"})");

    // Continue.
    a.In([&] { RM(a).LeaveToMainMenu(); });
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 10));
    a.In([&] { RM(a).SinglClick(); });
    net.Run(3);
    a.In([&] { RM(a).LoadSoloGame(); });
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
    net.Run(1.5);  // the loose objects are restored a second after the load began

    Trader* trader2 = TraderOf(a);
    ASSERT_NE(trader2, nullptr);
    ASSERT_TRUE(trader2->TimerRunning());
    EXPECT_EQ(trader2->_CurrentItemIndex, 2);
    EXPECT_EQ(trader2->_CurrentItemName, "Foot");
    EXPECT_FALSE(trader2->_IsActive) << "it starts hidden";
    auto plots = Plots(a);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_NEAR(plots[0]->transform().position().x, 8, 0.01);
    EXPECT_EQ(plots[0]->stage, 1) << "grown as far as it was";
    EXPECT_GE(plots[0]->GrowthSeconds(), grown);
    // Harvested on time: stage 1 lasts until 25 s into the cycle, the carrots come 2 s later.
    net.Run(27 - grown + 0.5);
    EXPECT_EQ(plots[0]->_GrowCount, 4);
    // Next the trader wants the third item.
    ASSERT_TRUE(net.RunUntil([&] { return trader2->_IsActive; }, 310));
    EXPECT_EQ(trader2->_CurrentItemName, "Scrap");
}

}  // namespace
