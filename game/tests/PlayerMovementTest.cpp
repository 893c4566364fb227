// The local player's movement on the virtual clock: speed, jumping, the step-up assist, ladders, the
// downed lock, footsteps and the pause key.
#include <cmath>
#include <vector>

#include "PlayerTestKit.h"

using playertest::PlayerNet;
using playertest::SoloPlayer;

namespace {

// Steers one local player through a stick and keys, steps the world frame by frame and checks
// speed, height and the movement's own flags. Obstacles are boxes built by the tests that need
// them: solid ones on the ground layer serve as steps, a tagged trigger as a ladder. Input takes a
// moment to reach the movement, so checks wait a few frames after a change. Cases in a loop share
// one player, which is why they centre the stick or destroy their box before the next begins.
class PlayerMovementTest : public SoloPlayer {
  protected:
    // Both axes hold until the next call, so the player keeps walking until the stick is centred.
    void Stick(float x, float y) {
        input().SetAxis("Horizontal", x);
        input().SetAxis("Vertical", y);
    }
    void Teleport(ew::Vector3 p) {
        me.object->transform().SetPosition(p);
        me.body->velocity = ew::Vector3::zero();
    }
    // A static ladder volume tagged "Ladder": 0.8 wide, `height` tall, its near face at z = 0.7.
    ew::BoxCollider* Ladder(float height = 4) {
        auto* box = PlayerNet::Box(*peer, "Ladder", {0, height / 2, 1.0f}, {0.8f, height, 0.6f},
                                   ew::Layers::IgnoreRaycast);
        // A trigger lets the body enter the volume instead of being stopped at its face.
        box->isTrigger = true;
        box->gameObject()->tag = "Ladder";
        return box;
    }
};

TEST_F(PlayerMovementTest, AnyDeflectionMovesAtFullSpeedAndACentredStickStopsAtOnce) {
    struct Case {
        float deflection;
        bool sprint;
        float speed;
    };
    for (Case c : {Case{0.05f, false, 5}, Case{0.3f, false, 5}, Case{1.0f, false, 5}, Case{0.05f, true, 8},
                   Case{1.0f, true, 8}}) {
        SCOPED_TRACE(testing::Message() << "deflection " << c.deflection << " sprint " << c.sprint);
        input().SetKey(ew::Key::LeftShift, c.sprint);
        Stick(0, c.deflection);
        Frames(10);
        EXPECT_NEAR(me.horizontalSpeed(), c.speed, 0.25f);
        EXPECT_GT(me.body->velocity.z, 0) << "third person: the camera's forward is +z";
        EXPECT_EQ(me.movement->_IsSprinting, c.sprint);
        Stick(0, 0);
        Frames(3);
        EXPECT_LT(me.horizontalSpeed(), 0.05f);
    }
}

TEST_F(PlayerMovementTest, ADirectionWithinATenthAfterCombiningWithTheCameraStops) {
    // A camera looking straight down has no horizontal forward: pushing forward gives no direction,
    // pushing sideways still moves at full speed.
    me.camera->stopControl = true;
    // Control is stopped first so that the rig leaves this rotation alone; its own pitch ends at
    // 60 and could not give 90.
    me.camera->transform().SetRotation(ew::Quaternion::Euler(90, 0, 0));
    struct Case {
        float x, y, speed;
    };
    for (Case c : {Case{0, 1, 0}, Case{1, 0, 5}, Case{0.2f, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << "stick " << c.x << "," << c.y);
        Stick(c.x, c.y);
        Frames(8);
        EXPECT_NEAR(me.horizontalSpeed(), c.speed, 0.25f);
        Stick(0, 0);
        Frames(3);
    }
}

TEST_F(PlayerMovementTest, JumpIsHonouredOnlyWhenGroundedWhenTheInputIsRead) {
    ASSERT_TRUE(In([&] { return me.movement->IsGrounded(); }));
    input().TapKey(ew::Key::Space);
    float top = -1;
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        // The peak over five frames is kept because the jump need not show in the first one, and
        // gravity lowers the speed afterwards.
        top = std::max(top, me.body->velocity.y);
    }
    EXPECT_NEAR(top, 5.0f, 0.25f) << "the jump power";

    Frames(60);  // landed again
    Teleport({0, 3, 0});
    Frames(2);
    ASSERT_FALSE(In([&] { return me.movement->IsGrounded(); }));
    input().TapKey(ew::Key::Space);
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        EXPECT_LE(me.body->velocity.y, 0.0f) << "no jump from the air";
        EXPECT_FALSE(me.movement->_JumpRequest);
    }
}

TEST_F(PlayerMovementTest, StepUpWindowIsInclusiveFromAQuarterToOneMetre) {
    // The decision alone, with the feet held exactly on the floor and a step 0.5 m ahead of the cast.
    me.body->isKinematic = true;
    Teleport({0, 0, 0});
    me.object->transform().SetRotation(ew::Quaternion::identity());
    struct Case {
        float height;
        bool jumps;
    };
    for (Case c : {Case{0.24f, false}, Case{0.25f, true}, Case{0.6f, true}, Case{1.0f, true},
                   Case{1.01f, false}, Case{1.04f, false}, Case{0.1f, false}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.height);
        // The box is 1 deep around z = 1.3, so its face is at 0.8; half the height as its centre
        // puts the bottom on the floor and the top at the tested height.
        auto* step =
            PlayerNet::Box(*peer, "Step", {0, c.height / 2, 1.3f}, {2, c.height, 1}, PlayerLayers::Ground);
        bool jumps = In([&] {
            // No frame runs between creating the box and asking, so its place is pushed to physics
            // by hand; otherwise the cast could miss it.
            PlayerNet::PhysicsOf(*peer).SyncTransforms();
            return me.movement->StepUpAhead();
        });
        EXPECT_EQ(jumps, c.jumps);
        In([&] { peer->world->Destroy(step->gameObject()); });
        // Lets the destruction finish, so that the next case does not meet this step as well.
        Frames(1);
    }
}

TEST_F(PlayerMovementTest, WalkingIntoAStepClimbsItOnlyInsideTheWindow) {
    struct Case {
        float height;
        bool climbed;
    };
    for (Case c : {Case{0.5f, true}, Case{0.9f, true}, Case{1.01f, false}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.height);
        Teleport({0, 0.02f, 0});
        me.object->transform().SetRotation(ew::Quaternion::identity());
        Frames(20);
        // The front face is at z = 12 - 10 = 2 and the far end at 22, which leaves room to stop on
        // top. The checks against z = 2 below therefore tell a player on the step from one held in
        // front of it.
        auto* step =
            PlayerNet::Box(*peer, "Step", {0, c.height / 2, 12.0f}, {4, c.height, 20}, PlayerLayers::Ground);
        Stick(0, 1);
        Frames(100);
        Stick(0, 0);
        Frames(30);
        if (c.climbed) {
            EXPECT_NEAR(me.position().y, c.height, 0.1f);
            EXPECT_GT(me.position().z, 2.0f);
        } else {
            EXPECT_LT(me.position().y, 0.1f);
            EXPECT_LT(me.position().z, 2.0f);
        }
        In([&] { peer->world->Destroy(step->gameObject()); });
        Frames(1);
    }
}

TEST_F(PlayerMovementTest, LadderClimbsAndExitsAtTheTopOnlyInItsLastSevenCentimetres) {
    auto* ladder = Ladder(4);
    Stick(0, 1);
    ASSERT_TRUE(pn.net.RunUntil([&] { return me.movement->isOnLadder; }, 2.0, playertest::kStep));
    EXPECT_TRUE(me.movement->isClimbing);
    EXPECT_FALSE(me.body->useGravity);
    EXPECT_EQ(me.movement->ladderTrigger.get(), ladder);

    // The exit is decided at the start of a physics step, from the height the step starts at.
    float band = ladder->bounds().max().y - 0.07f;
    // Two heights are kept to pin down the exit. On this 4 m ladder the band starts at 3.93; when
    // the loop ends, `last` is the height at the start of the frame that left the ladder and
    // `before` the height one frame earlier. Having `before` below 3.93 and `last` at or above it
    // means the exit came at the first chance.
    float before = 0, last = 0;
    for (int i = 0; i < 200 && me.movement->isOnLadder; ++i) {
        before = last;
        last = me.position().y;
        Frames(1);
        if (me.movement->isOnLadder) {
            EXPECT_NEAR(me.body->velocity.y, 3.0f, 0.01f) << "climb speed";
        }
    }
    ASSERT_FALSE(me.movement->isOnLadder);
    EXPECT_GE(last, band) << "left once the top band was reached";
    EXPECT_LT(before, band) << "and not before";
    EXPECT_GT(me.position().y, band + 0.2f) << "lifted 0.25 m over the top";
    EXPECT_TRUE(me.body->useGravity);
}

TEST_F(PlayerMovementTest, PushingDownExitsAtTheBottomOnlyWhenGrounded) {
    Ladder(4);
    Stick(0, 1);
    ASSERT_TRUE(pn.net.RunUntil([&] { return me.movement->isOnLadder; }, 2.0, playertest::kStep));
    ASSERT_TRUE(pn.net.RunUntil([&] { return me.position().y > 2.0f; }, 3.0, playertest::kStep));
    Stick(0, -1);
    Frames(3);  // the stick reaches the movement in the frame after it is sampled
    // Above 0.6 m the player is clear of the ground, so leaving the ladder there would be wrong.
    // Lower down the exit may come at any frame, and the wait after the loop takes over. A climb
    // that stalls fails the velocity assert instead of looping on.
    while (me.position().y > 0.6f) {
        Frames(1);
        ASSERT_TRUE(me.movement->isOnLadder)
            << "pushing down in the air stays on the ladder, y " << me.position().y;
        ASSERT_LT(me.body->velocity.y, 0.0f);
    }
    ASSERT_TRUE(pn.net.RunUntil([&] { return !me.movement->isOnLadder; }, 2.0, playertest::kStep));
    EXPECT_LT(me.position().y, 0.2f);
    EXPECT_TRUE(me.body->useGravity);
}

TEST_F(PlayerMovementTest, ReenteringALadderWithinHalfASecondIsIgnored) {
    Ladder(4);
    ew::Vector3 inside{0, 1.0f, 1.0f}, away{0, 0.02f, -5};
    Teleport(inside);
    Frames(2);
    ASSERT_TRUE(me.movement->isOnLadder);

    input().TapKey(ew::Key::Space);  // leaves at the top side
    Frames(2);
    ASSERT_FALSE(me.movement->isOnLadder);
    // Taken up to two frames after the real exit, so waiting until 0.55 s past it is sure to
    // outlast the half second block.
    double left = peer->world->time.time;

    // The player has to be outside for a moment, so that going back in counts as a new entry and
    // not as staying in the volume.
    Teleport(away);
    Frames(2);
    Teleport(inside);  // entered again 0.1 s after leaving
    Frames(3);
    EXPECT_FALSE(me.movement->isOnLadder);
    EXPECT_TRUE(me.body->useGravity);

    Teleport(away);
    ASSERT_TRUE(
        pn.net.RunUntil([&] { return peer->world->time.time > left + 0.55; }, 1.0, playertest::kStep));
    Teleport(inside);
    Frames(2);
    EXPECT_TRUE(me.movement->isOnLadder) << "the block has ended";
}

TEST_F(PlayerMovementTest, DownedPlayerIgnoresInputKeepsFallingAndCannotSlide) {
    Stick(0, 1);
    Frames(10);
    ASSERT_GT(me.horizontalSpeed(), 4.0f);
    Teleport({me.position().x, 3, me.position().z});
    // Teleport has just cleared the velocity, so the forward run is put back after it. The stick
    // is also still held forward; once downed, neither may carry the player along.
    me.body->velocity = ew::Vector3(0, 0, 5);
    In([&] { me.status->TakeDamage(100); });
    ASSERT_TRUE(me.status->_Downed);
    EXPECT_TRUE(me.movement->_DisableInput);
    ew::Vector3 at = me.position();

    input().TapKey(ew::Key::Space);
    Frames(5);
    EXPECT_LT(me.position().y, at.y - 0.05f) << "keeps falling";
    // The vertical speed is passed through, so the shove does not disturb the fall.
    me.body->velocity = ew::Vector3(4, me.body->velocity.y, -4);  // a shove
    Frames(60);
    EXPECT_NEAR(me.position().x, at.x, 1e-3f);
    EXPECT_NEAR(me.position().z, at.z, 1e-3f);
    EXPECT_LT(me.position().y, 0.1f) << "landed";
    EXPECT_LT(me.horizontalSpeed(), 1e-3f);
}

TEST_F(PlayerMovementTest, FootstepsAreAtLeastHalfASecondApartEvenWhenSprinting) {
    ew::AudioSource* steps = me.movement->_StepSource;
    ASSERT_NE(steps, nullptr);
    input().PressKey(ew::Key::LeftShift);
    Stick(0, 1);
    unsigned plays = steps->playCount();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        Frames(1);
        if (steps->playCount() != plays) {
            plays = steps->playCount();
            times.push_back(peer->world->time.time);
        }
    }
    // Five plays give at least four gaps; with fewer than two the loop below would compare nothing
    // and pass.
    ASSERT_GE(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.5 - 1e-6);
}

TEST_F(PlayerMovementTest, KeyTTogglesThePause) {
    input().TapKey(ew::Key::T);
    Frames(3);
    EXPECT_EQ(peer->world->time.timeScale, 0.0f);
    // The key must still be read while the time scale is 0, or the pause could not be ended this
    // way.
    input().TapKey(ew::Key::T);
    Frames(3);
    EXPECT_EQ(peer->world->time.timeScale, 1.0f);
}

}  // namespace
