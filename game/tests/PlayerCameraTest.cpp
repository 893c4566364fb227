// The camera rig of the local player: pitch limits, the first/third person switch and the yaw that
// turns the body in first person.
#include "PlayerTestKit.h"

using playertest::SoloPlayer;

namespace {

// Drives one local player's camera with held mouse axes and button taps, runs some frames, then
// reads back the yaw, the pitch and the transform the camera hangs from. The camera rig and the
// movement each keep their own first person flag, so the switch tests check both after a tap. An
// axis keeps its value until it is set again: a test that wants a single frame of turning must
// zero it before running further frames.
class PlayerCameraTest : public SoloPlayer {};

TEST_F(PlayerCameraTest, PitchNeverLeavesTheClamp) {
    struct Case {
        float mouseY;  // per frame; × sensitivity 5
        float settles;
    };
    // The sign is inverted: a negative mouse y raises the pitch. At -40 the step is 200 degrees
    // and overshoots the range in one frame; at -0.2 it is one degree, so crossing from -60 to 60
    // takes 120 of the 150 frames. Later cases start where the one before settled.
    for (Case c : {Case{-40, 60}, Case{40, -60}, Case{-0.2f, 60}, Case{0.2f, -60}}) {
        SCOPED_TRACE(testing::Message() << "mouse y " << c.mouseY);
        input().SetAxis("Mouse Y", c.mouseY);
        for (int i = 0; i < 150; ++i) {
            Frames(1);
            ASSERT_GE(me.camera->pitch, -60.0f);
            ASSERT_LE(me.camera->pitch, 60.0f);
        }
        EXPECT_FLOAT_EQ(me.camera->pitch, c.settles);
        // The rig's own pitch follows in third person.
        float rigPitch = ew::Mathf::DeltaAngle(0, me.camera->transform().eulerAngles().x);
        // Euler angles can report -60 as 300, so the pitch is taken as the signed difference from
        // 0.
        EXPECT_NEAR(rigPitch, c.settles, 0.01f);
    }
}

TEST_F(PlayerCameraTest, LookInputTurnsTheYawByTheSensitivity) {
    float before = me.camera->yaw;
    input().SetAxis("Mouse X", 0.5f);
    Frames(1);
    input().SetAxis("Mouse X", 0);
    Frames(2);
    EXPECT_NEAR(me.camera->yaw - before, 0.5f * 5, 1e-4f);
}

TEST_F(PlayerCameraTest, SwitchFlipsCameraAndMovementTogetherAndRemountsTheCamera) {
    ASSERT_FALSE(me.camera->isFirstPerson);
    ew::Transform& cam = me.movement->_MainCamera->transform();
    EXPECT_EQ(cam.parent(), me.movement->_ThirdPersonView.get());

    input().TapButton("CameraSwitch");
    Frames(3);
    EXPECT_TRUE(me.camera->isFirstPerson);
    EXPECT_TRUE(me.movement->_IsFirstPerson);
    EXPECT_EQ(cam.parent(), me.movement->_FirstPersonView.get());
    // The camera takes the new parent's place instead of keeping its old one in the world.
    EXPECT_EQ(cam.localPosition, ew::Vector3::zero());
    // In first person the rig sits at the eyes.
    EXPECT_NEAR(
        ew::Vector3::Distance(me.camera->transform().position(), me.camera->firstPersonView->position()), 0,
        1e-3f);

    input().TapButton("CameraSwitch");
    Frames(3);
    EXPECT_FALSE(me.camera->isFirstPerson);
    EXPECT_FALSE(me.movement->_IsFirstPerson);
    EXPECT_EQ(cam.parent(), me.movement->_ThirdPersonView.get());
}

TEST_F(PlayerCameraTest, FirstPersonYawTurnsTheBodyAndMovesAlongIt) {
    input().TapButton("CameraSwitch");
    Frames(2);
    ASSERT_TRUE(me.movement->_IsFirstPerson);
    input().SetAxis("Mouse X", 90.0f / 5);  // a quarter turn to the right in one frame
    Frames(1);
    input().SetAxis("Mouse X", 0);
    Frames(3);
    EXPECT_NEAR(ew::Mathf::DeltaAngle(me.object->transform().eulerAngles().y, me.camera->yaw), 0, 0.01f);
    input().SetAxis("Vertical", 1);
    Frames(10);
    ew::Vector3 v = me.body->velocity;
    ew::Vector3 facing = me.object->transform().forward();
    EXPECT_NEAR(v.x, facing.x * 5, 0.3f);
    EXPECT_NEAR(v.z, facing.z * 5, 0.3f);
}

TEST_F(PlayerCameraTest, ThirdPersonOrbitsThePivotAtItsDistance) {
    Frames(40);  // the pivot has caught up with the body
    ew::Vector3 pivot = me.camera->thirdPersonPivot->position();
    EXPECT_NEAR(pivot.y, me.position().y + 2.5f, 0.05f);
    EXPECT_EQ(me.camera->thirdPersonPivot->parent(), nullptr) << "detached in third person";
    EXPECT_NEAR(ew::Vector3::Distance(me.camera->transform().position(), pivot), 4.0f, 1e-3f);
}

TEST_F(PlayerCameraTest, StopControlFreezesTheCamera) {
    me.camera->stopControl = true;
    float yaw = me.camera->yaw, pitch = me.camera->pitch;
    input().SetAxis("Mouse X", 3);
    input().SetAxis("Mouse Y", 3);
    // Left unfrozen, 3 × 5 would add 15 degrees of yaw a frame, 75 over these five.
    Frames(5);
    EXPECT_EQ(me.camera->yaw, yaw);
    EXPECT_EQ(me.camera->pitch, pitch);
}

TEST_F(PlayerCameraTest, ASwitchWhileDownedFlipsNeitherView) {
    In([&] { me.status->TakeDamage(100); });
    ASSERT_TRUE(me.status->_Downed);
    input().TapButton("CameraSwitch");
    Frames(3);
    EXPECT_FALSE(me.camera->isFirstPerson);
    EXPECT_FALSE(me.movement->_IsFirstPerson);
    In([&] { me.status->Cure(100); });
    // Had the tap made while downed been kept, this one would flip the view back to third person;
    // ending in first person shows it was dropped.
    input().TapButton("CameraSwitch");
    Frames(3);
    EXPECT_TRUE(me.camera->isFirstPerson);
    EXPECT_TRUE(me.movement->_IsFirstPerson);
}

}  // namespace
