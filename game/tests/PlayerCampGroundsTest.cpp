// The camp grounds as a player meets them: the stair climbed by the step-up assist, the watchtower
// climbed by its ladder, left onto the platform and climbed down again. Only the player template, the
// floor and the camp grounds are built, so this follows the default world's layout and nothing else.
#include <algorithm>

#include "PlayerTestKit.h"

using playertest::Player;
using playertest::PlayerNet;

namespace {

class PlayerCampGroundsTest : public ::testing::Test {
  protected:
    PlayerNet pn;
    gametest::GamePeer* peer = nullptr;
    Player me;

    void Start(ew::Vector3 at, float yaw) {
        peer = &pn.AddPeer("solo");
        PlayerNet::Floor(*peer);
        peer->In([&] {
            ew::World::BuildScope build(*peer->world);
            content::BuildCampGrounds(*peer->world);
        });
        pn.Offline(*peer);
        me = pn.Spawn(*peer, at);
        pn.Frames(10);
        me.camera->yaw = yaw;  // the camera looks the way the bot walks
        pn.Frames(5);
    }
    void Stick(float x, float y) {
        PlayerNet::InputOf(*peer).SetAxis("Horizontal", x);
        PlayerNet::InputOf(*peer).SetAxis("Vertical", y);
    }
    template <class Pred>
    bool Until(Pred pred, double limit) {
        return pn.net.RunUntil(pred, limit, playertest::kStep);
    }
};

TEST_F(PlayerCampGroundsTest, TheStairIsWalkedUpStepByStep) {
    Start({-12, 0.05f, -6}, 90);
    Stick(0, 1);
    // Over the top tread (x from -7 to -6), then stop there.
    ASSERT_TRUE(Until([&] { return me.position().x > -6.8f; }, 4.0));
    Stick(0, 0);
    pn.Seconds(1);
    EXPECT_NEAR(me.position().y, 0.9f, 0.05f);
    EXPECT_LT(me.position().x, -6.2f);
}

TEST_F(PlayerCampGroundsTest, TheWatchtowerIsClimbedLeftOntoThePlatformAndClimbedDown) {
    Start({6, 0.05f, -12}, 90);
    Stick(0, 1);
    ASSERT_TRUE(Until([&] { return me.movement->isOnLadder; }, 3.0)) << "reached the ladder";
    ASSERT_TRUE(Until([&] { return !me.movement->isOnLadder; }, 4.0)) << "climbed out at the top";
    EXPECT_GT(me.position().y, 4.5f);
    ASSERT_TRUE(Until([&] { return me.position().x > 11.0f; }, 2.0));
    Stick(0, 0);
    pn.Seconds(1);
    EXPECT_NEAR(me.position().y, 4.0f, 0.05f) << "standing on the platform";
    EXPECT_TRUE(peer->In([&] { return me.movement->IsGrounded(); }));

    // Back over the edge, onto the ladder and down.
    Stick(0, -1);
    ASSERT_TRUE(Until([&] { return me.movement->isOnLadder; }, 3.0)) << "caught by the ladder";
    ASSERT_TRUE(Until([&] { return !me.movement->isOnLadder; }, 4.0)) << "left at the bottom";
    Stick(0, 0);
    pn.Seconds(1);
    EXPECT_LT(me.position().y, 0.1f) << "on the ground";
    EXPECT_LT(me.position().x, 11.0f) << "at the foot of the tower";
}

}  // namespace
