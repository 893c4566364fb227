// The settings, the skin menu, the ads and the analytics inside the whole menu: a solo game and a room
// started from the content's "MainMenu", and the way back through the settings canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <engine/Prefs.h>
#include <engine/UI.h>
#include <platform/AdsSdk.h>
#include <platform/Analytics.h>
#include <platform/PlatformService.h>

#include "Managers/MenuSkinManager.h"
#include "Managers/SettingManager.h"
#include "Player/PlayerSetup.h"
#include "RoomTestSupport.h"
#include "SDK/AdManager.h"
#include "SDK/AnaliticEventsManager.h"

using namespace roomtest;

namespace {

// The lookup runs inside In, so the peer's own world answers Instance(). The pointer is
// dereferenced at once, so the peer's menu must already be built when this is called.
SettingManager& Settings(GamePeer& p) {
    return *p.In([] { return SettingManager::Instance(); });
}

// Both the entry kind and the exact name must match, so other kinds of analytics entry with the
// same name are left out. Tests compare the result with 1 to catch an event sent twice as well as
// one not sent.
int CountEvents(GamePeer& p, const std::string& name) {
    int n = 0;
    for (auto& e : p.world->Service<platform::PlatformService>().analyticsA().entries())
        if (e.kind == platform::AnalyticsEntry::Kind::Event && e.name == name) ++n;
    return n;
}

// Returns the setup whose networked object belongs to this peer, passing over those of other
// players and those without a networked object. Before the spawn it returns null, which lets
// RunUntil poll it as a condition.
PlayerSetup* LocalPlayerSetup(GamePeer& p) {
    return p.In([&]() -> PlayerSetup* {
        for (auto* setup : p.world->FindObjectsOfType<PlayerSetup>()) {
            auto* view = setup->gameObject()->GetComponent<net::NetworkedObject>();
            if (view && view->IsMine()) return setup;
        }
        return nullptr;
    });
}

// Depth-first search that tests the root before its children and returns the first match. A null
// root gives null, so a missing panel ends at the caller's ASSERT_NE.
ew::SceneObject* Named(ew::SceneObject* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->name == name) return root;
    for (auto* child : root->transform().children())
        if (auto* found = Named(child->gameObject(), name)) return found;
    return nullptr;
}

}  // namespace

TEST(SettingsMenuFlow, SoloGameGetsTheMenuSkinShowsTheSettingsAndTheLosePanelLeadsBack) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    // Written before the network first runs, because the menu reads the flags when it starts. A
    // magicianSelect of 1 is what makes the skin ID 3 below.
    a.world->Service<ew::PrefsService>().prefs().SetInt("magicianSelect", 1);
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    a.In([&] {
        ASSERT_NE(MenuSkinManager::Instance(), nullptr);
        EXPECT_EQ(MenuSkinManager::Instance()->_SelectSkinID, 3);
        EXPECT_FALSE(Settings(a)._Canvas->activeSelf()) << "the settings canvas is the game's";
    });

    a.In([&] { RM(a).SinglClick(); });
    ASSERT_TRUE(net.RunUntil([&] { return LocalPlayerSetup(a) != nullptr; }, 5));
    // The player object existing does not mean that the start-up is over. The extra half second
    // lets the skin, the canvases and the start events follow before they are checked.
    net.Run(0.5);
    EXPECT_EQ(LocalPlayerSetup(a)->_skinID, 3) << "the skin chosen in the menu";
    // The reference is kept through the game and the return to the menu, so that its address can
    // be compared with the manager found there.
    SettingManager& s = Settings(a);
    EXPECT_TRUE(s._Canvas->activeSelf());
    a.In([&] { EXPECT_FALSE(MenuSkinManager::Instance()->_Canvas->activeSelf()); });
    EXPECT_EQ(CountEvents(a, "GameMode"), 1);
    EXPECT_EQ(CountEvents(a, "start_game"), 1);
    EXPECT_TRUE(a.log->Contains("<color=green>Event:</color> GameMode: singleplayer"));

    // Downed for good: the lose panel's button takes the player back to the menu.
    a.In([&] { s.Lose(true); });
    net.Run(0.1);
    // The search begins at the lose panel, so a button of the same name elsewhere in the scene
    // cannot be picked by mistake.
    ew::SceneObject* button = Named(s.LosePanel.get(), "MainMenuButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(ew::EventSystem::Of(*a.world).ClickObject(button));
    // Being in the lobby menu is not enough: the room manager must also have finished leaving, or
    // the checks below would look at a half-done change.
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a) && !RM(a).Leaving(); }, 10));
    EXPECT_EQ(&Settings(a), &s) << "the settings live on";
    EXPECT_FALSE(s._Canvas->activeSelf());
    EXPECT_FALSE(s.LosePanel->activeSelf());
    a.In([&] {
        // The new menu's skin manager replaced the old one and chose the stored skin again.
        EXPECT_EQ(a.world->FindObjectsOfType<MenuSkinManager>(true).size(), 1u);
        EXPECT_EQ(MenuSkinManager::Instance()->_SelectSkinID, 3);
        EXPECT_EQ(a.world->FindObjectsOfType<AdManager>(true).size(), 1u);
        EXPECT_EQ(a.world->FindObjectsOfType<AnaliticEventsManager>(true).size(), 1u);
    });
}

TEST(SettingsMenuFlow, LanguageChosenInTheMenuFollowsIntoTheGameAndBack) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a); }, 5));
    a.In([&] { MenuSkinManager::Instance()->Language(); });  // Russian
    // The skin menu has no language of its own: its button moves the SettingManager on, here from
    // the default 0 to 1.
    SettingManager& s = Settings(a);
    EXPECT_EQ(s._Language, 1);
    EXPECT_EQ(s.languageSetups.front().textUI->text, "Настройки");

    a.In([&] { RM(a).SinglClick(); });
    ASSERT_TRUE(net.RunUntil([&] { return LocalPlayerSetup(a) != nullptr; }, 5));
    net.Run(0.5);
    a.In([&] { s.Languages(); });  // German, from the settings panel in the game
    EXPECT_EQ(s.languageSetups.front().textUI->text, "Einstellungen");

    a.In([&] { RM(a).LeaveToMainMenu(); });
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a) && !RM(a).Leaving(); }, 10));
    net.Run(0.2);
    a.In([&] {
        // The manager is fetched again because the return builds a new menu. No button was pressed
        // on this one, so its German flag and title must come from the language kept in the
        // SettingManager.
        MenuSkinManager* skins = MenuSkinManager::Instance();
        EXPECT_EQ(skins->_LanguageImgButton->sprite, "flag_de");
        EXPECT_EQ(skins->languageSetup.front().textUI->text, "Wähle dein Aussehen");
    });
}

TEST(SettingsMenuFlow, MasterWatchingAnAdHandsTheRoomOverAndGetsItsReward) {
    GameNet net(FastRooms());
    auto& a = AddMenuPeer(net, "a");
    auto& b = AddMenuPeer(net, "b");
    a.world->Service<platform::PlatformService>().ads().SetPlan(platform::AdPlan::Complete(3));
    ASSERT_TRUE(net.RunUntil([&] { return InLobbyMenu(a) && InLobbyMenu(b); }, 5));
    CreateFromMenu(net, a, "camp");
    JoinFromLobby(net, b, "camp");
    net.Run(1.0);
    // This has to hold first, since b becoming master later proves a handover only if a was master
    // before.
    ASSERT_TRUE(a.client().IsMasterClient());

    // The reward callback holds this counter by reference and runs later, during net.Run, so the
    // counter must outlive the In call that starts the ad.
    int rewards = 0;
    a.In([&] {
        AdManager::Instance()->ShowRewardedVideo(
            "AddFuel", [&] { ++rewards; }, nullptr);
    });
    // The limit of 2 is shorter than the ad's 3, so the room has to change hands while the ad is
    // still running and not after it.
    ASSERT_TRUE(net.RunUntil([&] { return b.client().IsMasterClient(); }, 2))
        << "the viewer hands the room over";
    EXPECT_TRUE(a.log->Contains("[RM] OnRewardOpened | isMaster=True actor=" +
                                std::to_string(a.client().LocalActor())));
    EXPECT_TRUE(b.In([] { return AdManager::Instance()->IsAdTokenOccupiedByOther(); }));
    net.Run(3.5);
    EXPECT_EQ(rewards, 1);
    EXPECT_FALSE(b.In([] { return AdManager::Instance()->IsAdTokenOccupiedByOther(); }));
    // The viewer's properties are read from b's copy of the player, which shows that they reached
    // the other peer. inAd must be present and false, while for rwdAt only its presence counts.
    const net::Player* viewer = b.client().FindPlayer(a.client().LocalActor());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->props.at("inAd"), net::Value(false));
    EXPECT_EQ(viewer->props.count("rwdAt"), 1u);
    EXPECT_EQ(CountEvents(a, "rv_completed"), 1);
}
