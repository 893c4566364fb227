// The world save in a solo game of the default world: play, save from the HUD's offer, return to the
// menu, continue, and the world comes back. One menu peer on the in-process service and the virtual
// clock; rewarded ads complete after half a second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <engine/Prefs.h>
#include <engine/SceneObject.h>
#include <engine/UI.h>
#include <net/scene/Network.h>
#include <platform/AdsSdk.h>
#include <platform/PlatformService.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/FarmPlot.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/LootableObject.h"
#include "Managers/SettingManager.h"
#include "Player/Inventory.h"
#include "Player/PlayerCanvas.h"
#include "RoomTestSupport.h"
#include "Save/SaveRecords.h"
#include "Save/SaveableLoot.h"
#include "Save/WorldSaveManager.h"
#include "Traider/Trader.h"
#include "content/Items.h"

namespace {

using gametest::GameNet;
using gametest::GamePeer;
using roomtest::AddMenuPeer;
using roomtest::FastRooms;
using roomtest::InLobbyMenu;
using roomtest::InSoloGame;
using roomtest::RM;

// Plays a solo game through save, menu and continue, then starts a new game over an existing save.
// The first test changes the day, fire, inventory and loose loot, keeps plain copies of what was
// saved and compares the reloaded world with them. The preferences carry the save from one scene
// to the next, while _IsLoadedSave tells a continued game from a new one. Pointers to scene
// objects are fetched again after the reload, because those of the earlier scene no longer apply.
ItemDataPtr Item(const std::string& id, int ammo = -1, bool wet = false) {
    // Works on its own copy, so changing ammo and wetness does not touch the content's record.
    auto item = std::make_shared<ItemData>(content::Item(id));
    if (ammo >= 0) item->ammo = ammo;
    item->IsWet = wet;
    return item;
}

// Instance takes no peer, so the lookup is made inside the In of the peer that is meant.
WorldSaveManager* Save(GamePeer& p) {
    return p.In([] { return WorldSaveManager::Instance(); });
}

// Null while there is no local player, which InSoloGame relies on as it polls.
Inventory* LocalInventory(GamePeer& p) {
    return p.In([&]() -> Inventory* {
        ew::SceneObject* player = RM(p).FindLocalPlayer();
        return player ? player->GetComponent<Inventory>() : nullptr;
    });
}

// The live markers that a save would list, by id.
std::vector<SaveableLoot*> Saveable(GamePeer& p, const std::string& id) {
    std::vector<SaveableLoot*> out;
    // ShouldSave rules out consumed and switched-off markers; destroying() rules out objects that
    // are on their way out.
    for (auto* m : p.world->FindObjectsOfType<SaveableLoot>())
        if (m->Id() == id && m->ShouldSave() && !m->gameObject()->destroying()) out.push_back(m);
    return out;
}

// Plain values copied out of a slot, so they can be compared after the inventory's scene is gone.
struct Stack {
    std::string name;
    int amount;
    bool wet;
    int ammo;
};

std::vector<Stack> Stacks(Inventory* inv) {
    std::vector<Stack> out;
    // Empty slots are passed over, so an index in the result counts filled slots.
    for (const auto& s : inv->slots)
        if (s && s->item) out.push_back({s->item->itemName, s->amount, s->item->IsWet, s->item->ammo});
    return out;
}

TEST(SaveFlow, SavedSoloWorldComesBackWhenTheGameIsContinued) {
    GameNet net(FastRooms());
    GamePeer& a = AddMenuPeer(net, "a");
    a.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Complete(0.5));
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    net.Run(3);  // the first ad has loaded
    ASSERT_NE(Save(a), nullptr);
    EXPECT_FALSE(Save(a)->HasAnySave());

    // No save yet: the solo button starts a new game at once.
    a.In([&] { RM(a).SinglClick(); });
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
    EXPECT_FALSE(Save(a)->_IsLoadedSave);

    // Play: a later day, a stronger fire, a few stacks, loose loot.
    Inventory* inv = LocalInventory(a);
    DayNightCycle* clock = a.In([] { return DayNightCycle::Instance(); });
    Fireplace* fire = a.In([] { return Fireplace::Instance(); });
    ASSERT_TRUE(inv && clock && fire);
    clock->currentDay = 4;
    a.In([&] {
        fire->AddFuel(300);
        inv->AddItem(Item("Firewood", -1, /*wet=*/true), 3);
        inv->AddItem(Item("Revolver", 7), 1);
        inv->AddItem(Item("Berry"), 2);
        inv->SetSavedAxeUpgrade(2);
    });
    ASSERT_GE(fire->_Level, 1);
    auto spawn = [&](const std::string& id, ew::Vector3 at) {
        return a.In([&] {
            return a.network().Instantiate(id, at, ew::Quaternion::Euler(0, 40, 0), net::Scope::Room);
        });
    };
    ASSERT_TRUE(spawn("Firewood", {6, 1, 3}));
    ASSERT_TRUE(spawn("Fur", {-4, 1, 5}));
    ew::SceneObject* taken = spawn("Firewood", {-7, 1, -7});
    ASSERT_TRUE(taken);
    net.Run(1);                                                          // the loot comes to rest
    a.In([&] { taken->GetComponent<SaveableLoot>()->MarkConsumed(); });  // as a pickup does
    const std::vector<Stack> stacksBefore = Stacks(inv);
    ASSERT_EQ(Saveable(a, "Firewood").size(), 1u);
    ASSERT_EQ(Saveable(a, "Fur").size(), 1u);

    // Save through the HUD's offer (a rewarded ad, then the save).
    PlayerCanvas* hud = inv->_CanvasInstance.get();
    ASSERT_NE(hud, nullptr);
    ew::Prefs& prefs = a.world->Service<ew::PrefsService>().prefs();
    a.In([&] { hud->GetSave(); });
    ASSERT_TRUE(net.RunUntil([&] { return !prefs.GetString("WORLD_LOOT_B64").empty(); }, 5));
    EXPECT_FALSE(prefs.dirty());
    const int savedLevel = fire->_Level;
    auto file = save::ReadSaveFile(prefs.GetString("WORLD_LOOT_B64"));
    ASSERT_TRUE(file && file->fireplace);
    EXPECT_EQ(file->fireplace->level, savedLevel);
    const float savedFuel = file->fireplace->fuel;
    EXPECT_GT(savedFuel, 0);
    EXPECT_EQ(prefs.GetInt("WORLD_DAY_INT"), 4);
    std::vector<LootDTO> savedLoot;
    for (const LootDTO& d : file->loot)
        if (d.id == "Firewood" || d.id == "Fur") savedLoot.push_back(d);
    ASSERT_EQ(savedLoot.size(), 2u);  // the picked-up log is not among them

    // Back to the menu: the save is offered.
    a.In([&] { RM(a).LeaveToMainMenu(); });
    ASSERT_TRUE(net.RunUntil(
        [&] { return InLobbyMenu(a) && RM(a).singlplayPanel && RM(a).singlplayPanel->activeSelf(); }, 10));
    EXPECT_FALSE(Save(a)->_IsLoadedSave);
    EXPECT_TRUE(Save(a)->HasAnySave());
    a.In([&] { RM(a).SinglClick(); });
    ASSERT_TRUE(RM(a).saveLoadPanel);
    EXPECT_TRUE(RM(a).saveLoadPanel->activeSelf());
    net.Run(3);  // the next ad has loaded

    // Continue.
    a.In([&] { RM(a).LoadSoloGame(); });
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
    EXPECT_TRUE(Save(a)->_IsLoadedSave);

    DayNightCycle* clock2 = a.In([] { return DayNightCycle::Instance(); });
    Fireplace* fire2 = a.In([] { return Fireplace::Instance(); });
    Inventory* inv2 = LocalInventory(a);
    ASSERT_TRUE(clock2 && fire2 && inv2);
    EXPECT_EQ(clock2->currentDay, 4);
    EXPECT_EQ(fire2->_Level, savedLevel);
    EXPECT_FLOAT_EQ(fire2->currentFuel, savedFuel);  // applied again in this frame by LoadNow
    float maxFuel = 0, radius = 0, inner = 0, outer = 0;
    ew::Vector3 wall;
    WorldSaveManager::GetLevelParams(savedLevel, nullptr, maxFuel, radius, inner, outer, wall);
    EXPECT_FLOAT_EQ(fire2->maxFuel, maxFuel);
    EXPECT_FLOAT_EQ(fire2->_Radius, radius);

    const std::vector<Stack> stacksAfter = Stacks(inv2);
    ASSERT_EQ(stacksAfter.size(), stacksBefore.size());
    for (size_t i = 0; i < stacksBefore.size(); ++i) {
        EXPECT_EQ(stacksAfter[i].name, stacksBefore[i].name) << i;
        EXPECT_EQ(stacksAfter[i].amount, stacksBefore[i].amount) << stacksBefore[i].name;
        EXPECT_EQ(stacksAfter[i].wet, stacksBefore[i].wet) << stacksBefore[i].name;
        EXPECT_EQ(stacksAfter[i].ammo, stacksBefore[i].ammo) << stacksBefore[i].name;
    }
    EXPECT_EQ(inv2->GetAxeUpgradeLevel(), 2);
    InventorySlot* log = inv2->FindSlot("Firewood");
    ASSERT_TRUE(log && log->item);
    EXPECT_EQ(log->amount, 3);
    EXPECT_TRUE(log->item->IsWet);
    EXPECT_EQ(log->item->itemType, content::Item("Firewood").itemType);
    EXPECT_EQ(log->item->maxStack, content::Item("Firewood").maxStack);
    InventorySlot* revolver = inv2->FindSlot("Revolver");
    ASSERT_TRUE(revolver && revolver->item);
    EXPECT_EQ(revolver->item->ammo, 7);
    EXPECT_EQ(revolver->item->itemType, ItemType::Weapon);

    // The loose loot is back where it lay; nothing else of the kinds saved.
    for (const LootDTO& d : savedLoot) {
        auto found = Saveable(a, d.id);
        ASSERT_EQ(found.size(), 1u) << d.id;
        ew::Vector3 at = found[0]->transform().position();
        EXPECT_FLOAT_EQ(at.x, d.px) << d.id;
        EXPECT_FLOAT_EQ(at.y, d.py) << d.id;
        EXPECT_FLOAT_EQ(at.z, d.pz) << d.id;
        EXPECT_NE(found[0]->GetComponent<LootableObject>(), nullptr);
    }
}

TEST(SaveFlow, NewGameOverASaveStartsFreshAndKeepsTheSave) {
    GameNet net(FastRooms());
    GamePeer& a = AddMenuPeer(net, "a");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    ew::Prefs& prefs = a.world->Service<ew::PrefsService>().prefs();
    // The save is planted directly. Level 5 and day 9 differ from a new game's level 0 and day 1,
    // so any value leaking in would show.
    SaveFile file;
    file.fireplace = FireplaceDTO{5, 200};
    a.In([&] {
        Save(a)->WriteSaveFileToPrefs(file);
        Save(a)->SaveDay(9);
    });
    const std::string stored = prefs.GetString("WORLD_LOOT_B64");
    a.In([&] { RM(a).NewSoloGame(); });
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
    // Runs on past the start, so that a load applied late would be caught too.
    net.Run(1.5);
    EXPECT_FALSE(Save(a)->_IsLoadedSave);
    EXPECT_EQ(a.In([] { return DayNightCycle::Instance(); })->currentDay, 1);
    EXPECT_EQ(a.In([] { return Fireplace::Instance(); })->_Level, 0);
    EXPECT_EQ(prefs.GetString("WORLD_LOOT_B64"), stored);
    EXPECT_EQ(prefs.GetInt("WORLD_DAY_INT"), 9);
}

// Save, continue, save again: the keys the save holds come back and their spawners take them as their own,
// so no cycle adds a key (before, each added one per spawner). Each save is one transaction of the store,
// so that a save cut short cannot leave a new inventory beside an old world.
TEST(SaveFlow, SaveAndContinueCyclesKeepOneKeyPerSpawnerAndEachSaveIsOneTransaction) {
    GameNet net(FastRooms());
    GamePeer& a = AddMenuPeer(net, "a");
    a.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Complete(0.5));
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("emberwood-savecycles-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    a.world->Service<ew::PrefsService>().Open(dir);
    ew::Prefs& prefs = a.world->Service<ew::PrefsService>().prefs();
    ASSERT_TRUE(prefs.persistent());
    std::vector<size_t> rows;  // rows written, counted from 1 in each transaction
    prefs.SetWriteObserverForTesting([&](size_t n) { rows.push_back(n); });

    a.In([&] { RM(a).SinglClick(); });  // no save yet: a new game
    ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
    net.Run(2);
    const char* keys[] = {"Key_1", "Key_2", "Key_3", "Key_4"};
    for (const char* key : keys) ASSERT_EQ(Saveable(a, key).size(), 1u) << key;
    auto looseCount = [&] {
        std::size_t n = 0;
        for (auto* m : a.world->FindObjectsOfType<SaveableLoot>())
            if (m->ShouldSave() && !m->gameObject()->destroying()) ++n;
        return n;
    };

    std::size_t loose = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        rows.clear();
        a.In([&] { Save(a)->SaveNow(); });
        EXPECT_EQ(std::count(rows.begin(), rows.end(), size_t{1}), 1) << "one transaction";
        EXPECT_GE(rows.size(), 4u) << "inventory, workbench, day, children and world together";
        EXPECT_FALSE(prefs.dirty());
        if (cycle == 0) loose = looseCount();

        a.In([&] { RM(a).LeaveToMainMenu(); });
        ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 10));
        a.In([&] { RM(a).SinglClick(); });
        net.Run(3);  // the next ad has loaded
        a.In([&] { RM(a).LoadSoloGame(); });
        ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
        ASSERT_TRUE(Save(a)->_IsLoadedSave);
        net.Run(12);  // past the restore (1 s) and the spawners' next check (10 s)
        for (const char* key : keys) EXPECT_EQ(Saveable(a, key).size(), 1u) << key;
        EXPECT_EQ(looseCount(), loose);
    }
    prefs.SetWriteObserverForTesting(nullptr);
    a.world->Service<ew::PrefsService>().UseInMemory();
    std::filesystem::remove_all(dir);
}

// A save that cannot be read at all: the preference database damaged, or cut short to nothing. The log
// says so once; the solo button then starts a new world, and the player is told so on screen, in the
// player's language, for a few seconds.
TEST(SaveFlow, AnUnreadableSaveIsSaidOnceAndThePlayerIsToldANewWorldWasStarted) {
    struct Case {
        const char* what;
        std::string bytes;  // of prefs.sqlite3
        int language;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"a damaged database", "SQLite format 3\n\x01garbage, no pages at all", 0,
         "The saved world could not be read. A new world was started."},
        {"a database cut short to nothing", "", 2,
         "Die gespeicherte Welt konnte nicht gelesen werden. Eine neue Welt wurde begonnen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("emberwood-unreadable-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        {
            std::ofstream f(dir / ew::Prefs::kFileName, std::ios::binary);
            f << c.bytes;
        }
        GameNet net(FastRooms());
        GamePeer& a = AddMenuPeer(net, "a");
        a.world->Service<ew::PrefsService>().Open(dir);
        ASSERT_FALSE(a.world->Service<ew::PrefsService>().prefs().movedAside().empty());
        ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
        int said = 0;
        for (const std::string& line : a.log->texts())
            said += line.rfind(WorldSaveManager::SAVE_UNREADABLE, 0) == 0;
        EXPECT_EQ(said, 1);
        EXPECT_FALSE(Save(a)->HasAnySave());
        EXPECT_EQ(a.world->Find("NewWorldNotice"), nullptr) << "not in the menu";

        a.In([&] { SettingManager::Instance()->_Language = c.language; });
        a.In([&] { RM(a).SinglClick(); });
        ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
        ew::SceneObject* notice = a.world->Find("NewWorldNotice");
        ASSERT_NE(notice, nullptr);
        auto* text = notice->GetComponentInChildren<ew::Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, c.shown);
        net.Run(WorldSaveManager::NOTICE_SECONDS + 1);
        EXPECT_EQ(a.world->Find("NewWorldNotice"), nullptr) << "it goes after a few seconds";

        // Told once: the next solo game starts without it.
        a.In([&] { RM(a).LeaveToMainMenu(); });
        ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 10));
        a.In([&] { RM(a).SinglClick(); });
        ASSERT_TRUE(net.RunUntil([&] { return InSoloGame(a); }, 10));
        EXPECT_EQ(a.world->Find("NewWorldNotice"), nullptr);
        a.world->Service<ew::PrefsService>().UseInMemory();
        std::filesystem::remove_all(dir);
    }
}

// ---- the economy: the trader's wanted list and the farm plots' growth ----------------------------------

Trader* TraderOf(GamePeer& p) {
    return p.In([] { return Trader::Instance(); });
}

std::vector<FarmPlot*> Plots(GamePeer& p) {
    std::vector<FarmPlot*> out;
    for (auto* plot : p.world->FindObjectsOfType<FarmPlot>())
        if (!plot->gameObject()->destroying()) out.push_back(plot);
    return out;
}

TEST(SaveFlow, AContinuedWorldKeepsTheTradersWantedListAndTheFarmPlotsGrowth) {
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
    ew::SceneObject* placed = a.In([&] {
        return a.network().Instantiate("FarmPlot", {8, 0.1f, 8}, {}, net::Scope::Room);
    });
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
