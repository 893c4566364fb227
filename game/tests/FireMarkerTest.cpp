// The fire's screen marker for the local player and the player's fire fields: distance, icon or bar by
// the radius, the out-of-fuel hint, the point behind the camera, localized texts, on every peer.
#include <engine/Camera.h>
#include <engine/Screen.h>
#include <engine/UIRect.h>

#include "ClockFireTestSupport.h"
#include "Managers/SettingManager.h"
#include "Player/PlayerMovement.h"

using clockfire::ClockFireRoom;
using clockfire::Fire;

namespace {

// A player object with a movement component and a camera 1.7 m up and 4 m behind it, looking ahead.
void RegisterMarkerPlayer(ew::World& world) {
    // The camera is a child of the player, so turning the player also swings the camera around it.
    // The behind-the-camera test relies on this.
    world.RegisterTemplate("MarkerPlayer", [](ew::World& w) {
        auto* o = w.CreateObject("MarkerPlayer");
        o->tag = "Player";
        o->AddComponent<net::NetworkedObject>();
        auto* cam = w.CreateObject("Camera", o);
        cam->transform().localPosition = ew::Vector3(0, 1.7f, -4);
        auto* camera = cam->AddComponent<ew::Camera>();
        // The tests project through this reference to work out where the marker should be, so it
        // has to be set on every spawned player.
        o->AddComponent<PlayerMovement>()->_MainCamera = camera;
        return o;
    });
}

// Registers the template in every peer's world before instantiating, since each peer builds its
// own copy of a networked object from it. The short run afterwards gives the fire time to find the
// player, which `SetUp` then asserts through `_initialized`.
ew::SceneObject* SpawnPlayer(ClockFireRoom& room, gametest::GamePeer& p, ew::Vector3 at) {
    for (auto& peer : room.net.peers()) RegisterMarkerPlayer(*peer->world);
    auto* player =
        p.In([&] { return p.network().Instantiate("MarkerPlayer", at, ew::Quaternion::identity()); });
    room.net.Run(0.2);
    return player;
}

class FireMarker : public ::testing::Test {
  protected:
    ClockFireRoom room;
    gametest::GamePeer* p = nullptr;
    ew::SceneObject* player = nullptr;
    Fireplace* fire = nullptr;

    void SetUp() override {
        p = &room.Solo("solo");
        fire = Fire(*p);
        // With burning off, the fuel stays at exactly 60, which the progress text and the bar fill
        // depend on.
        fire->burnRate = 0;
        fire->currentFuel = 60;
        player = SpawnPlayer(room, *p, {0, 0, -4});
        ASSERT_TRUE(player);
        // A failed assertion here stops the test body from running, so the tests can use `player`
        // and the fire's player link without checking them again.
        ASSERT_TRUE(fire->_initialized);
    }
    // The marker is refreshed by a frame, not by the move itself, so positions must be changed
    // through here before the fire's fields are read.
    void MoveTo(ew::Vector3 at, ew::Quaternion facing = ew::Quaternion::identity()) {
        player->transform().SetPositionAndRotation(at, facing);
        room.Frame();
    }
};

TEST_F(FireMarker, NearTheFireShowsTheBarWithProgressAndLevel) {
    MoveTo({0, 0, -4});
    EXPECT_FLOAT_EQ(fire->_Distance, 4);
    EXPECT_TRUE(fire->_RootUI->activeSelf());
    EXPECT_EQ(fire->_DistanceTxt->text, "4m");
    EXPECT_TRUE(fire->_RootBar->activeSelf());
    EXPECT_FALSE(fire->_RootIcon->activeSelf());
    EXPECT_FALSE(fire->_RootNotFuelIcon->activeSelf());
    EXPECT_EQ(fire->_ProgressTxt->text, "PROGRESS: 60/100");
    EXPECT_EQ(fire->_LevelTxt->text, "LEVEL: 0");
    // 60 of 100 units.
    EXPECT_FLOAT_EQ(fire->fuelBar->fillAmount(), 0.6f);

    // The marker sits where the point above the fire projects.
    auto* movement = player->GetComponent<PlayerMovement>();
    // The expected point is computed with the same camera instead of fixed pixels, so the check
    // does not depend on the screen size.
    ew::Vector3 sp =
        movement->_MainCamera->WorldToScreenPoint(fire->transform().position() + fire->iconOffset);
    ew::Vector2 pivot = fire->_RootUI->GetComponent<ew::RectTransform>()->GetWorldPivot();
    EXPECT_NEAR(pivot.x, sp.x, 0.5f);
    EXPECT_NEAR(pivot.y, sp.y, 0.5f);

    // The fire writes these fields on the player: 4 m is within the starting radius of 8.
    EXPECT_TRUE(movement->_InFireplace);
    EXPECT_FLOAT_EQ(movement->_FireRadius, 8);
}

TEST_F(FireMarker, FarFromTheFireShowsTheIconAndTheDistance) {
    MoveTo({0, 0, -20.7f});
    // The distance is cut to whole metres, not rounded: 20.7 reads 20, where rounding would give
    // 21.
    EXPECT_EQ(fire->_DistanceTxt->text, "20m");
    EXPECT_TRUE(fire->_RootIcon->activeSelf());
    EXPECT_FALSE(fire->_RootBar->activeSelf());
    EXPECT_FALSE(player->GetComponent<PlayerMovement>()->_InFireplace);
    // A level-up widens the zone the player is in.
    p->In([&] { fire->AddFuel(400); });  // level 3
    // 13 m lies outside the starting radius of 8 but inside the 13.5 of level 3, so the bar can
    // only appear here if the new radius is used.
    MoveTo({0, 0, -13});
    EXPECT_TRUE(fire->_RootBar->activeSelf());
    EXPECT_TRUE(player->GetComponent<PlayerMovement>()->_InFireplace);
    EXPECT_FLOAT_EQ(player->GetComponent<PlayerMovement>()->_FireRadius, 13.5f);
}

TEST_F(FireMarker, BehindTheCameraTheMarkerIsMirroredAndHidden) {
    // Half a turn moves the camera from 4 m behind the player on one side to the other: with the
    // player at z = -10 it stands at z = -6 and looks towards negative z, leaving the fire at its
    // back.
    MoveTo({0, 0, -10}, ew::Quaternion::Euler(0, 180, 0));  // the camera 6 m past the fire, looking away
    auto* camera = player->GetComponent<PlayerMovement>()->_MainCamera.get();
    ew::Vector3 sp = camera->WorldToScreenPoint(fire->transform().position() + fire->iconOffset);
    // A negative depth confirms that the point is behind the camera; without it the mirrored case
    // would not be exercised.
    ASSERT_LT(sp.z, 0);
    const auto& screen = ew::Screen::Of(*p->world);
    ew::Vector2 pivot = fire->_RootUI->GetComponent<ew::RectTransform>()->GetWorldPivot();
    // Projecting a point behind the camera flips it through the screen centre, so both axes are
    // mirrored back: on a screen 1000 wide, x = 300 becomes 700. The position is updated even
    // though the marker is hidden.
    EXPECT_NEAR(pivot.x, screen.width - sp.x, 0.5f);
    EXPECT_NEAR(pivot.y, screen.height - sp.y, 0.5f);
    EXPECT_FALSE(fire->_RootUI->activeSelf());
    MoveTo({0, 0, -4});
    EXPECT_TRUE(fire->_RootUI->activeSelf());
}

TEST_F(FireMarker, AnOutFireShowsItsIconAndTheHintInTheLanguage) {
    SettingManager* settings =
        p->In([&] { return p->world->CreateObject("Settings")->AddComponent<SettingManager>(); });
    settings->_Language = static_cast<int>(Languages::French);
    p->In([&] { fire->TakeFuel(1000); });
    MoveTo({0, 0, -4});
    // Being out of fuel outranks distance: at 4 m the bar would normally show, but the hint
    // replaces both bar and icon.
    EXPECT_TRUE(fire->_RootNotFuelIcon->activeSelf());
    EXPECT_FALSE(fire->_RootBar->activeSelf());
    EXPECT_FALSE(fire->_RootIcon->activeSelf());
    EXPECT_EQ(fire->_HelperTxt->text, "Coupe des arbres puis mets du bois dans le feu");
    EXPECT_EQ(fire->_Fireplace_AD_TXT->text, "ALLUMER UN FEU");

    // Relighting from 0 with 10 units stays on level 0, which gives 10/100 in the text.
    p->In([&] { fire->AddFuel(10); });
    MoveTo({0, 0, -4});
    EXPECT_EQ(fire->_ProgressTxt->text, "PROGRÈS: 10/100");
    EXPECT_EQ(fire->_LevelTxt->text, "NIVEAU: 0");
    settings->_Language = static_cast<int>(Languages::German);
    // One frame is enough after a language change; nothing has to notify the fire.
    room.Frame();
    EXPECT_EQ(fire->_ProgressTxt->text, "FORTSCHRITT: 10/100");
}

TEST(FireMarkerRoom, APeerThatIsNotTheMasterKeepsItsOwnPlayersFireFields) {
    ClockFireRoom room;
    auto& a = room.Host("a");
    auto& b = room.Join("b");
    for (auto& peer : room.net.peers()) RegisterMarkerPlayer(*peer->world);
    // Both players exist in b's world after the run, so the fire there has two candidates. They
    // stand at 5 m and 30 m, on either side of the radius of 8, so picking the wrong one would
    // also fail the zone and distance checks below.
    ew::SceneObject* mine = b.In([&] { return b.network().Instantiate("MarkerPlayer", {0, 0, -5}, {}); });
    a.In([&] { return a.network().Instantiate("MarkerPlayer", {0, 0, -30}, {}); });
    room.net.Run(0.5);
    // Reads b's own copy of the fire: the marker and the player's fields are worked out on each
    // peer, not only on the master.
    auto* fire = Fire(b);
    ASSERT_TRUE(fire->_initialized);
    EXPECT_EQ(fire->_PlayerMovement.get(), mine->GetComponent<PlayerMovement>()) << "its own player, not A's";
    EXPECT_TRUE(mine->GetComponent<PlayerMovement>()->_InFireplace);
    EXPECT_FLOAT_EQ(mine->GetComponent<PlayerMovement>()->_FireRadius, 8);
    EXPECT_EQ(fire->_DistanceTxt->text, "5m");
}

}  // namespace
