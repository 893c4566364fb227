// Rigid bodies under the fixed step: falling, landing, kinematic following, constraints, forces.
#include <cmath>
#include <functional>

#include "PhysicsTestKit.h"

using namespace ew;
using namespace ew::test;

namespace {

// Shared setup for the tests below. One fixed step is 0.02 s, so Steps(50) is one second of
// simulated time.
class Simulation : public PhysicsFixture {
  protected:
    // A 20 m ground slab whose top is at y = 0.
    void Ground() { Box("ground", {0, -0.5f, 0}, {20, 1, 20}); }
    // The collider is made first and the body is added to the same object. The body keeps its
    // default settings, so a test that needs others must change them before its first Steps call.
    Rigidbody* Ball(Vector3 pos, float r = 0.5f) {
        auto* s = Sphere("ball", pos, r);
        return s->gameObject()->AddComponent<Rigidbody>();
    }
};

struct FallCase {
    const char* name;
    bool kinematic;
    bool gravity;
    // Height of the ball's centre, not its underside: a 0.5 m ball at rest on the ground (top at y
    // = 0) ends at 0.5, and one that never moves stays at its starting 5.
    float expectedY;
};

class BallFall : public Simulation, public ::testing::WithParamInterface<FallCase> {};

TEST_P(BallFall, EndsAtExpectedHeight) {
    const FallCase& c = GetParam();
    Ground();
    Rigidbody* rb = Ball({0, 5, 0});
    // Both flags are set before the first step, so the whole run happens under the case's
    // settings.
    rb->isKinematic = c.kinematic;
    rb->useGravity = c.gravity;
    Steps(150);  // 3 s
    EXPECT_NEAR(rb->transform().position().y, c.expectedY, 0.05f);
    // Height alone could also match a ball that is just passing through 0.5 m, so it must have
    // come to rest as well.
    EXPECT_LT(rb->velocity.magnitude(), 0.1f);
    EXPECT_NEAR(rb->transform().position().x, 0, 1e-3f);
}

// The Kinematic case leaves gravity on, so it shows that isKinematic wins over useGravity.
// NoGravity reaches the same height through the other flag.
INSTANTIATE_TEST_SUITE_P(Bodies, BallFall,
                         ::testing::Values(FallCase{"Dynamic", false, true, 0.5f},
                                           FallCase{"NoGravity", false, false, 5.0f},
                                           FallCase{"Kinematic", true, true, 5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Simulation, FreeFallFollowsGravityUntilTheGround) {
    Ground();
    Rigidbody* rb = Ball({0, 10, 0});
    Steps(25);  // 0.5 s: 10 - g t^2 / 2 = 8.77 (the integrator is within a few centimetres of it)
    EXPECT_NEAR(rb->transform().position().y, 10 - 0.5f * 9.81f * 0.25f, 0.1f);
    // The speed after 25 steps is 9.81 × 0.5 = 4.905 m/s downwards.
    EXPECT_NEAR(rb->velocity.y, -9.81f * 0.5f, 0.05f);
    // That makes 3 s in total. Falling the 9.5 m down to contact takes about 1.4 s, which leaves
    // the rest of the time for the ball to settle.
    Steps(125);
    EXPECT_NEAR(rb->transform().position().y, 0.5f, 0.05f);
}

TEST_F(Simulation, BallLandsOnTerrainAndMesh) {
    // A terrain sloping up along +X (height = x / 10) and, beside it, a flat two-triangle mesh at y = 2.
    auto* t = Object("terrain", {-10, 0, -10})->AddComponent<TerrainCollider>();
    // 21 samples at 1 m spacing span 20 m, so from its corner at (-10, -10) the terrain reaches
    // (10, 10). Samples are stored row by row along z. World x = 0 is local x = 10, where the
    // height is 1.
    std::vector<float> h(21 * 21);
    for (int z = 0; z < 21; ++z)
        for (int x = 0; x < 21; ++x) h[z * 21 + x] = x * 0.1f;  // cell 1 m: height = local x / 10
    t->SetHeights(21, 21, 1.0f, h);
    auto* m = Object("floor", {30, 2, 0})->AddComponent<MeshCollider>();
    // The four corners form a 10 m square around the object. In both triangles (b - a) × (c - a)
    // points up, towards the falling ball.
    m->SetMesh({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}}, {0, 1, 2, 0, 2, 3});

    Rigidbody* onTerrain = Ball({0, 6, 0});
    onTerrain->SetFreezeRotation(true);
    // Without this lock the ball would drift down the slope and the height expected under (0, 0)
    // would no longer apply. The |= keeps constraints that are already set.
    onTerrain->constraints |= RigidbodyConstraints::FreezeHorizontalPosition;
    Rigidbody* onMesh = Ball({30, 6, 0});
    Steps(150);
    // Terrain height under (0, 0) is 1; the sphere touches the slope at a point a little uphill.
    float slopeLift = 0.5f / std::cos(std::atan(0.1f));
    // The centre lies 0.5 m from the slope along its normal, which is 0.5 / cos(atan(0.1)), about
    // 0.5025 m, when measured vertically. The expected height is therefore about 1.5025.
    EXPECT_NEAR(onTerrain->transform().position().y, 1.0f + slopeLift, 0.06f);
    EXPECT_NEAR(onMesh->transform().position().y, 2.5f, 0.05f);
    EXPECT_NEAR(t->SampleHeight({0, 0, 0}), 1.0f, 1e-4f);
}

TEST_F(Simulation, KinematicBodyFollowsItsParent) {
    SceneObject* pile = Object("woodpile", {0, 0, 0});
    auto* log = Box("log", {1, 0, 0}, {1, 1, 1});
    // The pile is at the origin when the log is attached, so the log's offset from it is (1, 0,
    // 0). Moving the pile to x = 10 must carry the log to x = 11.
    log->gameObject()->transform().SetParent(&pile->transform());
    auto* rb = log->gameObject()->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    // Puts the body into the simulation at its old place first, so the next step has to deal with
    // a move and not with a first placement.
    Steps(1);
    pile->transform().SetPosition({10, 0, 0});
    Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({11, 5, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider, log);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    // The old place must be empty. A collider left behind there would still be hit even though the
    // new place answers correctly.
    EXPECT_FALSE(physics.Raycast({1, 5, 0}, Vector3::down()));
}

TEST_F(Simulation, KinematicBodyPushesDynamicBody) {
    Ground();
    auto* pusher = Box("pusher", {-2, 0.5f, 0}, {1, 1, 1});
    auto* prb = pusher->gameObject()->AddComponent<Rigidbody>();
    prb->isKinematic = true;
    Rigidbody* crate = Box("crate", {0, 0.5f, 0}, {1, 1, 1})->gameObject()->AddComponent<Rigidbody>();
    for (int i = 0; i < 50; ++i) {
        // The target is computed from i and not added up, so rounding errors do not build up. Each
        // step moves 0.05 m (2.5 m/s), and the last one ends at -2 + 0.05 × 50 = 0.5.
        prb->MovePosition(Vector3{-2 + 0.05f * (i + 1), 0.5f, 0});
        Steps(1);
    }
    EXPECT_NEAR(pusher->transform().position().x, 0.5f, 1e-4f);
    // The faces start 1 m apart and meet after about 20 steps. At the end the pusher's front face
    // is at x = 1, so a crate pushed ahead of it has its centre near 1.5 or beyond; 1.2 leaves
    // room for slight overlap.
    EXPECT_GT(crate->transform().position().x, 1.2f);
}

// Logs that fell to the ground are stacked on a woodpile: parented to it, placed on its slots, frozen
// (kinematic, no gravity). They move with the pile, carry what lands on them, and fall again when freed.
TEST_F(Simulation, StackedLogsFollowTheirPileAndFallWhenFreed) {
    Ground();
    SceneObject* pile = Object("woodpile", {4, 0, 0});
    std::vector<Rigidbody*> logs;
    for (int i = 0; i < 3; ++i) {
        // The logs are 1.6 m long and 2 m apart, so they drop side by side without touching. Half
        // their height is 0.2 m, which is also the centre height of a log lying on the ground.
        auto* c = Box("log", {-4.0f + 2 * i, 2, 0}, {1.6f, 0.4f, 0.4f});
        logs.push_back(c->gameObject()->AddComponent<Rigidbody>());
    }
    Steps(60);  // on the ground
    for (int i = 0; i < 3; ++i) {
        Transform& t = logs[i]->transform();
        t.SetParent(&pile->transform());
        // The slots are one log height apart: centres at 0.2, 0.6 and 1.0, so the stack has its
        // top at 1.2. The position goes through the pile's transform, so it is right wherever the
        // pile stands.
        t.SetPositionAndRotation(pile->transform().TransformPoint({0, 0.2f + 0.4f * i, 0}),
                                 pile->transform().rotation());
        // Clears whatever motion is left from the fall before the log is frozen.
        logs[i]->velocity = logs[i]->angularVelocity = Vector3::zero();
        logs[i]->isKinematic = true;
        logs[i]->useGravity = false;
    }
    Rigidbody* apple = Ball({4, 3, 0}, 0.2f);
    Steps(60);
    // The tolerance is far tighter than for the apple: frozen logs must not sink at all under what
    // lands on them.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(logs[i]->transform().position().y, 0.2f + 0.4f * i, 1e-4f);
    EXPECT_NEAR(apple->transform().position().y, 1.2f + 0.2f, 0.05f);  // resting on the top log

    pile->transform().SetPosition({4, 0, 6});  // the pile is moved
    Steps(2);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({4, 5, 6}, Vector3::down(), hit, 10, Physics::AllLayers,
                                QueryTriggerInteraction::Ignore));
    // The ray comes from above at the pile's new z, so it meets the top log first, and its upper
    // face is still at 1.2.
    EXPECT_EQ(hit.rigidbody(), logs[2]);
    EXPECT_NEAR(hit.point.y, 1.2f, 1e-3f);

    // The top log is taken off and thrown down again.
    Transform& top = logs[2]->transform();
    // Once detached, the log no longer moves with the pile, and the position set below is its own.
    // It is made dynamic again before it is lifted, so it falls from there.
    top.SetParent(nullptr);
    logs[2]->isKinematic = false;
    logs[2]->useGravity = true;
    top.SetPosition({-4, 3, 6});
    Steps(100);
    EXPECT_NEAR(top.position().y, 0.2f, 0.05f);
    // The log below must keep its slot when the one above it is gone.
    EXPECT_NEAR(logs[1]->transform().position().y, 0.6f, 1e-4f);
}

TEST_F(Simulation, FrictionDecidesHowFarASlidingBodyGoes) {
    Ground();
    // Builds boxes that differ only in friction and lane. The lanes are 6 m apart, so the two
    // never touch.
    auto slider = [&](const char* name, float z, float friction) {
        Rigidbody* rb = Box(name, {-5, 0.5f, z}, {1, 1, 1})->gameObject()->AddComponent<Rigidbody>();
        rb->friction = friction;
        // Keeps the box flat, so that the speed is lost to sliding and not to tipping.
        rb->SetFreezeRotation(true);
        return rb;
    };
    Rigidbody* ice = slider("ice", -3, 0);
    Rigidbody* wood = slider("wood", 3, 0.5f);
    Steps(10);  // settle on the ground
    // The push comes after settling, so friction acts over the full 25 steps. At 3 m/s the ice box
    // covers about 1.5 m and stays well within the slab.
    ice->velocity = wood->velocity = {3, 0, 0};
    Steps(25);  // 0.5 s
    // Friction is the product of both surfaces, so a body with 0 is not slowed whatever the ground
    // has.
    EXPECT_NEAR(ice->velocity.x, 3, 0.05f);
    // 0.5 × 0.5 (body × ground) × g slows the other by about 1.2 m/s in half a second.
    EXPECT_NEAR(wood->velocity.x, 3 - 0.25f * 9.81f * 0.5f, 0.3f);
}

TEST_F(Simulation, SettingTheTransformTeleportsADynamicBody) {
    Ground();
    Rigidbody* rb = Ball({0, 5, 0});
    Steps(10);
    // The ball is already falling when it is moved. If the simulation wrote its own pose back over
    // this one, x and z would return to 0. The slab reaches 10 m out, so there is ground below the
    // new place.
    rb->transform().SetPosition({5, 5, 5});
    Steps(150);
    Vector3 p = rb->transform().position();
    EXPECT_NEAR(p.x, 5, 1e-3f);
    EXPECT_NEAR(p.z, 5, 1e-3f);
    EXPECT_NEAR(p.y, 0.5f, 0.05f);
}

struct ForceCase {
    const char* name;
    ForceMode mode;
    // The unit depends on the mode: a force, an acceleration, an impulse or a speed.
    float magnitude;
    float mass;
    float expectedVelocity;
};

class Forces : public Simulation, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(Forces, ChangeVelocityByMode) {
    const ForceCase& c = GetParam();
    Rigidbody* rb = Ball({0, 0, 0});
    // With no gravity and no ground in the scene, the added force is the only thing that changes
    // the velocity.
    rb->useGravity = false;
    rb->mass = c.mass;
    rb->AddForce({c.magnitude, 0, 0}, c.mode);
    Steps(1);
    EXPECT_NEAR(rb->velocity.x, c.expectedVelocity, 1e-3f);
    Steps(1);  // a force lasts one step, an impulse happens once
    EXPECT_NEAR(rb->velocity.x, c.expectedVelocity, 1e-3f);
}

// With a 0.02 s step and mass 2: Force gives 100 × 0.02 / 2 = 1, Acceleration 50 × 0.02 = 1 with
// mass ignored, Impulse 3 / 2 = 1.5, and VelocityChange 3 directly.
INSTANTIATE_TEST_SUITE_P(Modes, Forces,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 100, 2, 1.0f},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 50, 2, 1.0f},
                                           ForceCase{"Impulse", ForceMode::Impulse, 3, 2, 1.5f},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 3, 2,
                                                     3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Simulation, ConstraintsFreezeAxes) {
    Rigidbody* free = Ball({0, 0, 0});
    Rigidbody* frozen = Ball({10, 0, 0});
    for (auto* rb : {free, frozen}) {
        rb->useGravity = false;
        rb->velocity = {2, 1, 2};
        rb->angularVelocity = {0, 3, 0};
    }
    // The constraints are set after the velocities, so they must also hold back motion the body
    // already has.
    frozen->constraints =
        RigidbodyConstraints::FreezeHorizontalPosition | RigidbodyConstraints::FreezeRotation;
    Steps(25);
    EXPECT_GT(free->transform().position().x, 0.9f);
    // 3 rad/s for half a second is about 86 degrees, so 10 is a loose lower bound that only proves
    // the free ball turns.
    EXPECT_GT(Quaternion::Angle(free->transform().rotation(), Quaternion::identity()), 10.0f);
    Vector3 p = frozen->transform().position();
    EXPECT_NEAR(p.x, 10, 1e-4f);
    EXPECT_NEAR(p.z, 0, 1e-4f);
    EXPECT_NEAR(p.y, 0.5f, 0.01f);  // vertical motion stays free
    EXPECT_LT(Quaternion::Angle(frozen->transform().rotation(), Quaternion::identity()), 0.01f);
}

TEST_F(Simulation, SameSceneGivesTheSameTrajectory) {
    // The lambda captures nothing, so each run builds its own World and can share nothing with the
    // fixture's or with the other run.
    auto run = []() {
        World w;
        auto* g = w.CreateObject("g")->AddComponent<BoxCollider>();
        g->size = {20, 1, 20};
        g->transform().SetPosition({0, -0.5f, 0});
        // The tilted ground and the sideways offsets make the stack topple and slide, so the
        // result depends on many contacts and on the order they are solved in.
        g->transform().SetEulerAngles({5, 0, 3});
        std::vector<Vector3> out;
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 5; ++i) {
            auto* b = w.CreateObject("b")->AddComponent<BoxCollider>();
            b->transform().SetPosition({i * 0.3f, 2.0f + i * 1.1f, 0});
            bodies.push_back(b->gameObject()->AddComponent<Rigidbody>());
        }
        w.RunFor(2.0, 0.02);
        for (auto* b : bodies) out.push_back(b->transform().position());
        return out;
    };
    // Compared exactly, with no tolerance: the smallest difference in the order of calculation
    // would show up after 100 steps.
    EXPECT_EQ(run(), run());
}

TEST_F(Simulation, NonFiniteStateIsRejectedWithoutDisturbingOthers) {
    Ground();
    LogCapture log(w.logger);
    Rigidbody* good = Ball({3, 5, 0});
    Rigidbody* bad = Ball({-3, 5, 0});
    auto* staticBox = Box("static", {0, 3, 5}, {1, 1, 1});
    // Brings all three into the simulation with good values, so there is a valid state to fall
    // back on when the bad ones arrive.
    Steps(2);
    bad->transform().SetPosition({NAN, 1, 0});
    bad->AddForce({INFINITY, 0, 0});
    bad->MovePosition({0, NAN, 0});
    staticBox->transform().SetPosition({INFINITY, 0, 0});
    Steps(150);
    EXPECT_NEAR(good->transform().position().y, 0.5f, 0.05f);
    // Four bad values are written, and at least three warnings are required. The exact number is
    // left open, but nothing may be logged above or below Warning.
    EXPECT_GE(log.lines().size(), 3u);
    for (auto& l : log.lines()) EXPECT_EQ(l.level, LogLevel::Warning);
    // The static box stays queryable where it was.
    EXPECT_TRUE(physics.CheckSphere({0, 3, 5}, 0.1f));
}

}  // namespace

namespace {

// Bad numbers in fields, transforms or settings: a warning (not one per step), nothing crashes, and the
// rest of the world goes on. Each case spoils one thing; a ball beside it must still land.
struct BadStateCase {
    const char* name;
    // Receives an object without a collider or body and adds what it needs itself. The cases that
    // spoil the world's own settings or step ignore the object.
    std::function<void(PhysicsWorld&, SceneObject*)> spoil;
};

class BadState : public Simulation, public ::testing::WithParamInterface<BadStateCase> {};

TEST_P(BadState, IsWarnedAboutOnceAndTheRestGoesOn) {
    Ground();
    Rigidbody* ball = Ball({3, 5, 0});
    SceneObject* victim = Object("victim", {-3, 3, 0});
    Steps(2);
    // Capturing starts after the setup steps, so only lines caused by the spoiled state are
    // counted.
    LogCapture log(w.logger);
    GetParam().spoil(physics, victim);
    Steps(150);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
    EXPECT_TRUE(ball->transform().position().IsFinite());
    ASSERT_GE(log.lines().size(), 1u);
    // A warning repeated on every step would give about 150 lines, so the upper bound of two is
    // what proves it is not repeated.
    EXPECT_LE(log.lines().size(), 2u);
    for (auto& l : log.lines()) EXPECT_EQ(l.level, LogLevel::Warning) << l.text;
    // Queries over the spoiled spot neither crash nor report the spoiled collider at a non-finite point.
    RaycastHit hit;
    if (physics.Raycast({-3, 10, 0}, Vector3::down(), hit)) {
        EXPECT_TRUE(hit.point.IsFinite());
    }
    for (Collider* c : physics.OverlapSphere({-3, 3, 0}, 2)) EXPECT_NE(c, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BadState,
    ::testing::Values(
        BadStateCase{"SphereRadiusNaN",
                     [](PhysicsWorld&, SceneObject* o) { o->AddComponent<SphereCollider>()->radius = NAN; }},
        BadStateCase{"BoxSizeInfiniteOnABody",
                     [](PhysicsWorld&, SceneObject* o) {
                         // The size is already bad when the body is added, so the body never has a
                         // usable shape to work with.
                         o->AddComponent<BoxCollider>()->size = {INFINITY, 1, 1};
                         o->AddComponent<Rigidbody>();
                     }},
        BadStateCase{"CapsuleHeightNaN",
                     [](PhysicsWorld&, SceneObject* o) { o->AddComponent<CapsuleCollider>()->height = NAN; }},
        BadStateCase{"CentreNaN",
                     [](PhysicsWorld&, SceneObject* o) {
                         o->AddComponent<BoxCollider>()->center = {0, NAN, 0};
                     }},
        BadStateCase{"ScaleNaN",
                     [](PhysicsWorld&, SceneObject* o) {
                         // Set before the collider exists, so the collider is bad through its
                         // object and not through its own fields.
                         o->transform().localScale = {NAN, 1, 1};
                         o->AddComponent<BoxCollider>();
                     }},
        BadStateCase{"MassNaN",
                     [](PhysicsWorld&, SceneObject* o) {
                         o->AddComponent<SphereCollider>();
                         o->AddComponent<Rigidbody>()->mass = NAN;
                     }},
        BadStateCase{"VelocityInfinite",
                     [](PhysicsWorld&, SceneObject* o) {
                         o->AddComponent<SphereCollider>();
                         o->AddComponent<Rigidbody>()->velocity = {0, -INFINITY, 0};
                     }},
        BadStateCase{"MeshVertexNaN",
                     [](PhysicsWorld&, SceneObject* o) {
                         // The first triangle uses only finite corners; just the second refers to
                         // the NaN vertex. One bad vertex among good ones must be enough to be
                         // noticed.
                         o->AddComponent<MeshCollider>()->SetMesh(
                             {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {NAN, 0, 0}}, {0, 2, 1, 1, 2, 3});
                     }},
        BadStateCase{"TerrainHeightInfinite",
                     [](PhysicsWorld&, SceneObject* o) {
                         std::vector<float> h(9, 0.0f);
                         // Index 4 is the middle of the 3 × 3 grid, a corner shared by all four
                         // cells.
                         h[4] = INFINITY;
                         o->AddComponent<TerrainCollider>()->SetHeights(3, 3, 1, h);
                     }},
        BadStateCase{"GravityNaN",
                     [](PhysicsWorld& p, SceneObject*) {
                         p.settings.gravity = {0, NAN, 0};
                         p.Simulate(0.02f);  // one step without gravity, then it is mended
                         p.settings.gravity = {0, -9.81f, 0};
                     }},
        BadStateCase{"StepNaN", [](PhysicsWorld& p, SceneObject*) { p.Simulate(NAN); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Simulation, ColliderWithABadSizeJoinsOnceMended) {
    auto* s = Sphere("mended", {0, 0, 0}, NAN);
    Steps(3);
    EXPECT_FALSE(physics.CheckSphere({0, 0, 0}, 0.1f));
    // Changing the field is all it takes: the collider is not added again or re-enabled, and the
    // next step must pick it up.
    s->radius = 1;
    Steps(1);
    // The probe reaches from 0.85 to 0.95 above the centre, so it is only hit if the new radius of
    // 1 is in use.
    EXPECT_TRUE(physics.CheckSphere({0, 0.9f, 0}, 0.05f));
}

}  // namespace
