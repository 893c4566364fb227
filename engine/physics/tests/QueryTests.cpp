// Ray casts, sphere casts and overlap tests: layers, the trigger setting, ordering, sync rules, bad input,
// and the collider geometry behind them.
#include <cmath>
#include <functional>

#include "PhysicsTestKit.h"

using namespace ew;
using namespace ew::test;

namespace {

constexpr int kEnemy = 8;
constexpr int kZone = 9;

// Along +Z from the origin: a trigger zone (z 1.5..2.5, layer Zone), an enemy box (z 4.5..5.5, layer
// Enemy), a default box (z 7.5..8.5) and an "Ignore Raycast" box (z 10.5..11.5).
class Queries : public PhysicsFixture {
  protected:
    // The two names serve the GetMask check; the casts pick layers by bit. Each box is 1 m deep,
    // so its near face lies half a metre before its centre: the zone at z 2 is first met at 1.5.
    void SetUp() override {
        physics.SetLayerName(kEnemy, "Enemy");
        physics.SetLayerName(kZone, "Zone");
        Box("zone", {0, 0, 2}, {2, 2, 1}, kZone, true);
        Box("enemy", {0, 0, 5}, {2, 2, 1}, kEnemy);
        Box("wall", {0, 0, 8}, {2, 2, 1}, Layers::Default);
        Box("hidden", {0, 0, 11}, {2, 2, 1}, Layers::IgnoreRaycast);
    }
};

struct CastCase {
    const char* name;
    int mask;
    QueryTriggerInteraction triggers;
    // Copied into the world's settings before the cast; it decides the result in the UseGlobal
    // rows and must have no effect in the Collide and Ignore rows.
    bool globalHitsTriggers;
    const char* expected;  // object name, or "" for no hit
    float distance;        // of a ray from the origin
};

// The bool picks the query: false casts a ray, true a sphere of radius 0.25, so both are held to
// the same table.
class Casts : public Queries, public ::testing::WithParamInterface<std::tuple<CastCase, bool>> {};

TEST_P(Casts, HonourLayersAndTriggerSetting) {
    auto [c, sphere] = GetParam();
    physics.settings.queriesHitTriggers = c.globalHitsTriggers;
    RaycastHit hit;
    bool any = sphere ? physics.SphereCast({0, 0, 0}, 0.25f, Vector3::forward(), hit, 100, c.mask, c.triggers)
                      : physics.Raycast({0, 0, 0}, Vector3::forward(), hit, 100, c.mask, c.triggers);
    ASSERT_EQ(any, std::string(c.expected) != "");
    // With no hit expected there is nothing in the hit record to compare.
    if (!any) return;
    EXPECT_EQ(hit.collider->gameObject()->name, c.expected);
    // The sphere's centre stops one radius short of the face.
    EXPECT_NEAR(hit.distance, c.distance - (sphere ? 0.25f : 0.0f), 1e-3f);
    // The contact point lies on the struck face for a ray and a sphere alike, so no radius is
    // taken off here. For the enemy the sphere travels 4.25 but still reports z 4.5.
    EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
    // The normal points back towards the caster, against the +Z direction of travel.
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
}

// Seven rows combined with both bool values give fourteen tests. Where two rows differ in one
// input, the expected name shows its effect: turning the global setting off moves the hit from the
// zone at 1.5 to the enemy at 4.5.
INSTANTIATE_TEST_SUITE_P(
    Table, Casts,
    ::testing::Combine(::testing::Values(CastCase{"DefaultsHitTheTrigger", Physics::DefaultRaycastLayers,
                                                  QueryTriggerInteraction::UseGlobal, true, "zone", 1.5f},
                                         CastCase{"GlobalSettingSkipsTriggers", Physics::DefaultRaycastLayers,
                                                  QueryTriggerInteraction::UseGlobal, false, "enemy", 4.5f},
                                         CastCase{"CollideOverridesSetting", Physics::DefaultRaycastLayers,
                                                  QueryTriggerInteraction::Collide, false, "zone", 1.5f},
                                         CastCase{"IgnoreOverridesSetting", Physics::DefaultRaycastLayers,
                                                  QueryTriggerInteraction::Ignore, true, "enemy", 4.5f},
                                         CastCase{"MaskSelectsLayer", 1 << Layers::Default,
                                                  QueryTriggerInteraction::UseGlobal, true, "wall", 7.5f},
                                         CastCase{"IgnoreRaycastNeedsExplicitMask",
                                                  1 << Layers::IgnoreRaycast,
                                                  QueryTriggerInteraction::UseGlobal, true, "hidden", 10.5f},
                                         CastCase{"EmptyMaskHitsNothing", 0,
                                                  QueryTriggerInteraction::UseGlobal, true, "", 0}),
                       ::testing::Bool()),
    [](const auto& info) {
        // The suffix keeps the ray and sphere versions of a row apart, as GoogleTest needs unique
        // names within a suite.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Sphere" : "_Ray");
    });

// Sphere sweeps (radius 0.5) that start touching or inside colliders: those are passed through, whatever
// the direction; what lies further along is hit. A 2 m box at the origin, a ball of radius 1 at
// (0, 0, 10), a 20 m trigger zone round (30, 0, 0) with a post at (30, 0, 5), and a floor whose top is
// at y = -1.
struct StartCase {
    const char* name;
    Vector3 origin, direction;
    const char* expected;  // "" for no hit
    // How far the sphere's centre travels before contact, not the distance to the surface; not
    // read when no hit is expected.
    float distance;
};

class SweepStarts : public PhysicsFixture, public ::testing::WithParamInterface<StartCase> {
  protected:
    // The box spans -1 to 1 on each axis, the ball's near side is at z 9, the zone covers x 20 to
    // 40 and z -10 to 10, and the post's near face is at z 4.5. The expected distances follow from
    // these less the sweep radius of 0.5.
    void SetUp() override {
        Box("box", {0, 0, 0}, {2, 2, 2});
        Sphere("ball", {0, 0, 10}, 1);
        Box("zone", {30, 0, 0}, {20, 20, 20}, 0, true);
        Box("post", {30, 0, 5}, {1, 2, 1});
        Box("floor", {0, -1.5f, 0}, {100, 1, 100});
    }
};

TEST_P(SweepStarts, PassThroughWhatTheyStartIn) {
    const StartCase& c = GetParam();
    RaycastHit hit;
    // Mask and trigger setting are left at their defaults, so the zone is passed through because
    // the sweep starts in it and not because a row asks to ignore triggers.
    bool any = physics.SphereCast(c.origin, 0.5f, c.direction, hit, 20);
    // On a mismatch the message names the collider that was hit; the hit record is read for it
    // only when there was one.
    ASSERT_EQ(any, std::string(c.expected) != "") << (any ? hit.collider->gameObject()->name : "");
    if (!any) return;
    EXPECT_EQ(hit.collider->gameObject()->name, c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-2f);
}

// From inside the box the centre stops at 9 - 0.5 = 8.5. From z 8.6 the ball's centre is 1.4 away,
// less than 1 + 0.5, so it is skipped and the box met after 8.6 - 1.5 = 7.1. From z -5 the post is
// met at 4.5 - 0.5 = 4, after 9. At y -0.5 the sphere just touches the floor, and it must travel
// the same 8.5 to the box as the clear sweep does.
INSTANTIATE_TEST_SUITE_P(
    Cases, SweepStarts,
    ::testing::Values(StartCase{"OverlappingFaceMovingAway", {0, 0, 1.3f}, {-1, 0, 0}, "", 0},
                      StartCase{"OverlappingFaceMovingIn", {0, 0, 1.3f}, {0, 0, -1}, "", 0},
                      StartCase{"CentreInsideBox", {0, 0, 0}, {0, 0, 1}, "ball", 8.5f},
                      StartCase{"OverlappingBallMovingAway", {0, 0, 8.6f}, {0, 0, -1}, "box", 7.1f},
                      StartCase{"InsideBallMovingSideways", {0, 0, 10}, {-1, 0, 0}, "", 0},
                      StartCase{"InsideTriggerZone", {30, 0, -5}, {0, 0, 1}, "post", 9.0f},
                      StartCase{"RestingOnTheFloor", {-10, -0.5f, 0}, {1, 0, 0}, "box", 8.5f},
                      StartCase{"ClearOfEverything", {-10, 0, 0}, {1, 0, 0}, "box", 8.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Queries, RayStopsAtMaxDistanceAndRaycastAllIsOrdered) {
    // The zone's near face is at 1.5, so 1.4 falls short and 1.6 reaches it.
    EXPECT_FALSE(physics.Raycast({0, 0, 0}, Vector3::forward(), 1.4f));
    EXPECT_TRUE(physics.Raycast({0, 0, 0}, Vector3::forward(), 1.6f));
    auto all = physics.RaycastAll({0, 0, 0}, Vector3::forward() * 3.0f);  // direction need not be unit
    std::vector<std::string> names;
    for (auto& h : all) names.push_back(h.collider->gameObject()->name);
    // Nearest first, whatever order the colliders were found in. The fourth box is absent because
    // the default mask leaves out its layer.
    EXPECT_EQ(names, (std::vector<std::string>{"zone", "enemy", "wall"}));
    // LayerMask's lookups are static and take no world, so the scope says whose layer names apply.
    World::Scope current(w);
    // An unknown name adds no bit and does not spoil the others: the result is 256 + 512 = 768.
    EXPECT_EQ(LayerMask::GetMask({"Enemy", "Zone", "NoSuchLayer"}), (1 << kEnemy) | (1 << kZone));
}

TEST_F(Queries, StaticCollidersMovedByScriptsAreSeenAfterSync) {
    // Stepping first means the wall's pose at z 8 has been through a step before the script moves
    // it.
    Steps(1);
    auto* wall = w.Find("wall")->GetComponent<BoxCollider>();
    // The rays below start at z 6, beyond the zone and the enemy box, and end at z 11. The box
    // whose face is at 10.5 is within reach but off the default mask, so a miss at x 0 can only
    // mean that the wall's new pose is in use.
    wall->transform().SetPosition({20, 0, 8});
    RaycastHit hit;
    // Until the next step or SyncTransforms the old pose answers.
    ASSERT_TRUE(physics.Raycast({0, 0, 6}, Vector3::forward(), hit, 5));
    EXPECT_EQ(hit.collider, wall);
    physics.SyncTransforms();
    EXPECT_FALSE(physics.Raycast({0, 0, 6}, Vector3::forward(), hit, 5));
    EXPECT_TRUE(physics.Raycast({20, 0, 6}, Vector3::forward(), hit, 5));
    // With this set, the query itself has to pick up the move; there is no step or SyncTransforms
    // call between the next two lines.
    physics.settings.autoSyncTransforms = true;
    wall->transform().SetPosition({0, 0, 8});
    EXPECT_TRUE(physics.Raycast({0, 0, 6}, Vector3::forward(), hit, 5));
}

TEST_F(Queries, NewCollidersAreQueryableAtOnce) {
    // No step follows, so the ray has to find a collider that has not yet been through the
    // simulation.
    auto* b = Box("fresh", {0, 5, 0}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({0, 10, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider, b);
    b->SetEnabled(false);
    // Disabling must take effect without a step too. A reach of 6 from y 10 ends at y 4, below the
    // disabled box, whose underside is at 4.5.
    EXPECT_FALSE(physics.Raycast({0, 10, 0}, Vector3::down(), hit, 6));
}

TEST_F(Queries, HitsChildCollidersOfBodies) {
    SceneObject* player = Object("player", {30, 0, 0}, kEnemy);
    // Kinematic, so gravity does not move the player during the step and the positions below stay
    // exact.
    player->AddComponent<Rigidbody>()->isKinematic = true;
    player->AddComponent<CapsuleCollider>();
    SceneObject* tool = w.CreateObject("tool", player);
    tool->layer = Layers::Default;
    // The tool's box is 0.5 m deep around z 2, so its face at 2.25 stands in front of the capsule
    // for a ray coming down from z 10.
    tool->transform().localPosition = {0, 0, 2};
    tool->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({30, 0, 10}, Vector3::back(), hit));
    EXPECT_EQ(hit.collider->gameObject()->name, "tool");
    // The tool has no rigidbody of its own; the hit reports the one on its parent, which the child
    // collider belongs to.
    EXPECT_EQ(hit.rigidbody(), player->GetComponent<Rigidbody>());
    // The tool's own layer counts, not the body's.
    ASSERT_TRUE(physics.Raycast({30, 0, 10}, Vector3::back(), hit, 100, 1 << kEnemy));
    EXPECT_EQ(hit.collider->gameObject()->name, "player");
    // With the tool masked out, the ray goes on to the capsule's side, one radius from its axis.
    EXPECT_NEAR(hit.point.z, 0.5f, 1e-3f);
}

class Overlaps : public PhysicsFixture {};

// Distance is measured to the surface: near 0.5, floor 0.9, tieA and tieB 1.5, trigger 2.5, far 3.
// The sphere at z 5 starts at 4.5, beyond the query radius of 4. Creating far first and near
// fourth shows that creation order does not decide except in a tie, where tieA, made first, comes
// first.
TEST_F(Overlaps, OrderedByDistanceThenInstanceId) {
    // Spheres of radius 0.5 around a query sphere of radius 4 at the origin.
    Sphere("far", {0, 0, 3.5f}, 0.5f);
    Sphere("tieA", {2, 0, 0}, 0.5f);
    Sphere("near", {1, 0, 0}, 0.5f);
    Sphere("tieB", {0, 0, -2}, 0.5f);
    Box("floor", {0, -1, 0}, {10, 0.2f, 10});  // distance 0.9
    Sphere("outside", {0, 0, 5}, 0.5f);
    Sphere("trigger", {0, 3, 0}, 0.5f, 0, true);
    auto names = [&](std::vector<Collider*> cs) {
        std::vector<std::string> out;
        for (auto* c : cs) out.push_back(c->gameObject()->name);
        return out;
    };
    auto expected = std::vector<std::string>{"near", "floor", "tieA", "tieB", "trigger", "far"};
    EXPECT_EQ(names(physics.OverlapSphere({0, 0, 0}, 4)), expected);
    // The same query again, to show that the order is repeatable.
    EXPECT_EQ(names(physics.OverlapSphere({0, 0, 0}, 4)), expected);
    // Ignoring triggers removes that one entry and leaves the order of the rest alone.
    expected.erase(std::find(expected.begin(), expected.end(), "trigger"));
    EXPECT_EQ(names(physics.OverlapSphere({0, 0, 0}, 4, Physics::AllLayers, QueryTriggerInteraction::Ignore)),
              expected);
    EXPECT_TRUE(physics.CheckSphere({0, 0, 5}, 0.1f));
    // This sphere reaches back to z 7, while the nearest collider ends at z 5.5.
    EXPECT_FALSE(physics.CheckSphere({0, 0, 8}, 1.0f));
    EXPECT_EQ(names(physics.OverlapBox({0, 0, 5}, {0.2f, 0.2f, 0.2f})), std::vector<std::string>{"outside"});
}

TEST_F(Overlaps, SeeTerrainAndMeshColliders) {
    auto* t = Object("terrain", {0, 0, 0})->AddComponent<TerrainCollider>();
    // Nine heights in a 3 by 3 grid with 5 m cells; the middle one, at x 5 and z 5, is 4.
    t->SetHeights(3, 3, 5.0f, {0, 0, 0, 0, 4, 0, 0, 0, 0});  // a 4 m bump in the middle of 10 × 10 m
    auto* m = Object("rock", {20, 0, 0})->AddComponent<MeshCollider>();
    // Four triangles closing a tetrahedron, with its right-angled corner at the object's origin.
    m->SetMesh({{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2});
    // The centre is 0.2 m above the peak, within the radius of 0.5. In the next query it is a full
    // metre above and must find nothing.
    EXPECT_EQ(physics.OverlapSphere({5, 4.2f, 5}, 0.5f).size(), 1u);
    EXPECT_TRUE(physics.OverlapSphere({5, 5.0f, 5}, 0.5f).empty());
    // The centre lies 0.3 m outside the face at z 0, so this touches the surface from outside
    // without the centre being in the solid.
    EXPECT_EQ(physics.OverlapSphere({20.5f, 0.5f, -0.3f}, 0.5f).size(), 1u);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({5, 10, 5}, Vector3::down(), hit));
    EXPECT_NEAR(hit.point.y, 4, 1e-3f);
    // Halfway along the grid edge from height 0 to the peak of 4, which gives 2. On an edge the
    // height does not depend on which way the cells are split into triangles.
    ASSERT_TRUE(physics.Raycast({2.5f, 10, 5}, Vector3::down(), hit));
    EXPECT_NEAR(hit.point.y, 2, 1e-3f);
}

// Sphere against triangle surfaces just inside and just beyond touching distance: a flat 4 × 4 m quad
// (scaled to 8 × 8 m and turned a quarter round, centred at (30, 0, 0)) static and on a kinematic body,
// and a terrain rising one metre per metre along +X from x = 40.
struct SurfaceOverlapCase {
    const char* name;
    Vector3 centre;
    bool touches;
};

class SurfaceOverlaps : public PhysicsFixture, public ::testing::WithParamInterface<SurfaceOverlapCase> {
  protected:
    void SetUp() override {
        // The corners at 2 m scale to 4 m, so the static quad covers x 26 to 34 and z -4 to 4. A
        // quarter turn leaves a square's outline unchanged but still sends the mesh through
        // rotation and scale together.
        auto quad = [&](const char* name, Vector3 at) {
            SceneObject* o = Object(name, at);
            o->transform().localScale = {2, 1, 2};
            o->transform().SetEulerAngles({0, 90, 0});
            o->AddComponent<MeshCollider>()->SetMesh({{-2, 0, -2}, {-2, 0, 2}, {2, 0, -2}, {2, 0, 2}},
                                                     {0, 1, 2, 2, 1, 3});
            return o;
        };
        quad("quad", {30, 0, 0});
        // Kinematic keeps the carried quad at its height through the step, while the query goes
        // through a body instead of a static collider.
        quad("carried", {30, 0, 20})->AddComponent<Rigidbody>()->isKinematic = true;
        std::vector<float> h(11 * 11);
        // Rows run along z and the height equals x, so the surface climbs 1 m per 1 m cell, a 45
        // degree slope.
        for (int z = 0; z < 11; ++z)
            for (int x = 0; x < 11; ++x) h[z * 11 + x] = static_cast<float>(x);
        Object("slope", {40, 0, 0})->AddComponent<TerrainCollider>()->SetHeights(11, 11, 1.0f, h);
        Steps(1);
    }
};

TEST_P(SurfaceOverlaps, TouchExactlyWithinTheRadius) {
    const SurfaceOverlapCase& c = GetParam();
    // The surfaces are far enough apart for a centre to reach at most one, so the count is 1 or 0.
    // CheckSphere must agree with the list.
    EXPECT_EQ(physics.OverlapSphere(c.centre, 0.5f).size(), c.touches ? 1u : 0u);
    EXPECT_EQ(physics.CheckSphere(c.centre, 0.5f), c.touches);
}

// The quads are tested 0.01 or 0.05 m either side of the radius; the scaled edge is at x 34, so
// 34.45 touches and 34.55 does not. At x 45 the slope is 5 m high: a centre at 5.69 is 0.69 ×
// 0.707 = 0.488 from it, one at 5.73 is 0.516. The last row is over 2 m below the surface yet
// expected to touch, so terrain counts as solid underneath, unlike the quad.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceOverlaps,
    ::testing::Values(SurfaceOverlapCase{"AboveQuad", {31, 0.49f, 2}, true},
                      SurfaceOverlapCase{"JustAboveQuad", {31, 0.51f, 2}, false},
                      SurfaceOverlapCase{"BesideScaledEdge", {34.45f, 0, 0}, true},
                      SurfaceOverlapCase{"JustBeyondScaledEdge", {34.55f, 0, 0}, false},
                      SurfaceOverlapCase{"BelowCarriedQuad", {29, -0.45f, 21}, true},
                      SurfaceOverlapCase{"JustBelowCarriedQuad", {29, -0.55f, 21}, false},
                      // 0.5 m from the 45° slope measured square to it: 0.707 m above it.
                      SurfaceOverlapCase{"OverTheSlope", {45, 5.69f, 5}, true},
                      SurfaceOverlapCase{"JustOverTheSlope", {45, 5.73f, 5}, false},
                      SurfaceOverlapCase{"UnderTheSlope", {45, 2.0f, 5}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCall {
    const char* name;
    std::function<bool(PhysicsWorld&)> call;  // true when it (wrongly) found something
};

class BadInput : public PhysicsFixture, public ::testing::WithParamInterface<BadCall> {};

TEST_P(BadInput, IsRejectedWithAWarning) {
    // Large enough to hold the finite points used by the calls, so an overlap that ignored its bad
    // argument would have something to find.
    Box("target", {0, 0, 0}, {100, 100, 100});
    // Opened after the box is made, so that only messages from the call itself are counted.
    LogCapture log(w.logger);
    EXPECT_FALSE(GetParam().call(physics));
    // Exactly one line: a silent refusal fails, and so does a call that warns twice.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
}

INSTANTIATE_TEST_SUITE_P(Calls, BadInput,
                         ::testing::Values(BadCall{"RayNaNOrigin",
                                                   [](PhysicsWorld& p) {
                                                       return p.Raycast({NAN, 0, 0}, Vector3::up());
                                                   }},
                                           BadCall{"RayInfiniteDirection",
                                                   [](PhysicsWorld& p) {
                                                       return p.Raycast({0, 0, 0}, {INFINITY, 0, 0});
                                                   }},
                                           BadCall{"RayZeroDirection",
                                                   [](PhysicsWorld& p) {
                                                       // A zero vector has no direction and cannot be
                                                       // normalised.
                                                       return p.Raycast({0, 0, 0}, Vector3::zero());
                                                   }},
                                           BadCall{"RayNaNDistance",
                                                   [](PhysicsWorld& p) {
                                                       // Comparisons with NaN are false, so a plain range
                                                       // check such as distance <= 0 would let it through.
                                                       return p.Raycast({0, 0, 0}, Vector3::up(), NAN);
                                                   }},
                                           BadCall{
                                               "RayAllZeroDirection",
                                               [](PhysicsWorld& p) {
                                                   // Queries that return a list are reduced to the same
                                                   // true-if-found answer as the others.
                                                   return !p.RaycastAll({0, 0, 0}, Vector3::zero()).empty();
                                               }},
                                           BadCall{"SphereCastNaNRadius",
                                                   [](PhysicsWorld& p) {
                                                       RaycastHit h;
                                                       return p.SphereCast({0, 0, 0}, NAN, Vector3::up(), h);
                                                   }},
                                           BadCall{"SphereCastZeroDirection",
                                                   [](PhysicsWorld& p) {
                                                       RaycastHit h;
                                                       return p.SphereCast({0, 0, 0}, 1, Vector3::zero(), h);
                                                   }},
                                           BadCall{"OverlapInfiniteCentre",
                                                   [](PhysicsWorld& p) {
                                                       return !p.OverlapSphere({0, INFINITY, 0}, 1).empty();
                                                   }},
                                           BadCall{"OverlapNaNRadius",
                                                   [](PhysicsWorld& p) {
                                                       return !p.OverlapSphere({0, 0, 0}, NAN).empty();
                                                   }},
                                           BadCall{"OverlapBoxNaN",
                                                   [](PhysicsWorld& p) {
                                                       // One bad component among valid ones must be enough
                                                       // to reject the call.
                                                       return !p.OverlapBox({0, 0, 0}, {NAN, 1, 1}).empty();
                                                   }},
                                           BadCall{"CheckSphereNaN",
                                                   [](PhysicsWorld& p) {
                                                       return p.CheckSphere({NAN, 0, 0}, 1);
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct GeometryCase {
    const char* name;
    // Builds the collider in the world it is given; the world keeps it, so the returned pointer is
    // good only while that world lives.
    std::function<Collider*(World&)> make;
    // A world-space point outside the shape, with the expected nearest surface point after it.
    Vector3 probe;
    Vector3 closest;
    Vector3 boundsMin, boundsMax;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, BoundsAndClosestPoint) {
    // A bare world without a step: closest points and bounds must come from the collider and its
    // transform alone.
    World w;
    Collider* c = GetParam().make(w);
    Vector3 p = c->ClosestPoint(GetParam().probe);
    EXPECT_NEAR((p - GetParam().closest).magnitude(), 0, 1e-4f);
    Bounds b = c->bounds();
    EXPECT_NEAR((b.min() - GetParam().boundsMin).magnitude(), 0, 1e-4f);
    EXPECT_NEAR((b.max() - GetParam().boundsMax).magnitude(), 0, 1e-4f);
    // Points inside answer themselves.
    EXPECT_EQ(c->ClosestPoint(c->worldCenter()), c->worldCenter());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Geometry,
    ::testing::Values(GeometryCase{"BoxTurned45",
                                   [](World& w) {
                                       // Turned by 45 degrees, the 2 m box points an upright edge
                                       // along +X at half its diagonal, √2. That edge is nearest
                                       // to the probe, and the bounds grow to √2 in x and z while
                                       // y stays at 1.
                                       auto* b = w.CreateObject("b")->AddComponent<BoxCollider>();
                                       b->size = {2, 2, 2};
                                       b->transform().SetEulerAngles({0, 45, 0});
                                       return static_cast<Collider*>(b);
                                   },
                                   {5, 0, 0},
                                   {std::sqrt(2.0f), 0, 0},
                                   {-std::sqrt(2.0f), -1, -std::sqrt(2.0f)},
                                   {std::sqrt(2.0f), 1, std::sqrt(2.0f)}},
                      GeometryCase{"SphereScaledWithOffset",
                                   [](World& w) {
                                       // The offset scales per axis, putting the centre at (10, 2,
                                       // 0), while the radius takes the largest scale and becomes
                                       // 2. The top is therefore at y 4, directly below the probe.
                                       auto* s = w.CreateObject("s")->AddComponent<SphereCollider>();
                                       s->radius = 1;
                                       s->center = {0, 1, 0};
                                       s->transform().SetPosition({10, 0, 0});
                                       s->transform().localScale = {1, 2, 1};
                                       return static_cast<Collider*>(s);
                                   },
                                   {10, 10, 0},
                                   {10, 4, 0},
                                   {8, 0, -2},
                                   {12, 4, 2}},
                      GeometryCase{"CapsuleAlongX",
                                   [](World& w) {
                                       // The height includes the round ends, so the inner segment
                                       // runs to x 2 - 0.5 = 1.5. From there the probe is (1.5, 2)
                                       // away, a length of 2.5, and moving 0.5 along that line
                                       // gives (1.8, 0.4, 0).
                                       auto* c = w.CreateObject("c")->AddComponent<CapsuleCollider>();
                                       c->radius = 0.5f;
                                       c->height = 4;
                                       c->direction = 0;
                                       return static_cast<Collider*>(c);
                                   },
                                   {3, 2, 0},
                                   {1.5f + 0.5f * 1.5f / 2.5f, 0.5f * 2 / 2.5f, 0},
                                   {-2, -0.5f, -0.5f},
                                   {2, 0.5f, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layers, NamesArePerWorld) {
    World a, b;
    a.Service<PhysicsWorld>().SetLayerName(8, "Player");
    {
        // The inner block ends this scope before the one for the second world begins, so the
        // lookups after it see that world's names.
        World::Scope s(a);
        EXPECT_EQ(LayerMask::NameToLayer("Player"), 8);
        EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
        EXPECT_EQ(LayerMask::LayerToName(8), "Player");
    }
    World::Scope s(b);
    // A name the current world does not know gives -1, although the other world has it on layer 8.
    EXPECT_EQ(LayerMask::NameToLayer("Player"), -1);
    // Built-in names resolve in a world where the test has set none: layers 0 and 4 give 1 + 16 =
    // 17.
    EXPECT_EQ(LayerMask::GetMask({"Default", "Water"}), (1 << 0) | (1 << 4));
}

}  // namespace
