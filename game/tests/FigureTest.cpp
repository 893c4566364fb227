// The player's figure: posed from the animator (strides while moving, the swing on "Attack", lying down
// while downed), the held tool following the right fist, and the menu's camp belonging to the menu only.
#include <cmath>
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Camera.h>

#include "Managers/MenuSkinManager.h"
#include "Player/Inventory.h"
#include "Player/PlayerStatus.h"
#include "PlayerTestKit.h"
#include "content/FigureRig.h"

using playertest::SoloPlayer;

namespace {

// Pitch of a joint: the angle of its local down axis from straight down, negative when it points forward.
float Pitch(const ew::Transform& t) {
    // The local down axis of a limb runs along the limb. Hanging straight down, d is (0, -1, 0)
    // and the result is 0; pointing level and forward, d is (0, 0, 1) and atan2(-1, 0) gives -90;
    // higher still it falls towards -180, and past straight up the sign flips to positive.
    ew::Vector3 d = t.localRotation * ew::Vector3(0, -1, 0);
    return std::atan2(-d.z, -d.y) * 180.0f / 3.14159265f;
}

// The tests drive the animator or the input axis, step frames so the rig can pose, then read joint
// rotations back from the rig.
class FigureTest : public SoloPlayer {
  protected:
    content::FigureRig& rig() { return *me.object->GetComponent<content::FigureRig>(); }
    // Falls back to the first figure when none is active, so a caller can't tell from the result
    // that nothing is shown. The first test therefore counts the active figures itself.
    const content::FigureLimbs& shown() {
        for (const auto& f : rig().figures)
            if (f.root->gameObject()->activeInHierarchy()) return f;
        return rig().figures.front();
    }
    ew::Animator& anim() { return *me.object->GetComponent<ew::Animator>(); }
};

TEST_F(FigureTest, EverySkinHasAFigureAndExactlyTheChosenOneIsShown) {
    ASSERT_EQ(rig().figures.size(), 4u);
    int shownCount = 0;
    for (const auto& f : rig().figures) {
        ASSERT_TRUE(f.head && f.torso && f.armL && f.armR && f.legL && f.legR && f.hand);
        shownCount += f.root->gameObject()->activeInHierarchy() ? 1 : 0;
    }
    EXPECT_EQ(shownCount, 1);
}

TEST_F(FigureTest, LegsStrideWhileMovingAndRestWhenStill) {
    In([&] { anim().SetFloat("Move", 0); });
    Frames(5);
    EXPECT_NEAR(Pitch(*shown().legL), 0, 1);
    // Both start at the rest angle and widen with each frame's sample, so they end as the furthest
    // forward (negative) and furthest back (positive) the left leg got.
    float lo = 0, hi = 0;
    input().SetAxis("Vertical", 1);  // walking forward
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        float p = Pitch(*shown().legL);
        lo = std::min(lo, p), hi = std::max(hi, p);
        // The legs swing against each other.
        EXPECT_NEAR(Pitch(*shown().legR), -p, 1.5f);
    }
    // Both sides are needed: a leg held out in front would pass the first check alone.
    EXPECT_LT(lo, -15);
    EXPECT_GT(hi, 15);
    input().SetAxis("Vertical", 0);
    Frames(60);
    EXPECT_NEAR(Pitch(*shown().legL), 0, 1);
}

TEST_F(FigureTest, AnAttackSwingsTheRightArmOverTheShoulderAndBack) {
    float before = Pitch(*shown().armR);
    In([&] { anim().SetTrigger("Attack"); });
    // Raising the arm forward makes the pitch more negative, so the highest point is the minimum.
    // Level is -90, which puts the -120 below at 30 degrees above level.
    float highest = 0;
    for (int i = 0; i < 12; ++i) {  // a quarter of a second
        Frames(1);
        highest = std::min(highest, Pitch(*shown().armR));
    }
    EXPECT_LT(highest, -120) << "raised over the shoulder";
    Frames(40);
    EXPECT_NEAR(Pitch(*shown().armR), before, 8) << "back at rest";
}

TEST_F(FigureTest, DownedTheFigureLiesOnItsBackAndGetsUpAgain) {
    In([&] { anim().SetBool("Downed", true); });
    Frames(40);
    // The root's up axis runs from feet to head. Tipped onto its back it points to -z; lying face
    // down would give +z, so the sign of z tells the two apart.
    ew::Vector3 up = shown().root->localRotation * ew::Vector3(0, 1, 0);
    EXPECT_LT(up.y, 0.2f) << "lying";
    EXPECT_LT(up.z, -0.9f) << "on its back";
    In([&] { anim().SetBool("Downed", false); });
    Frames(40);
    EXPECT_GT((shown().root->localRotation * ew::Vector3(0, 1, 0)).y, 0.99f);
}

TEST_F(FigureTest, TheHandBoneFollowsTheRightFist) {
    auto* inv = me.object->GetComponent<Inventory>();
    ASSERT_TRUE(inv && inv->handBone);
    // A tool's handle (its +Y) points forward out of the fist, the way the figure faces.
    Frames(2);
    ew::Vector3 handle = inv->handBone->rotation() * ew::Vector3(0, 1, 0);
    ew::Vector3 facing = me.object->transform().rotation() * ew::Vector3(0, 0, 1);
    // Both vectors have unit length, so a dot product above 0.5 means less than 60 degrees apart.
    EXPECT_GT(ew::Vector3::Dot(handle, facing), 0.5f) << handle.x << " " << handle.y << " " << handle.z;
    // Only direct children of the bone are measured, because parts deeper inside a tool can have
    // rotations of their own.
    for (auto* child : inv->handBone->gameObject()->GetComponentsInChildren<ew::Transform>(true))
        if (child != inv->handBone.get() && child->parent() == inv->handBone.get()) {
            ew::Vector3 up = child->rotation() * ew::Vector3(0, 1, 0);
            EXPECT_GT(ew::Vector3::Dot(up, facing), 0.5f)
                << child->gameObject()->name << " " << up.x << " " << up.y << " " << up.z;
        }
    In([&] { anim().SetTrigger("Attack"); });
    // Checked on every frame of the swing, while the arm moves fast, so a bone trailing the fist
    // by even one frame would show.
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        EXPECT_LT(ew::Vector3::Distance(inv->handBone->position(), shown().hand->position()), 1e-3f);
    }
}

// Each skin has armor of its own cut on its chest, worn while the armor is on and leaning with the torso.
TEST_F(FigureTest, EachSkinWearsArmorOfItsOwnCutWhileTheArmorIsOn) {
    auto* status = me.object->GetComponent<PlayerStatus>();
    // Counts activeSelf, not activeInHierarchy, so armor on the hidden figures counts too. That is
    // why wearing it gives 4 although one figure is shown.
    auto worn = [&] {
        int n = 0;
        for (const auto& f : rig().figures) n += f.armor->gameObject()->activeSelf() ? 1 : 0;
        return n;
    };
    Frames(2);
    EXPECT_EQ(worn(), 0);
    In([&] { status->SetArmorActive(true); });
    Frames(2);
    EXPECT_EQ(worn(), 4);
    EXPECT_TRUE(shown().armor->gameObject()->activeInHierarchy());
    std::vector<std::string> cuts;
    for (const auto& f : rig().figures) {
        EXPECT_EQ(f.armor->parent(), f.torso.get());
        // The names of the armor's mesh parts, joined in order, stand for its cut; two skins built
        // from the same named parts would compare equal.
        std::string cut;
        for (auto* r : f.armor->gameObject()->GetComponentsInChildren<ew::MeshRenderer>(true))
            cut += r->gameObject()->name + ",";
        cuts.push_back(cut);
    }
    for (size_t i = 0; i < cuts.size(); ++i)
        for (size_t j = i + 1; j < cuts.size(); ++j)
            EXPECT_NE(cuts[i], cuts[j]) << "skins " << i << " and " << j;
    In([&] { status->SetArmorActive(false); });
    Frames(2);
    EXPECT_EQ(worn(), 0);
}

TEST(MenuCamp, TheCampBehindTheMenuGoesWithTheMenuScene) {
    ew::World world;
    // Camera::main is handed the world but MenuSkinManager::Instance() is not, so the scope stays
    // open to the end of the test.
    ew::World::Scope scope(world);
    ew::Logger::SetConsole(false);
    {
        ew::World::BuildScope build(world);
        content::BuildSkinMenu(world);
    }
    world.Advance(1.0 / 30);
    ASSERT_NE(ew::Camera::main(world), nullptr) << "the menu's camera frames its camp";
    // The scene builds nothing, so a camera found after the load could only be left over from the
    // menu.
    world.RegisterScene("Other", [](ew::World&) {});
    world.LoadScene("Other");
    for (int i = 0; i < 3; ++i) world.Advance(1.0 / 30);
    ASSERT_NE(MenuSkinManager::Instance(), nullptr) << "the skin choice outlives the menu";
    EXPECT_EQ(ew::Camera::main(world), nullptr) << "but not its camp and camera";
    for (auto& o : world.objects())
        if (!o->destroying()) {
            EXPECT_NE(o->name, "MenuCamp");
        }
}

}  // namespace

#include "InventoryTestKit.h"
#include "Player/Axe.h"

namespace {
using HeldTool = invtest::SoloInventory;
// The axe held at the start sits in the figure's fist, its handle pointing forward from it.
TEST_F(HeldTool, TheAxeSitsInTheFigureFistPointingForward) {
    ASSERT_TRUE(me.inv->_Axe);
    Frames(5);
    const ew::Transform& axe = me.inv->_Axe->transform();
    ew::Vector3 handle = axe.rotation() * ew::Vector3(0, 1, 0);
    ew::Vector3 facing = me.inv->transform().rotation() * ew::Vector3(0, 0, 1);
    EXPECT_GT(ew::Vector3::Dot(handle, facing), 0.5f) << handle.x << " " << handle.y << " " << handle.z;
    // The axe is tied to the hand bone here, and the bone to the fist by the hand bone test above;
    // together they put the axe in the fist.
    EXPECT_LT(ew::Vector3::Distance(axe.position(), me.inv->handBone->position()), 1e-3f);
}
}  // namespace
