// The workbench in a solo game: the shredder turns wood and metal loot into piles laid out row by row,
// the panel shows the selected recipe and whether the bench can pay for it, crafting pays the cost and
// puts the item into the backpack, stock runs out, the open button hovers only within reach, and the
// piles and stock survive a save and a continued world.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Base64.h>
#include <engine/Camera.h>
#include <engine/Prefs.h>
#include <engine/physics/Collider.h>

#include "CraftTestSupport.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "Save/WorldSaveManager.h"
#include "content/Items.h"

using crafttest::Bench;
using crafttest::CraftRoom;
using crafttest::Slot;

namespace {

class SoloBench : public ::testing::Test {
  protected:
    CraftRoom room;
    gametest::GamePeer* me = nullptr;
    CraftManager* bench = nullptr;
    Inventory* inv = nullptr;

    void SetUp() override {
        me = &room.Solo("solo");
        inv = room.SpawnPlayer(*me);
        bench = Bench(*me);
        ASSERT_TRUE(bench && inv);
        ASSERT_TRUE(bench->_initialized) << "the workbench did not find the local player";
    }
    template <class F>
    decltype(auto) In(F&& f) {
        return me->In(std::forward<F>(f));
    }
    void Run(double seconds) { room.net.Run(seconds); }
    // Drops loot into the hopper and lets the shredder finish.
    LootableObject* Feed(const std::string& id, int blocks = -1) {
        LootableObject* loot = room.Spawn(*me, id, crafttest::kAboveHopper);
        if (loot && blocks >= 0) loot->_SpawnBlockCount = blocks;
        return loot;
    }
    void Piles(int wood, int metal) {
        In([&] { bench->SetBlockCountsLocal(wood, metal); });
    }
    void FillBackpack() {
        PlayerCanvas* hud = inv->GetComponent<PlayerMovement>()->_PlayerCanvas.get();
        ASSERT_NE(hud, nullptr);
        const int missing = hud->_BackpackItemMaxCount - inv->_ItemCount;
        if (missing > 0)
            In([&] { inv->AddItem(std::make_shared<ItemData>(content::Item("Firewood")), missing); });
        ASSERT_TRUE(hud->_IsFullBackpack);
    }
};

void ExpectNear(ew::Vector3 got, ew::Vector3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST_F(SoloBench, ShreddedLootFillsItsPileRowByRow) {
    const ew::Vector3 wood = bench->woodSpawnPoint->position();
    const ew::Vector3 metal = bench->metalSpawnPoint->position();
    struct Case {
        const char* id;
        int blocks;                       // the loot's worth, -1 for the template's own
        int woodAfter, metalAfter;        // pile lengths once the shredder is done
        std::vector<ew::Vector3> placed;  // offsets of the new blocks from their pile's origin
    };
    const Case cases[] = {
        // Two blocks onto an empty pile: indices 0 and 1 of the first row.
        {"Firewood", 2, 2, 0, {{0, 0, 0}, {0, 0, 0.3f}}},
        // Indices 2 and 3: the fourth block starts the second row, 0.2 m higher.
        {"Firewood", 2, 4, 0, {{0, 0, 0.6f}, {0, 0.2f, 0}}},
        // Scrap is metal, two blocks by its template.
        {"Scrap", -1, 4, 2, {{0, 0, 0}, {0, 0, 0.3f}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.id) + " worth " + std::to_string(k.blocks));
        const bool isWood = std::string(k.id) == "Firewood";
        auto& pile = isWood ? bench->woodBlocks : bench->metalBlocks;
        const size_t before = pile.size();
        const int lootId = CraftRoom::ViewIdOf(Feed(k.id, k.blocks));
        ASSERT_NE(lootId, 0);
        ASSERT_TRUE(room.net.RunUntil([&] { return bench->IsShredding(); }, 2)) << "not taken in";
        Run(0.1);
        EXPECT_EQ(CraftRoom::Copy(*me, lootId), nullptr) << "the loot is destroyed on intake";
        EXPECT_EQ(pile.size(), before) << "the blocks come when the shredder is done";
        ASSERT_TRUE(room.net.RunUntil([&] { return !bench->IsShredding(); }, 3));
        Run(0.1);
        EXPECT_EQ(bench->GetWoodCount(), k.woodAfter);
        EXPECT_EQ(bench->GetMetalCount(), k.metalAfter);
        ASSERT_EQ(pile.size(), before + k.placed.size());
        for (size_t i = 0; i < k.placed.size(); ++i) {
            ew::SceneObject* block = pile[before + i].get();
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->name, isWood ? "WoodBlock" : "MetalBlock");
            ExpectNear(block->transform().position(), (isWood ? wood : metal) + k.placed[i]);
        }
    }
    EXPECT_EQ(bench->woodCountText->text, "4");
    EXPECT_EQ(bench->metalCountText->text, "2");
    EXPECT_EQ(bench->_WoodCountCurrentText->text, "4");
    EXPECT_EQ(crafttest::EventLines(*me, "PutLogsWorkbench"), 3);
}

TEST_F(SoloBench, ShredderTakesOneMaterialLootAtATimeAndIgnoresTheRest) {
    // Meat has no material class: it stays where it fell.
    LootableObject* meat = Feed("MeatRaw");
    Run(1.5);
    ASSERT_NE(meat, nullptr);
    EXPECT_FALSE(meat->gameObject()->destroying());
    EXPECT_FALSE(bench->IsShredding());
    EXPECT_EQ(crafttest::EventLines(*me, "PutLogsWorkbench"), 0);
    In([&] { me->network().Destroy(meat->gameObject()); });

    Feed("Firewood");
    ASSERT_TRUE(room.net.RunUntil([&] { return bench->IsShredding(); }, 2));
    // Busy: intake off, marker hidden, sound looping; a second log is not taken.
    EXPECT_FALSE(bench->shredderTrigger->enabled());
    EXPECT_FALSE(bench->_ShrederGizmo->activeSelf());
    EXPECT_TRUE(bench->_AudioSource->isPlaying());
    EXPECT_TRUE(bench->_AudioSource->loop);
    EXPECT_EQ(bench->_AudioSource->clip, bench->_ShrederSound);
    LootableObject* second = room.Spawn(*me, "Firewood", {0, 0.3f, -3});
    In([&] { bench->ShredLoot(second); });
    EXPECT_FALSE(second->gameObject()->destroying());

    ASSERT_TRUE(room.net.RunUntil([&] { return !bench->IsShredding(); }, 3));
    EXPECT_TRUE(bench->shredderTrigger->enabled());
    EXPECT_TRUE(bench->_ShrederGizmo->activeSelf());
    EXPECT_FALSE(bench->_AudioSource->isPlaying());
    EXPECT_EQ(bench->GetWoodCount(), 1);
    EXPECT_EQ(crafttest::EventLines(*me, "PutLogsWorkbench"), 1);
}

TEST_F(SoloBench, BlockCallsChangeThePilesAndAlwaysRefreshTheTexts) {
    struct Case {
        const char* call;
        int type, count;
        int wood, metal;  // piles after the call, starting from 2 wood and 1 metal
    };
    const Case cases[] = {
        {"SpawnBlockRPC", 1, 3, 5, 1},   {"SpawnBlockRPC", 2, 2, 2, 3},
        {"SpawnBlockRPC", 7, 1, 2, 2},    // every type but 1 is metal
        {"SpawnBlockRPC", 1, 0, 2, 1},    // nothing added, texts still refreshed
        {"SpawnBlockRPC", 1, -4, 2, 1},   // a negative count adds nothing
        {"RemoveBlocksRPC", 1, 1, 1, 1},  // from the end of the pile
        {"RemoveBlocksRPC", 1, 9, 0, 1},  // more than the pile holds empties it
        {"RemoveBlocksRPC", 0, 5, 2, 0},  // type 0 is metal
        {"RemoveBlocksRPC", 2, 0, 2, 1},  // nothing removed, texts still refreshed
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.call) + " " + std::to_string(k.type) + " x" + std::to_string(k.count));
        Piles(2, 1);
        ew::Ref<ew::SceneObject> lastWood = bench->woodBlocks.back();
        bench->woodCountText->text = bench->metalCountText->text = "stale";
        bench->_WoodCountCurrentText->text = bench->_MetalCountCurrentText->text = "stale";
        CraftRoom::Call(*me, k.call, net::Target::ToAll, k.type, k.count);
        Run(0.1);
        EXPECT_EQ(bench->GetWoodCount(), k.wood);
        EXPECT_EQ(bench->GetMetalCount(), k.metal);
        EXPECT_EQ(bench->woodCountText->text, std::to_string(k.wood));
        EXPECT_EQ(bench->_MetalCountCurrentText->text, std::to_string(k.metal));
        if (k.wood < 2) {
            EXPECT_FALSE(lastWood) << "the last block goes first";
        }
    }
}

TEST_F(SoloBench, CraftingPaysTheCostAndPutsTheItemIntoTheBackpack) {
    struct Case {
        const char* recipe;  // null: nothing selected
        int wood, metal;     // blocks on the bench before
        bool fullBackpack;
        bool crafted;
        int woodAfter, metalAfter;
        ItemType kind;
    };
    const Case cases[] = {
        {"Map", 5, 0, false, true, 0, 0, ItemType::Interactive},
        {"FarmPlot", 6, 1, false, true, 2, 1, ItemType::Seedling},
        {"Trap", 2, 3, false, true, 0, 0, ItemType::Interactive},
        {"Bed", 9, 2, false, true, 1, 0, ItemType::Interactive},
        {"Woodpile", 6, 0, false, true, 0, 0, ItemType::Interactive},
        {"Bed", 8, 1, false, false, 8, 1, ItemType::None},  // one metal short
        {"Map", 4, 3, false, false, 4, 3, ItemType::None},  // one wood short
        {nullptr, 9, 9, false, false, 9, 9, ItemType::None},
        {"Map", 5, 0, true, false, 5, 0, ItemType::None},  // the backpack is full (last: it stays full)
    };
    for (const Case& k : cases) {
        const std::string name = k.recipe ? k.recipe : "(none)";
        SCOPED_TRACE(name);
        Piles(k.wood, k.metal);
        CraftSlotUI* slot = k.recipe ? Slot(bench, k.recipe) : nullptr;
        if (k.recipe) {
            ASSERT_NE(slot, nullptr);
        }
        if (slot) {
            slot->_CraftData._SpawnCount = 5;
            slot->_CraftData._IsSoldOut = false;
        }
        if (k.fullBackpack) FillBackpack();
        In([&] {
            if (slot)
                slot->Click();
            else
                bench->_CurrentCraftData.reset();
        });
        const int had = crafttest::AmountOf(inv, name);
        const int units = inv->_ItemCount;
        const int reports = crafttest::EventLines(*me, "Craft: " + name);
        In([&] { bench->Craft(); });
        Run(0.1);
        EXPECT_EQ(bench->GetWoodCount(), k.woodAfter);
        EXPECT_EQ(bench->GetMetalCount(), k.metalAfter);
        EXPECT_EQ(crafttest::AmountOf(inv, name), had + (k.crafted ? 1 : 0));
        EXPECT_EQ(inv->_ItemCount, units + (k.crafted ? 1 : 0));
        EXPECT_EQ(crafttest::EventLines(*me, "Craft: " + name), reports + (k.crafted ? 1 : 0));
        if (slot) {
            EXPECT_EQ(slot->_CraftData._SpawnCount, k.crafted ? 4 : 5);
        }
        if (!k.crafted) continue;
        const ItemData* item = crafttest::ItemOf(inv, name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->itemType, k.kind);
        EXPECT_EQ(item->icon, slot->_CraftData._Icon);
        EXPECT_EQ(item->maxStack, slot->_CraftData._MaxStack);
        EXPECT_FALSE(item->isDefault);
        EXPECT_FALSE(item->IsWet);
        EXPECT_EQ(item->ammo, 0);
    }
}

TEST_F(SoloBench, ARecipeWithoutWoodCostPaysMetalOnly) {
    CraftSlotUI* slot = Slot(bench, "Trap");
    ASSERT_NE(slot, nullptr);
    slot->_WoodCount = 0;
    slot->_MetalCount = 2;
    Piles(3, 2);
    In([&] {
        slot->Click();
        bench->Craft();
    });
    Run(0.1);
    EXPECT_EQ(bench->GetWoodCount(), 3);
    EXPECT_EQ(bench->GetMetalCount(), 0);
    EXPECT_EQ(crafttest::AmountOf(inv, "Trap"), 1);
}

TEST_F(SoloBench, TheLastUnitOfStockSellsTheRecipeOut) {
    CraftSlotUI* map = Slot(bench, "Map");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->_CraftData._SpawnCount, 1);  // the default world's stock
    Piles(12, 0);
    In([&] { map->Click(); });
    EXPECT_TRUE(bench->_CraftingButton->activeSelf());
    EXPECT_FALSE(map->_SoldOut->activeSelf());
    In([&] { bench->Craft(); });
    Run(0.1);
    EXPECT_TRUE(map->_CraftData._IsSoldOut);
    EXPECT_EQ(map->_CraftData._SpawnCount, 0);
    EXPECT_FALSE(bench->_CraftingButton->activeSelf());
    EXPECT_TRUE(map->_SoldOut->activeSelf());
    EXPECT_FALSE(map->_ResourcePanel->activeSelf());
    EXPECT_EQ(bench->GetWoodCount(), 7);

    // Selected again, it offers no crafting; a craft that still arrives takes nothing and gives nothing.
    In([&] { map->Click(); });
    EXPECT_FALSE(bench->_CraftingButton->activeSelf());
    In([&] { bench->Craft(); });
    Run(0.1);
    EXPECT_EQ(bench->GetWoodCount(), 7);
    EXPECT_EQ(crafttest::AmountOf(inv, "Map"), 1);
    EXPECT_EQ(map->_CraftData._SpawnCount, 0);
}

TEST_F(SoloBench, SelectingARecipeShowsItAndColoursWhatTheBenchCanPay) {
    CraftSlotUI* bed = Slot(bench, "Bed");
    CraftSlotUI* plot = Slot(bench, "FarmPlot");
    ASSERT_TRUE(bed && plot);
    Piles(8, 1);
    In([&] { bed->Click(); });
    EXPECT_TRUE(bench->_ItemPanel->activeSelf());
    EXPECT_EQ(bench->_CurrentCraftData.get(), bed);
    EXPECT_EQ(bench->_CurrentNameTxt->text, "Bed");
    EXPECT_EQ(bench->_CurrentDescriptionTxt->text, bed->_CraftData._Description.EnglishText);
    EXPECT_EQ(bench->_CurrentIconImg->sprite, bed->_CraftData._Icon);
    EXPECT_EQ(bench->_WoodCountSelectItemText->text, " 8");
    EXPECT_EQ(bench->_MetalCountSelectItemText->text, " 2");
    EXPECT_TRUE(bench->_WoodResourcePanel->activeSelf());
    EXPECT_TRUE(bench->_MetalResourcePanel->activeSelf());
    EXPECT_EQ(bench->_WoodCountSelectItemText->color, bench->_TrueResourceColor);
    EXPECT_EQ(bench->_MetalCountSelectItemText->color, bench->_FalseResourceColor);
    EXPECT_TRUE(bed->_IsSelected);
    EXPECT_EQ(bed->_Border->color, bed->_SelectedColor);

    // A block arriving recolours the cost at once.
    CraftRoom::Call(*me, "SpawnBlockRPC", net::Target::ToAll, 2, 1);
    Run(0.1);
    EXPECT_EQ(bench->_MetalCountSelectItemText->color, bench->_TrueResourceColor);

    // Another recipe takes the selection; a cost of 0 hides its panel.
    In([&] { plot->Click(); });
    EXPECT_FALSE(bed->_IsSelected);
    EXPECT_EQ(bed->_Border->color, bed->_DefaultColor);
    EXPECT_TRUE(plot->_IsSelected);
    EXPECT_TRUE(bench->_WoodResourcePanel->activeSelf());
    EXPECT_FALSE(bench->_MetalResourcePanel->activeSelf());
    // Every slot shows its own cost: panels for the costs above 0 only.
    EXPECT_TRUE(bed->_MetalPanel->activeSelf());
    EXPECT_FALSE(plot->_MetalPanel->activeSelf());
    EXPECT_EQ(bed->_WoodCountTxt->text, " 8");
}

TEST_F(SoloBench, OpeningAndClosingThePanel) {
    In([&] { Slot(bench, "Map")->Click(); });
    In([&] { bench->OpenCraftPanel(true); });
    EXPECT_TRUE(bench->_CraftPanel->activeSelf());
    EXPECT_FALSE(bench->_CraftOpenButton->activeSelf());
    EXPECT_FALSE(bench->_ItemPanel->activeSelf());
    for (auto& s : bench->_Slots) EXPECT_FALSE(s->_IsSelected);
    EXPECT_EQ(crafttest::EventLines(*me, "OpenWorkbench"), 1);
    In([&] { bench->OpenCraftPanel(false); });
    EXPECT_FALSE(bench->_CraftPanel->activeSelf());
    EXPECT_TRUE(bench->_CraftOpenButton->activeSelf());
}

TEST_F(SoloBench, OpenButtonHoversOverTheBenchOnlyWithinReachAndInView) {
    // A camera of our own at the player, looking along +z; the bench is moved around the player.
    ew::Camera* camera = In([&] {
        auto* o = me->world->CreateObject("TestCamera");
        return o->AddComponent<ew::Camera>();
    });
    PlayerMovement* movement = inv->GetComponent<PlayerMovement>();
    movement->_MainCamera = camera;
    struct Case {
        float distance;  // along +z (in front of the camera) or -z (behind it)
        bool inFront;
        bool shown;
    };
    const Case cases[] = {
        {4.9f, true, true},   {4.9f, false, false},  // behind the camera: hidden
        {5.0f, true, false},                         // out of reach: hidden regardless
        {5.0f, false, false}, {2.0f, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.distance) + (k.inFront ? " in front" : " behind"));
        const ew::Vector3 player = movement->transform().position();
        camera->transform().SetPositionAndRotation(player + ew::Vector3(0, 1.6f, 0),
                                                   ew::Quaternion::identity());
        bench->transform().SetPosition(player + ew::Vector3(0, 0, k.inFront ? k.distance : -k.distance));
        Run(0.1);
        EXPECT_NEAR(bench->_Distance, k.distance, 0.05f);
        EXPECT_EQ(bench->_CraftOpenButton->activeSelf(), k.shown);
    }
    // While the panel is open its close control stands in for the button.
    In([&] { bench->OpenCraftPanel(true); });
    Run(0.1);
    EXPECT_FALSE(bench->_CraftOpenButton->activeSelf());
}

// ---- the save ----------------------------------------------------------------------------------------

class SavedBench : public SoloBench {
  protected:
    WorldSaveManager* save = nullptr;
    void SetUp() override {
        SoloBench::SetUp();
        In([&] { content::BuildWorldSave(*me->world); });
        save = In([] { return WorldSaveManager::Instance(); });
        ASSERT_NE(save, nullptr);
    }
    ew::Prefs& prefs() { return me->world->Service<ew::PrefsService>().prefs(); }
    // Loads the world scene again, as continuing a world does.
    CraftManager* Reload(bool loadedSave) {
        save->_IsLoadedSave = loadedSave;
        In([&] { me->world->LoadScene("GameScene"); });
        Run(0.3);  // loaded and started
        CraftManager* fresh = Bench(*me);
        EXPECT_NE(fresh, nullptr);
        return fresh;
    }
};

TEST_F(SavedBench, PilesAndStockComeBackInAContinuedWorld) {
    Piles(7, 3);
    In([&] {
        Slot(bench, "Map")->Click();
        bench->Craft();  // the Map's only unit: sold out, 2 wood left
        Slot(bench, "Trap")->Click();
        bench->Craft();  // Trap: 10 → 9, 0 wood and 0 metal left
    });
    Run(0.1);
    Piles(4, 2);  // what the save should hold
    In([&] { bench->Save(); });
    EXPECT_FALSE(prefs().GetString(WorldSaveManager::SAVE_CRAFT_KEY).empty());

    CraftManager* fresh = Reload(true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetWoodCount(), 4);
    EXPECT_EQ(fresh->GetMetalCount(), 2);
    ASSERT_EQ(fresh->woodBlocks.size(), 4u);
    ExpectNear(fresh->woodBlocks[3]->transform().position(),
               fresh->woodSpawnPoint->position() + ew::Vector3(0, 0.2f, 0));
    EXPECT_EQ(fresh->woodCountText->text, "4");
    CraftSlotUI* map = Slot(fresh, "Map");
    CraftSlotUI* trap = Slot(fresh, "Trap");
    CraftSlotUI* woodpile = Slot(fresh, "Woodpile");
    EXPECT_TRUE(map->_CraftData._IsSoldOut);
    EXPECT_TRUE(map->_SoldOut->activeSelf());
    EXPECT_EQ(map->_CraftData._SpawnCount, 0);
    EXPECT_FALSE(trap->_CraftData._IsSoldOut);
    EXPECT_EQ(trap->_CraftData._SpawnCount, 9);
    EXPECT_EQ(woodpile->_CraftData._SpawnCount, 3);

    // A new game on the same device starts from the scene's own bench.
    CraftManager* newGame = Reload(false);
    EXPECT_EQ(newGame->GetWoodCount(), 0);
    EXPECT_EQ(Slot(newGame, "Map")->_CraftData._SpawnCount, 1);
    EXPECT_FALSE(Slot(newGame, "Map")->_CraftData._IsSoldOut);
}

TEST_F(SavedBench, SavingTheWholeWorldStoresTheBenchToo) {
    Piles(3, 1);
    In([&] {
        Slot(bench, "Woodpile")->_CraftData._SpawnCount = 1;
        save->SaveNow();
    });
    CraftManager* fresh = Reload(true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetWoodCount(), 3);
    EXPECT_EQ(fresh->GetMetalCount(), 1);
    EXPECT_EQ(Slot(fresh, "Woodpile")->_CraftData._SpawnCount, 1);
}

TEST_F(SavedBench, StoredEntriesAreReadWithCare) {
    struct Case {
        const char* name;
        std::string stored;
        int wood, metal;
        int mapStock;
        bool failureLogged;
    };
    const std::string plain =
        R"({"wood":2,"metal":1,"slots":[{"name":"Map","isSoldOut":false,"spawnCount":7},)"
        R"({"name":"Map","isSoldOut":false,"spawnCount":4},{"name":"","spawnCount":9}]})";
    const Case cases[] = {
        // Plain JSON is accepted as well as Base64; a later duplicate wins; a nameless entry is skipped.
        {"plain JSON", plain, 2, 1, 4, false},
        {"base64", ew::Base64Encode(plain), 2, 1, 4, false},
        {"unreadable", "{not json", 0, 0, 1, true},
        // A damaged count builds no more than a pile's worth of blocks.
        {"runaway count", R"({"wood":99999999,"metal":-3,"slots":[]})", CraftManager::MAX_PILE_BLOCKS, 0, 1,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prefs().SetString(WorldSaveManager::SAVE_CRAFT_KEY, k.stored);
        me->log->Clear();
        CraftManager* fresh = Reload(true);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->GetWoodCount(), k.wood);
        EXPECT_EQ(fresh->GetMetalCount(), k.metal);
        EXPECT_EQ(Slot(fresh, "Map")->_CraftData._SpawnCount, k.mapStock);
        bool logged = false;
        for (const auto& line : me->log->texts())
            if (line.rfind(WorldSaveManager::LOAD_CRAFT_FAILED, 0) == 0) logged = true;
        EXPECT_EQ(logged, k.failureLogged);
        bench = fresh;
    }
}

}  // namespace
