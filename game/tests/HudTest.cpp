// The local player's HUD beyond its status bars: the backpack display and the rewarded extra slot, the
// timed hints and where the world triggers them, the rewarded heal and the save offer, the fairy shop,
// trade rewards, and the map board's markers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <engine/Prefs.h>
#include <engine/Screen.h>
#include <engine/UI.h>
#include <platform/AdsSdk.h>
#include <platform/PlatformService.h>

#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/MapIcon.h"
#include "Enviroment/Minimap.h"
#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"
#include "Player/Backpack.h"
#include "Player/Inventory.h"
#include "PlayerTestKit.h"
#include "SDK/AdManager.h"
#include "content/Items.h"

using playertest::Player;
using playertest::PlayerNet;

namespace {

ItemDataPtr Item(const std::string& id) {
    return std::make_shared<ItemData>(content::Item(id));
}

// The room manager decides whether ad prompts may show; here a stand-in that only answers that (it is
// never awoken, so it connects nowhere and hears no room events: tests ask it to recompute its answer
// where the real one would on a change of the players' properties).
RoomManager* AdPrompts(gametest::GamePeer& p, bool allowed) {
    return p.In([&] {
        auto* o = p.world->CreateObject("RoomManagerStandIn");
        o->SetActive(false);
        auto* rm = o->AddComponent<RoomManager>();
        RoomManager::SetInstance(rm);
        rm->SetAdPromptAllowed(allowed);
        return rm;
    });
}

// The SDK objects (ad coordinator, analytics, world save), with every ad completing after a second.
void Ads(gametest::GamePeer& p) {
    p.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Complete(1));
    ew::World::Scope scope(*p.world);
    ew::World::BuildScope build(*p.world);
    content::BuildSdkObjects(*p.world);
}

// The local player's HUD on one peer. HudSolo: alone in a solo game (where the room manager never allows
// ad prompts). HudPair: the second of two players in a room, where rewarded prompts may be offered.
class HudFixture : public ::testing::Test {
  protected:
    PlayerNet pn;
    gametest::GamePeer* peer = nullptr;  // the peer whose HUD is under test
    RoomManager* rm = nullptr;
    Player me;

    gametest::GamePeer& Prepare(const std::string& name) {
        auto& p = pn.AddPeer(name);
        content::RegisterHudTemplates(*p.world);
        PlayerNet::Floor(p);
        Ads(p);
        return p;
    }
    void Finish(gametest::GamePeer& p) {
        peer = &p;
        me = pn.Spawn(p, {0, 0.02f, 0});
        pn.Frames(10);
        ASSERT_NE(inv(), nullptr);
    }
    PlayerCanvas& hud() { return *me.setup->_CanvasInstance; }
    Inventory* inv() { return me.object->GetComponent<Inventory>(); }
    template <class F>
    decltype(auto) In(F&& f) {
        return peer->In(std::forward<F>(f));
    }
    void Add(const std::string& id, int amount) {
        In([&] { inv()->AddItem(Item(id), amount); });
    }
    // Waits until the ad coordinator has a rewarded ad ready.
    void AdReady() {
        ASSERT_TRUE(
            pn.net.RunUntil([&] { return In([] { return AdManager::Instance()->_RewardedADReady; }); }, 10,
                            playertest::kStep));
    }
    static bool Shown(const ew::Ref<ew::SceneObject>& o) { return o && o->activeSelf(); }
    bool SlotOffered() { return hud()._BackpackSlot_AD->gameObject()->activeSelf(); }
    std::string BackpackText() { return hud()._BackpackItemCountTxt->text; }
};

class HudSolo : public HudFixture {
  protected:
    void SetUp() override {
        auto& p = Prepare("solo");
        rm = AdPrompts(p, false);
        pn.Offline(p);
        Finish(p);
    }
};

class HudPair : public HudFixture {
  protected:
    gametest::GamePeer* other = nullptr;
    void SetUp() override {
        other = &Prepare("a");
        auto& p = Prepare("b");
        AdPrompts(*other, true);
        rm = AdPrompts(p, true);
        pn.Room({other, &p});
        pn.Spawn(*other, {3, 0.02f, 0});
        Finish(p);
    }
};

// ---- layout --------------------------------------------------------------------------------------------

TEST_F(HudSolo, TheNewPanelsOverlapNeitherTheHudNorEachOtherOnCommonScreens) {
    // Panels that take turns in one place share it: the backpack bar and its full panel, the hints.
    const std::vector<std::vector<const char*>> added = {
        {"BackpackBar", "BackpackFull"},
        {"BackpackSlotAD"},
        {"SaveAD"},
        {"FireHelper", "DragDropHelper", "MeetHelper", "Fire100Helper", "RainHelper"},
        {"FairyPanel"}};
    const char* existing[] = {"Bars",         "SlotRow",       "FlowersPanel", "HealthKitAD",
                              "AttackButton", "CameraButtons", "RotateButtons"};
    auto rectOf = [&](const char* name) {
        for (ew::Transform* child : hud().transform().children())
            if (child->gameObject()->name == name)
                return child->gameObject()->GetComponent<ew::RectTransform>()->GetWorldRect();
        ADD_FAILURE() << "no HUD element " << name;
        return ew::Rect{};
    };
    auto overlap = [](const ew::Rect& r, const ew::Rect& q) {
        return r.xMin() < q.xMax() && q.xMin() < r.xMax() && r.yMin() < q.yMax() && q.yMin() < r.yMax();
    };
    const std::pair<int, int> screens[] = {{1920, 1080}, {1280, 720}, {2400, 1080}, {1024, 768}};
    for (auto [w, h] : screens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ew::Screen::Of(*peer->world).SetSize(w, h);
        for (size_t g = 0; g < added.size(); ++g) {
            for (const char* name : added[g]) {
                ew::Rect r = rectOf(name);
                EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= w && r.yMax() <= h) << name;
                for (const char* old : existing)
                    EXPECT_FALSE(overlap(r, rectOf(old))) << name << " / " << old;
                for (size_t o = g + 1; o < added.size(); ++o)
                    for (const char* later : added[o])
                        EXPECT_FALSE(overlap(r, rectOf(later))) << name << " / " << later;
            }
        }
    }
}

// ---- backpack ------------------------------------------------------------------------------------------

TEST_F(HudPair, BackpackDisplayFollowsTheUnitsCarried) {
    // The start axe is one unit.
    struct Case {
        int add;
        const char* text;
        float fill;
        bool full;
    };
    const Case cases[] = {
        {0, "1/10", 0.1f, false},
        {5, "6/10", 0.6f, false},
        {4, "10/10", 1.0f, true},
        {3, "10/10", 1.0f, true},  // beyond the maximum the display stays at the maximum
    };
    for (const Case& c : cases) {
        Add("Scrap", c.add);
        if (c.add == 0) In([&] { hud().BackpackCheck(); });
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BackpackText(), c.text);
        EXPECT_FLOAT_EQ(hud()._BackpackItemBar->fillAmount(), c.fill);
        EXPECT_EQ(hud()._IsFullBackpack, c.full);
        EXPECT_EQ(Shown(hud()._BackpackFullPanel), c.full);
        EXPECT_EQ(Shown(hud()._BackpackBarPanel), !c.full);
        EXPECT_EQ(SlotOffered(), c.full);
    }
}

TEST_F(HudPair, TheExtraSlotIsOfferedOnlyWhileAdPromptsAreAllowed) {
    rm->SetAdPromptAllowed(false);
    Add("Scrap", 9);
    EXPECT_TRUE(hud()._IsFullBackpack);
    EXPECT_FALSE(SlotOffered());
    rm->SetAdPromptAllowed(true);
    In([&] { hud().BackpackCheck(); });
    EXPECT_TRUE(SlotOffered());
}

TEST_F(HudPair, RewardedSlotsRaiseTheMaximumAtMostThreeTimes) {
    Add("Scrap", 9);
    ASSERT_EQ(BackpackText(), "10/10");
    AdReady();
    for (int slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(SlotOffered());
        In([&] { hud().BackpackAddSlotAD(); });
        pn.Seconds(1.5);  // the ad completes
        In([&] { rm->UpdateAdEligibility(); });
        ASSERT_TRUE(rm->AdPromptAllowed());
        // Each slot is a unit of room more than is carried: "10/11", then "11/12", then "12/13".
        EXPECT_EQ(BackpackText(), std::to_string(9 + slot) + "/" + std::to_string(10 + slot));
        EXPECT_FALSE(hud()._IsFullBackpack);
        EXPECT_FALSE(SlotOffered());
        EXPECT_EQ(hud()._BackpackSlotCount, 3 - slot);
        Add("Scrap", 1);
        AdReady();
    }
    // Full again at 13/13 and no slot left to offer; a late reward adds nothing either.
    EXPECT_EQ(BackpackText(), "13/13");
    EXPECT_TRUE(hud()._IsFullBackpack);
    EXPECT_FALSE(SlotOffered());
    In([&] { hud().BackpackAddSlot(); });
    EXPECT_EQ(hud()._BackpackItemMaxCount, 13);
}

TEST_F(HudPair, WithoutAReadyAdTheSlotButtonOnlyHides) {
    Add("Scrap", 9);
    ASSERT_TRUE(SlotOffered());
    In([] { AdManager::Instance()->_RewardedADReady = false; });
    In([&] { hud().BackpackAddSlotAD(); });
    pn.Seconds(2);
    EXPECT_FALSE(SlotOffered());
    EXPECT_EQ(hud()._BackpackItemMaxCount, 10);
    EXPECT_EQ(hud()._BackpackSlotCount, 3);
}

// ---- hints ---------------------------------------------------------------------------------------------

// The hint panel, its flag, its trigger, how long it shows and whether it may show again.
struct HintCase {
    const char* name;
    ew::Ref<ew::SceneObject> PlayerCanvas::*panel;
    bool PlayerCanvas::*flag;
    void (PlayerCanvas::*trigger)();
    double shows;
    bool again;
};
const HintCase kHints[] = {
    {"fire", &PlayerCanvas::_FireHelper, &PlayerCanvas::_activeFireHelper, &PlayerCanvas::FireHelperActive, 5,
     false},
    {"drag and drop", &PlayerCanvas::_DragDropHelper, &PlayerCanvas::_activeDragDropHelper,
     &PlayerCanvas::DragDropHelperActive, 5, false},
    {"meat", &PlayerCanvas::_MeetHelper, &PlayerCanvas::_activeMeetHelper, &PlayerCanvas::MeetHelperActive, 5,
     false},
    {"fire level", &PlayerCanvas::_Fire100Helper, &PlayerCanvas::_activeFire100Helper,
     &PlayerCanvas::Fire100HelperActive, 5, true},
    {"rain", &PlayerCanvas::_RainHelper, &PlayerCanvas::_activeRainHelper, &PlayerCanvas::RainHelperActive,
     10, true},
};

TEST_F(HudSolo, TheFireHintShowsFiveSecondsAfterTheHudStartsAndOnlyOnce) {
    // The HUD started about 0.2 s ago.
    pn.Seconds(4.5);
    EXPECT_FALSE(Shown(hud()._FireHelper));
    pn.Seconds(0.5);
    EXPECT_TRUE(Shown(hud()._FireHelper));
    pn.Seconds(5);
    EXPECT_FALSE(Shown(hud()._FireHelper));
    EXPECT_TRUE(hud()._activeFireHelper);
    In([&] { hud().FireHelperActive(); });
    EXPECT_FALSE(Shown(hud()._FireHelper));
}

TEST_F(HudSolo, EachHintShowsAloneForItsTimeAndOnlySomeReturn) {
    pn.Seconds(11);  // past the first fire hint (its own test above)
    for (const HintCase& h : kHints) {
        if (h.panel == &PlayerCanvas::_FireHelper) continue;
        SCOPED_TRACE(h.name);
        PlayerCanvas& c = hud();
        // Another hint showing gives way to this one.
        const HintCase& other = &h == &kHints[4] ? kHints[3] : kHints[4];
        In([&] { (c.*other.trigger)(); });
        In([&] { (c.*h.trigger)(); });
        EXPECT_TRUE(Shown(c.*h.panel));
        EXPECT_TRUE(c.*h.flag);
        for (const HintCase& o : kHints) {
            if (&o == &h) continue;
            EXPECT_FALSE(Shown(c.*o.panel)) << o.name;
        }
        // A trigger while it shows changes nothing: it still ends at its own time.
        pn.Seconds(h.shows - 1.5);
        In([&] { (c.*h.trigger)(); });
        EXPECT_TRUE(Shown(c.*h.panel));
        pn.Seconds(2);
        EXPECT_FALSE(Shown(c.*h.panel));
        EXPECT_EQ(c.*h.flag, !h.again);
        In([&] { (c.*h.trigger)(); });
        EXPECT_EQ(Shown(c.*h.panel), h.again);
        pn.Seconds(11);  // every hint over
    }
}

TEST(HudHints, NewStacksTriggerTheDragAndMeatHints) {
    struct Case {
        const char* id;
        bool dragDrop;
        bool meat;
    };
    const Case cases[] = {{"Axe", false, false},
                          {"MeatRaw", false, true},
                          {"SteakRaw", false, true},
                          {"Firewood", true, false},
                          {"Berry", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PlayerNet fresh;
        auto& p = fresh.AddPeer("p");
        PlayerNet::Floor(p);
        fresh.Offline(p);
        Player pl = fresh.Spawn(p, {0, 0.02f, 0});
        fresh.Frames(2);
        auto* hudOf = pl.setup->_CanvasInstance.get();
        auto* invOf = pl.object->GetComponent<Inventory>();
        ASSERT_NE(invOf, nullptr);
        // The start item is an axe; a second axe stack would be a new stack too.
        p.In([&] { invOf->AddItem(Item(c.id), 1); });
        EXPECT_EQ(hudOf->_activeDragDropHelper, c.dragDrop);
        EXPECT_EQ(hudOf->_activeMeetHelper, c.meat);
    }
}

TEST(HudHints, HintTextsFollowTheLanguageSettings) {
    PlayerNet pn;
    auto& p = pn.AddPeer("solo");
    PlayerNet::Floor(p);
    p.world->Service<ew::PrefsService>().prefs().SetInt(SettingManager::KEY_LANGUAGE,
                                                        static_cast<int>(Languages::German));
    SettingManager* settings = p.In([&] {
        ew::World::BuildScope build(*p.world);
        auto* manager = p.world->CreateObject("RoomManager");
        content::AddSettings(*p.world, manager);
        return manager->GetComponent<SettingManager>();
    });
    pn.Offline(p);
    Player me = pn.Spawn(p, {0, 0.02f, 0});
    pn.Frames(2);
    PlayerCanvas* hud = me.setup->_CanvasInstance;

    // Each hint panel's text is one of the HUD's localized texts.
    auto setupOf = [&](const ew::Ref<ew::SceneObject>& panel) -> const LanguageSetup* {
        auto* text = panel->GetComponentInChildren<ew::Text>(true);
        for (const auto& s : hud->languageSetups)
            if (s.textUI.get() == text) return &s;
        return nullptr;
    };
    for (auto* panel : {&hud->_FireHelper, &hud->_DragDropHelper, &hud->_MeetHelper, &hud->_Fire100Helper,
                        &hud->_RainHelper}) {
        const LanguageSetup* s = setupOf(*panel);
        ASSERT_NE(s, nullptr) << (*panel)->name;
        for (int lang = 0; lang < kLanguageCount; ++lang) EXPECT_FALSE(s->TextFor(lang).empty());
        EXPECT_EQ(s->textUI->text, s->GermanText) << (*panel)->name;
    }
    // The next language of the cycle reaches the hints too.
    p.In([&] { settings->Languages(); });
    const LanguageSetup* rain = setupOf(hud->_RainHelper);
    EXPECT_EQ(rain->textUI->text, rain->FrenchText);
}

TEST(HudHints, RainStartShowsTheRainHintOnTheLocalHud) {
    PlayerNet pn;
    auto& p = pn.AddPeer("solo");
    PlayerNet::Floor(p);
    pn.Offline(p);
    DayNightCycle* cycle = p.In([&] {
        auto* c = p.world->CreateObject("Cycle")->AddComponent<DayNightCycle>();
        c->rainChance = 1;
        return c;
    });
    Player me = pn.Spawn(p, {0, 0.02f, 0});
    PlayerCanvas* hud = me.setup->_CanvasInstance;
    ASSERT_EQ(cycle->_PlayerCanvas.get(), hud);
    p.In([&] { cycle->SetLocalPlayer(&me.object->transform()); });
    ASSERT_TRUE(pn.net.RunUntil([&] { return cycle->isRaining; }, 15, playertest::kStep));
    EXPECT_TRUE(hud->_RainHelper->activeSelf());
    EXPECT_TRUE(hud->_activeRainHelper);
}

TEST(HudHints, AFireLevelUpShowsTheFireHintOnTheLocalHud) {
    PlayerNet pn;
    auto& p = pn.AddPeer("solo");
    PlayerNet::Floor(p);
    pn.Offline(p);
    Player me = pn.Spawn(p, {0, 0.02f, 0});
    Fireplace* fire = p.In([&] { return p.world->CreateObject("Fire")->AddComponent<Fireplace>(); });
    pn.Frames(3);  // the campfire finds the local player
    PlayerCanvas* hud = me.setup->_CanvasInstance;
    p.In([&] { fire->AddFuel(fire->maxFuel + 1); });
    ASSERT_EQ(fire->_Level, 1);
    EXPECT_TRUE(hud->_Fire100Helper->activeSelf());
}

// ---- rewarded heal and save offer ----------------------------------------------------------------------

TEST_F(HudPair, TheRewardedHealRevivesTheDownedPlayerAfterTheAd) {
    AdReady();
    In([&] { me.status->TakeDamage(100); });
    ASSERT_TRUE(me.status->_Downed);
    ew::SceneObject* button = hud()._HealthKit_AD->gameObject();
    ASSERT_TRUE(button->activeSelf());
    In([&] { hud().HealthRewardedAD(); });
    EXPECT_TRUE(me.status->_Downed);  // nothing before the ad completes
    pn.Seconds(1.5);
    EXPECT_FALSE(me.status->_Downed);
    EXPECT_EQ(me.status->_Health, 100);
    EXPECT_FALSE(button->activeSelf());
}

TEST_F(HudSolo, TheSaveOfferSavesTheSoloWorldOnceAtATime) {
    const char* key = "PLAYER_INV_B64";
    ew::Prefs& prefs = peer->world->Service<ew::PrefsService>().prefs();
    EXPECT_TRUE(Shown(hud()._SaveHelper));  // offered in solo play
    AdReady();
    In([&] { hud().GetSave(); });
    pn.Seconds(1.5);
    EXPECT_TRUE(prefs.HasKey(key));
    EXPECT_FALSE(Shown(hud()._SaveHelper));
    EXPECT_TRUE(hud()._activeSaveHelper);
    // A second save while the first is marked writes nothing.
    prefs.DeleteKey(key);
    In([&] { hud().SaveProgress(); });
    EXPECT_FALSE(prefs.HasKey(key));
    // After the pause the offer is back, and a later save writes the later state.
    pn.Seconds(10);
    EXPECT_FALSE(hud()._activeSaveHelper);
    EXPECT_TRUE(Shown(hud()._SaveHelper));
    In([&] { hud().SaveProgress(); });
    EXPECT_TRUE(prefs.HasKey(key));
}

TEST(HudRoom, ARoomGameNeitherOffersNorWritesTheSoloSave) {
    PlayerNet pn;
    auto& a = pn.AddPeer("a");
    PlayerNet::Floor(a);
    Ads(a);
    AdPrompts(a, true);
    pn.Room({&a});
    Player me = pn.Spawn(a, {0, 0.02f, 0});
    pn.Frames(5);
    PlayerCanvas* hud = me.setup->_CanvasInstance;
    EXPECT_FALSE(hud->_SaveHelper->activeSelf());
    a.In([&] { hud->SaveProgress(); });
    EXPECT_FALSE(a.world->Service<ew::PrefsService>().prefs().HasKey("PLAYER_INV_B64"));
}

// ---- fairy shop ----------------------------------------------------------------------------------------

TEST_F(HudSolo, TheFairyShopOffersWhatTheFlowersPayFor) {
    struct Case {
        int flowers;
        bool flowerSeeds;  // price 3
        bool berrySeeds;   // price 5
    };
    const Case cases[] = {
        {0, false, false}, {2, false, false}, {3, true, false}, {4, true, false}, {5, true, true}};
    ASSERT_EQ(hud()._Seeds.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flowers);
        In([&] { hud().Flowers(c.flowers - hud()._FlowersCount); });
        In([&] { hud().OpenFairyPanel(true); });
        EXPECT_TRUE(Shown(hud()._FairyPanel));
        EXPECT_EQ(Shown(hud()._Seeds[0]._BuyButton), c.flowerSeeds);
        EXPECT_EQ(Shown(hud()._Seeds[1]._BuyButton), c.berrySeeds);
        In([&] { hud().OpenFairyPanel(false); });
        EXPECT_FALSE(Shown(hud()._FairyPanel));
    }
}

TEST_F(HudSolo, BuyingSpendsFlowersAndAddsAOneUnitSeedPack) {
    In([&] { hud().Flowers(6); });
    In([&] { hud().OpenFairyPanel(true); });
    In([&] { hud().Buy("BerrySeeds"); });
    EXPECT_EQ(hud()._FlowersCount, 1);
    EXPECT_EQ(hud()._FlowersCountTxt->text, " 1");
    EXPECT_FALSE(Shown(hud()._FairyPanel));
    InventorySlot* pack = inv()->FindSlot("BerrySeeds");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->amount, 1);
    EXPECT_EQ(pack->item->itemType, ItemType::Seed);
    EXPECT_EQ(pack->item->maxStack, 1);
    EXPECT_FALSE(pack->item->isDefault);
    EXPECT_EQ(pack->item->icon, hud()._Seeds[1]._Icon);
    EXPECT_EQ(BackpackText(), "2/10");

    // What the flowers cannot pay for, and unknown offers, buy nothing.
    for (const char* name : {"FlowerSeeds", "Carrot"}) {
        SCOPED_TRACE(name);
        In([&] { hud().Buy(name); });
        EXPECT_EQ(hud()._FlowersCount, 1);
        EXPECT_EQ(inv()->FindSlot(name), nullptr);
    }
}

// ---- trade rewards -------------------------------------------------------------------------------------

TEST_F(HudSolo, ChosenTradeRewardsApplyAndCloseThePanel) {
    // This test's own reward records only (the HUD template brings the world's).
    hud()._TradeSlots.clear();
    for (const char* id : {"Armor", "Large Backpack", "HeathKit", "Good Axe"})
        hud()._TradeSlots.push_back(content::Item(id));
    Backpack* backpack = inv()->_Backpack;
    ASSERT_NE(backpack, nullptr);
    struct Case {
        const char* id;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {"Armor", [&] { return me.status->_ActiveArmor; }},
        {"Large Backpack", [&] { return hud()._BackpackItemMaxCount == 15 && backpack->_UpdateLvl == 1; }},
        {"HeathKit", [&] { return inv()->FindSlot("HeathKit") && inv()->FindSlot("HeathKit")->amount == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        hud()._IsOpenTraderPanel = true;
        EXPECT_FALSE(c.applied());
        In([&] { hud().ClickGetItem(c.id); });
        pn.Frames(2);
        EXPECT_TRUE(c.applied());
        EXPECT_FALSE(hud()._IsOpenTraderPanel);
    }
    // A reward that is not on offer gives nothing.
    In([&] { hud().ClickGetItem("Revolver"); });
    EXPECT_EQ(inv()->FindSlot("Revolver"), nullptr);
}

// ---- map board -----------------------------------------------------------------------------------------

class HudMap : public ::testing::Test {
  protected:
    PlayerNet pn;
    gametest::GamePeer* a = nullptr;
    gametest::GamePeer* b = nullptr;
    Player alice, bob;
    Minimap* board = nullptr;  // on a

    void SetUp() override {
        a = &pn.AddPeer("a");
        b = &pn.AddPeer("b");
        for (auto* p : {a, b}) {
            content::RegisterHudTemplates(*p->world);
            PlayerNet::Floor(*p);
        }
        pn.Room({a, b});
        alice = pn.Spawn(*a, {50, 0.02f, 0});
        bob = pn.Spawn(*b, {0, 0.02f, -50});
        pn.Frames(10);
        // Every copy of a player carries its map icon (the player template has one).
        for (auto* p : {a, b})
            for (int id : {alice.view->viewId(), bob.view->viewId()})
                ASSERT_NE(PlayerNet::CopyOn(*p, id).object->GetComponent<MapIcon>(), nullptr);
        // A board turned on its post: the map still has north up.
        ew::SceneObject* made = a->In([&] {
            return a->network().Instantiate("Map", {3, 0, 3}, ew::Quaternion::Euler(0, 70, 0));
        });
        ASSERT_NE(made, nullptr);
        board = made->GetComponent<Minimap>();
        pn.Frames(3);
    }
    // The marker of a player's copy on a.
    ew::Image* MarkerOf(Player& pl) {
        ew::SceneObject* copy = PlayerNet::CopyOn(*a, pl.view->viewId()).object;
        for (auto& m : board->markers)
            if (m.icon && m.icon->gameObject() == copy) return m.image;
        return nullptr;
    }
};

TEST_F(HudMap, MarkersSitWhereTheTopDownCameraSeesTheirPlayers) {
    ew::Transform& cam = board->minimapCamera->transform();
    EXPECT_EQ(cam.parent(), nullptr);
    EXPECT_NEAR(cam.position().y, board->cameraHeight, 1e-4);
    EXPECT_NEAR(cam.position().x, 0, 1e-4);
    EXPECT_NEAR(cam.position().z, 0, 1e-4);

    ASSERT_EQ(board->markers.size(), 2u);
    ew::Image* mine = MarkerOf(alice);
    ew::Image* theirs = MarkerOf(bob);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(mine->sprite, "map_self");
    EXPECT_EQ(theirs->sprite, "map_other");
    EXPECT_EQ(mine->transform().parent(), &board->mapRectSide->transform());

    // The forest's 200 m fill the map: east is right, north is up.
    auto anchors = [](ew::Image* m) { return m->GetComponent<ew::RectTransform>()->anchorMin; };
    EXPECT_NEAR(anchors(mine).x, 0.75f, 0.01f);
    EXPECT_NEAR(anchors(mine).y, 0.5f, 0.01f);
    EXPECT_NEAR(anchors(theirs).x, 0.5f, 0.01f);
    EXPECT_NEAR(anchors(theirs).y, 0.25f, 0.01f);
    EXPECT_EQ(mine->GetComponent<ew::RectTransform>()->anchorMax, anchors(mine));

    // Markers follow their icons.
    a->In([&] { alice.object->transform().SetPosition({-20, 0.02f, 40}); });
    pn.Frames(2);
    EXPECT_NEAR(anchors(mine).x, 0.4f, 0.01f);
    EXPECT_NEAR(anchors(mine).y, 0.7f, 0.01f);
}

TEST_F(HudMap, AnIconRegistersOnceAndItsMarkerLeavesWithIt) {
    MapIcon* icon = alice.object->GetComponent<MapIcon>();
    a->In([&] {
        Minimap::Register(icon);
        Minimap::Register(icon);
    });
    EXPECT_EQ(a->In([] { return Minimap::icons().size(); }), 2u);
    // Each world keeps its own register.
    EXPECT_EQ(b->In([] { return Minimap::icons().size(); }), 2u);

    b->In([&] { b->network().Destroy(bob.object); });
    pn.Frames(5);
    EXPECT_EQ(a->In([] { return Minimap::icons().size(); }), 1u);
    EXPECT_EQ(board->markers.size(), 1u);
    EXPECT_EQ(MarkerOf(alice), alice.object->GetComponent<MapIcon>()->marker.get());
}

TEST_F(HudMap, APreviewBoardShowsItsGizmoInsteadOfTheMap) {
    for (bool preview : {true, false, true}) {
        a->In([&] { board->Ghost(preview); });
        EXPECT_EQ(board->gizmo->activeSelf(), preview);
        EXPECT_EQ(board->mapRoot->activeSelf(), !preview);
    }
}

}  // namespace
