// A tree on its own (a solo game): damage per hit, the killing hit's shake and fall, the firewood drop a
// fallen tree leaves, instantiation data, growth through the levels, setups outside the level table and a
// cut that arrives before the first setup.
#include <cmath>
#include <vector>

#include <engine/physics/Collider.h>

#include "TreeTestSupport.h"

using treetest::Chop;
using treetest::Drops;
using treetest::FindTree;
using treetest::kCutdownLine;
using treetest::kFrame;
using treetest::kTreeId;
using treetest::OneTree;
using treetest::Shown;
using treetest::TreeRoom;

namespace {

// The level whose mesh is shown, -1 when none is, -2 when more than one is.
int ShownLevel(const Tree& t) {
    int shown = -1;
    // Only -1 accepts an index, so -2 sticks: with meshes 1 and 2 shown the value goes -1, 1, -2,
    // and a third shown mesh leaves it at -2.
    for (size_t i = 0; i < t._TreeData.size(); ++i)
        if (Shown(t._TreeData[i]._TreeMesh)) shown = shown == -1 ? static_cast<int>(i) : -2;
    return shown;
}

// ---- damage ----------------------------------------------------------------------------------------

TEST(TreeDamage, ATenthOfTheHitValueAndNeverLessThanOne) {
    // Covers both ways to reach the minimum: a tenth of 19 is already 1, while values below 10,
    // zero and negatives would give 0 or less and are raised to 1.
    for (int hit = -30; hit < 20; ++hit) EXPECT_EQ(Tree::DamageFor(hit), 1) << "hit " << hit;
    // The fraction is dropped, not rounded: 29 still gives 2 and 35 gives 3.
    EXPECT_EQ(Tree::DamageFor(20), 2);
    EXPECT_EQ(Tree::DamageFor(29), 2);
    EXPECT_EQ(Tree::DamageFor(35), 3);
    EXPECT_EQ(Tree::DamageFor(100), 10);
}

// One row of the hit table. The hits go to a fresh tree with 3 health, in order; the name becomes
// part of the test's name, so it must be unique and hold no spaces.
struct HitCase {
    const char* name;
    std::vector<int> hits;
    int healthLeft;
    bool cut;
};

class TreeHits : public ::testing::TestWithParam<HitCase> {};

TEST_P(TreeHits, TheMasterTakesHitsUntilTheTreeIsCutAndThenNoMore) {
    const HitCase& c = GetParam();
    TreeRoom room(OneTree());
    auto& a = room.Solo("a");
    Tree* tree = FindTree(a);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->_CurrentHealth, 3);
    // No network time is run between the hits and the checks: in a solo game the request to the
    // master takes effect within the call.
    for (int hit : c.hits) Chop(a, kTreeId, hit);
    EXPECT_EQ(tree->_CurrentHealth, c.healthLeft);
    EXPECT_EQ(tree->_IsCut, c.cut);
    // No frame has passed since the cut, so a tree that was cut must still be in its fall here.
    EXPECT_EQ(tree->IsFalling(), c.cut);
}

// Health starts at 3. {20, 10} takes 2, then 1, and cuts; {10, 10} takes 1 twice and leaves 1. A
// hit of -40 still costs 1, so a negative value cannot heal the tree.
INSTANTIATE_TEST_SUITE_P(
    Hits, TreeHits,
    ::testing::Values(HitCase{"Zero", {0}, 2, false}, HitCase{"Nineteen", {19}, 2, false},
                      HitCase{"Negative", {-40}, 2, false}, HitCase{"Twenty", {20}, 1, false},
                      HitCase{"TwentyNine", {29}, 1, false}, HitCase{"Thirty", {30}, 0, true},
                      HitCase{"ThirtyFive", {35}, 0, true}, HitCase{"ThreeSmall", {19, 19, 19}, 0, true},
                      HitCase{"TwoSmall", {10, 10}, 1, false}, HitCase{"TwentyThenTen", {20, 10}, 0, true},
                      // Once cut, further hits are ignored: the health stays at 0.
                      HitCase{"AfterTheCut", {35, 35, 20}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TreeChop, TheKillingHitShakesAsWellAsFalls) {
    TreeRoom room(OneTree());
    auto& a = room.Solo("a");
    Tree* tree = FindTree(a);
    // Damage 1 of 3 leaves the tree standing, so this hit shows the shake without a fall.
    Chop(a, kTreeId, 10);
    EXPECT_TRUE(tree->IsShaking());
    EXPECT_FALSE(tree->IsFalling());
    room.net.Run(0.5);
    EXPECT_FALSE(tree->IsShaking());
    EXPECT_LT(ew::Quaternion::Angle(tree->_TreeMesh->transform().rotation(), tree->_OriginalRotation), 0.01f)
        << "the shake ends where it began";

    // Two health are left and 35 takes 3, so this is the killing hit. Shake, fall and disabled
    // collider are all checked before another frame runs.
    Chop(a, kTreeId, 35);
    EXPECT_TRUE(tree->IsShaking()) << "the shake must be sent before the cut, or a cut tree refuses it";
    EXPECT_TRUE(tree->IsFalling());
    EXPECT_FALSE(tree->_CapsuleCollider->enabled());
}

// ---- the fall and its firewood -----------------------------------------------------------------------

struct FallCase {
    // Also serves as the index into _TreeData and, as a number, as the test's name, so each level
    // can appear in only one row.
    TreeLevel level;
    int logs;
};

class TreeFall : public ::testing::TestWithParam<FallCase> {};

TEST_P(TreeFall, TheFallenTreeLeavesOneDropWithLogsForItsLevelAndItsStump) {
    const FallCase& c = GetParam();
    TreeRoom room(OneTree(c.level));
    auto& a = room.Solo("a");
    Tree* tree = FindTree(a);
    ASSERT_EQ(tree->_Level, c.level);
    // Mesh and stump are held from before the chop, so the later checks look at these same objects
    // whatever the tree's fields point to by then.
    ew::Ref<ew::SceneObject> mesh = tree->_TreeMesh;
    ew::Ref<ew::SceneObject> stump = tree->_TreeData[static_cast<size_t>(c.level)]._TreeStumpMesh;
    ASSERT_TRUE(Shown(mesh));

    // A hit of 30 does 3 damage, which fells each of the four levels at once. The request goes
    // straight to the tree's view, so the disabled collider of a young tree does not stop it.
    Chop(a, kTreeId, 30);
    // The two runs bracket the end of the fall: still falling after 1.0 s, finished by 1.3 s. The
    // drop must be absent at the first point and present at the second.
    room.net.Run(1.0);
    EXPECT_TRUE(tree->IsFalling());
    EXPECT_TRUE(Drops(a).empty()) << "the drop waits for the end of the fall";
    EXPECT_TRUE(Shown(mesh));
    room.net.Run(0.3);
    EXPECT_FALSE(tree->IsFalling());

    auto drops = Drops(a);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0]->count, c.logs);
    EXPECT_EQ(a.log->Count(kCutdownLine), 1);

    // The mesh lies along the ground (the killing hit's shake tilts the start by at most 3 degrees); the
    // drop is 1.5 m along it from the mesh's pivot.
    ew::Transform& mt = mesh->transform();
    // An up vector with y near 0 means the trunk is horizontal. The tolerance is the sine of the
    // largest shake angle, about 0.052 for 3 degrees.
    EXPECT_NEAR(mt.up().y, 0, std::sin(Tree::SHAKE_MAGNITUDE * ew::Mathf::Deg2Rad));
    ew::Vector3 expected = mt.position() + mt.up() * Tree::DROP_HEIGHT;
    EXPECT_LT(ew::Vector3::Distance(drops[0]->transform().position(), expected), 1e-3f);
    // It looks along the mesh's forward direction.
    if (std::abs(mt.forward().y) < 0.99f) {
        // Not checked when the mesh's forward is almost vertical, which happens when the tree
        // falls along its own forward axis and that axis turns towards the ground or the sky.
        EXPECT_GT(ew::Vector3::Dot(drops[0]->transform().forward(), mt.forward().normalized()), 0.999f);
    }
    EXPECT_FALSE(Shown(mesh));
    EXPECT_TRUE(Shown(stump));

    // Runs well past the end of the fall to show that later frames add neither a second drop nor a
    // second log line.
    room.net.Run(2);
    EXPECT_EQ(Drops(a).size(), 1u);
    EXPECT_EQ(a.log->Count(kCutdownLine), 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, TreeFall,
                         ::testing::Values(FallCase{TreeLevel::TreeSprout, 1},
                                           FallCase{TreeLevel::TreeLittle, 1},
                                           FallCase{TreeLevel::TreeLogFirst, 2},
                                           FallCase{TreeLevel::TreeLogTwo, 3}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.level)); });

TEST(TreeFall, FallDirectionsAreHorizontalUnitVectors) {
    ew::World world;
    ew::World::Scope scope(world);
    auto* tree = world.CreateObject("Tree")->AddComponent<Tree>();
    // The axis is random, so many draws are checked. The y part must be exactly 0, while the
    // length may be off by float rounding.
    for (int i = 0; i < 200; ++i) {
        ew::Vector3 axis = tree->GenerateRandomAxis();
        EXPECT_EQ(axis.y, 0);
        EXPECT_NEAR(axis.magnitude(), 1, 1e-5f);
    }
}

// ---- instantiation data ------------------------------------------------------------------------------

struct DataCase {
    const char* name;
    // Passed to Instantiate as is. The tree takes two values in this order: the level as an int,
    // then the growth flag as a bool.
    net::Array data;
    TreeLevel level;
    bool growth;
};

class TreePlanted : public ::testing::TestWithParam<DataCase> {};

TEST_P(TreePlanted, InstantiationDataSetsLevelAndGrowthElseTheTemplateKeepsItsOwn) {
    const DataCase& c = GetParam();
    TreeRoom room(treetest::SceneTrees({}));
    auto& a = room.Solo("a");
    Tree* tree = a.In([&] {
        auto* o =
            a.network().Instantiate("Tree", {5, 0, 5}, ew::Quaternion::identity(), net::Scope::Room, c.data);
        // A failed instantiation gives null here, so the assertion below reports it instead of the
        // test crashing.
        return o ? o->GetComponent<Tree>() : nullptr;
    });
    ASSERT_NE(tree, nullptr);
    // Lets the tree start and apply its setup; the shown mesh and the setup flag depend on that.
    room.Frame();
    EXPECT_EQ(tree->_Level, c.level);
    EXPECT_EQ(tree->_EnableGrowth, c.growth);
    EXPECT_EQ(tree->IsGrowing(), c.growth);
    EXPECT_EQ(ShownLevel(*tree), static_cast<int>(c.level));
    EXPECT_TRUE(tree->_IsSetupComplete);
}

// The data counts as a whole or not at all. In WrongTypes the growth value false is valid by
// itself, yet the string level makes the tree keep both template values; OneValue holds a usable
// level 3 but lacks the flag, so the level stays TreeSprout.
INSTANTIATE_TEST_SUITE_P(
    Data, TreePlanted,
    ::testing::Values(
        DataCase{"None", {}, TreeLevel::TreeSprout, true},
        DataCase{"LevelTwoStill", {net::Value(2), net::Value(false)}, TreeLevel::TreeLogFirst, false},
        DataCase{"LevelOneGrowing", {net::Value(1), net::Value(true)}, TreeLevel::TreeLittle, true},
        DataCase{
            "WrongTypes", {net::Value(std::string("3")), net::Value(false)}, TreeLevel::TreeSprout, true},
        DataCase{"OneValue", {net::Value(3)}, TreeLevel::TreeSprout, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- growth ------------------------------------------------------------------------------------------

TEST(TreeGrowth, APlantedSproutGrowsALevelAMinuteToTheLastLevelThenStops) {
    TreeRoom room(treetest::SceneTrees({}));
    auto& a = room.Solo("a");
    Tree* tree = a.In([&] {
        auto* o = a.network().Instantiate("Tree", {5, 0, 5}, ew::Quaternion::identity(), net::Scope::Room,
                                          {net::Value(0), net::Value(true)});
        return o->GetComponent<Tree>();
    });
    ASSERT_FLOAT_EQ(tree->_TimeToNextStage, 60);
    const double dt = 0.1;
    // Levels change at about 60, 120 and 180 s, and the checks fall at 59, 61, 121 and 181 s. The
    // one-second margin absorbs the 0.1 s steps, so keep it when changing the run lengths.
    room.net.Run(59, dt);
    EXPECT_EQ(tree->_Level, TreeLevel::TreeSprout);
    room.net.Run(2, dt);
    EXPECT_EQ(tree->_Level, TreeLevel::TreeLittle);
    EXPECT_FALSE(tree->_CapsuleCollider->enabled()) << "a young tree cannot be chopped";
    room.net.Run(60, dt);
    ASSERT_EQ(tree->_Level, TreeLevel::TreeLogFirst);
    EXPECT_TRUE(tree->_CapsuleCollider->enabled());
    EXPECT_EQ(ShownLevel(*tree), 2);

    // A hit, then the next level: growth restores full health.
    Chop(a, tree->View()->viewId(), 10);
    EXPECT_EQ(tree->_CurrentHealth, 2);
    room.net.Run(60, dt);
    EXPECT_EQ(tree->_Level, TreeLevel::TreeLogTwo);
    EXPECT_EQ(tree->_CurrentHealth, 3);
    EXPECT_EQ(ShownLevel(*tree), 3);

    // One more period: growth ends at the last level.
    room.net.Run(61, dt);
    EXPECT_EQ(tree->_Level, TreeLevel::TreeLogTwo);
    EXPECT_FALSE(tree->_EnableGrowth);
    EXPECT_FALSE(tree->IsGrowing());
}

TEST(TreeGrowth, ACutTreeNeverGrowsAgain) {
    TreeRoom room(treetest::SceneTrees({}));
    auto& a = room.Solo("a");
    Tree* tree = a.In([&] {
        auto* o = a.network().Instantiate("Tree", {5, 0, 5}, ew::Quaternion::identity(), net::Scope::Room,
                                          {net::Value(1), net::Value(true)});
        return o->GetComponent<Tree>();
    });
    room.Frame();
    Chop(a, tree->View()->viewId(), 30);
    // 130 s spans two growth periods, so a growth timer that outlived the cut would show as a
    // changed level.
    room.net.Run(130, 0.1);
    EXPECT_EQ(tree->_Level, TreeLevel::TreeLittle);
    EXPECT_TRUE(tree->_IsCut);
    EXPECT_FALSE(tree->IsGrowing());
    ASSERT_EQ(Drops(a).size(), 1u);
    // The drop is still sized for TreeLittle, the level at which the tree was cut.
    EXPECT_EQ(Drops(a)[0]->count, 1);
}

// ---- setups ------------------------------------------------------------------------------------------

TEST(TreeSetup, ALevelOutsideTheTableShowsNothingAndKeepsTheLastHealthAndLogFlag) {
    TreeRoom room(OneTree(TreeLevel::TreeLogFirst));
    auto& a = room.Solo("a");
    Tree* tree = FindTree(a);
    ew::Ref<ew::SceneObject> mesh = tree->_TreeMesh;
    // One index past the end of the table and one before its start. The tree is not reset in
    // between, so the second setup must also leave the kept values alone.
    for (int level : {7, -1}) {
        a.In([&] { tree->ApplySetup(level, false); });
        EXPECT_EQ(ShownLevel(*tree), -1) << level;
        for (auto& d : tree->_TreeData) EXPECT_FALSE(Shown(d._TreeStumpMesh)) << level;
        // These values come from the TreeLogFirst setup the tree started with. Even _TreeMesh
        // still points to the old mesh, although that mesh is now hidden.
        EXPECT_TRUE(tree->_IsLog);
        EXPECT_EQ(tree->_MaxHealth, 3);
        EXPECT_EQ(tree->_CurrentHealth, 3);
        EXPECT_EQ(tree->_TreeMesh.get(), mesh.get());
        EXPECT_TRUE(tree->_CapsuleCollider->enabled());
    }
}

TEST(TreeSetup, ACutSetupWithoutAPendingCutHidesTheTreeAtOnce) {
    TreeRoom room(OneTree(TreeLevel::TreeLogTwo));
    auto& a = room.Solo("a");
    Tree* tree = FindTree(a);
    // No ApplyCut came first, so there is no fall to play: the tree goes straight to its end
    // state, with the stump shown and health 0, without a frame being run.
    a.In([&] { tree->ApplySetup(3, true); });
    EXPECT_EQ(ShownLevel(*tree), -1);
    EXPECT_TRUE(Shown(tree->_TreeData[3]._TreeStumpMesh));
    EXPECT_FALSE(tree->IsFalling());
    EXPECT_EQ(tree->_CurrentHealth, 0);
    EXPECT_FALSE(tree->_CapsuleCollider->enabled());
}

TEST(TreeSetup, ACutBeforeTheFirstSetupIsKeptAndPlayedByTheSetupThatCarriesIt) {
    // No room: the tree is set up locally when it starts.
    ew::World world;
    ew::World::Scope scope(world);
    content::RegisterTreeTemplates(world);
    Tree* tree = nullptr;
    {
        // Within this scope the tree has not been set up yet. The level and growth flag must be
        // assigned here for the setup at start to use them, and the cut must come here to arrive
        // before that setup.
        ew::World::BuildScope build(world);
        tree = world.Instantiate("Tree")->GetComponent<Tree>();
        tree->_Level = TreeLevel::TreeLogTwo;
        tree->_EnableGrowth = false;
        tree->ApplyCut(ew::Vector3::right());
    }
    // The cut is recorded at once, but its fall waits in _pendingCut until a setup has been
    // applied.
    EXPECT_TRUE(tree->_IsCut);
    EXPECT_TRUE(tree->_pendingCut);
    EXPECT_FALSE(tree->IsFalling());
    world.Advance(kFrame);  // starts: the setup carries the cut
    EXPECT_FALSE(tree->_pendingCut);
    EXPECT_TRUE(tree->IsFalling());
    // Longer than the fall, which ends within 1.3 s, so the tree is in its final state for the
    // checks below.
    world.RunFor(1.5);
    EXPECT_FALSE(tree->IsFalling());
    EXPECT_EQ(ShownLevel(*tree), -1);
    // It fell towards +x: the mesh's up points there.
    EXPECT_GT(tree->_TreeData[3]._TreeMesh->transform().up().x, 0.999f);
}

}  // namespace
