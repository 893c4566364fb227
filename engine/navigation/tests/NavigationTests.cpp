// Navigation mesh building, sampling, paths and agents on small scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Rigidbody.h"

using namespace ew;

namespace {

// A 40 × 40 m floor (top at y = 0, x and z in -20..20) with a wall across the middle:
// x in -0.5..0.5, z in -6..6, carved out as an obstacle.
class Navigation : public ::testing::Test {
  protected:
    // Console logging is off for the whole fixture; tests that care about messages read them
    // through LogCapture.
    Navigation() { Logger::SetConsole(false); }

    World w;
    NavMeshWorld& nav = w.Service<NavMeshWorld>();

    // A box that counts as walkable ground through its NavMeshSurface. centre is the middle of the
    // box, so a floor 1 m thick with its top at y = 0 sits at y = -0.5.
    BoxCollider* Floor(const std::string& name, Vector3 centre, Vector3 size) {
        SceneObject* o = w.CreateObject(name);
        o->transform().SetPosition(centre);
        o->AddComponent<NavMeshSurface>();
        auto* b = o->AddComponent<BoxCollider>();
        b->size = size;
        return b;
    }
    // The object has a collider, so the collider's footprint is carved rather than the component's
    // own center and size. The mesh is not rebuilt here; the caller has to run Build or
    // UpdateArea.
    SceneObject* Obstacle(const std::string& name, Vector3 centre, Vector3 size) {
        SceneObject* o = w.CreateObject(name);
        o->transform().SetPosition(centre);
        o->AddComponent<BoxCollider>()->size = size;
        o->AddComponent<NavMeshObstacle>();
        return o;
    }
    void SetUp() override {
        Floor("floor", {0, -0.5f, 0}, {40, 1, 40});
        Obstacle("wall", {0, 1, 0}, {1, 2, 12});
        ASSERT_TRUE(nav.Build());
    }
    // The size is set after the component has been added, so Warp places the agent again with its
    // final radius and height.
    NavMeshAgent* Agent(Vector3 pos, float radius = 0.5f, float height = 2.0f) {
        SceneObject* o = w.CreateObject("agent");
        o->transform().SetPosition(pos);
        auto* a = o->AddComponent<NavMeshAgent>();
        a->radius = radius;
        a->height = height;
        a->Warp(pos);
        return a;
    }
    // Both comparisons are strict, so a point exactly on the wall's face counts as outside.
    static bool InsideWall(Vector3 p) { return std::fabs(p.x) < 0.5f && std::fabs(p.z) < 6.0f; }
};

TEST_F(Navigation, AgentWalksAroundTheWallAndReportsArrival) {
    NavMeshAgent* a = Agent({-8, 0, 0});
    a->stoppingDistance = 0.5f;
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(a->SetDestination({8, 0, 0}));
    EXPECT_FALSE(a->pathPending());
    EXPECT_TRUE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
    float start = a->remainingDistance();
    // Two legs of sqrt(8² + 6²) = 10 would only just reach the wall's middle line at z = 6, so a
    // way round the wall is longer than 20. The upper limit rules out a needless detour.
    EXPECT_GT(start, 2 * std::sqrt(8.0f * 8.0f + 6.0f * 6.0f));  // no way through the wall
    EXPECT_LT(start, 30.0f);

    float last = start;
    bool arrived = false;
    // At most 900 frames, or 30 s for a route under 30 m, so an agent that gets stuck fails the
    // assertion after the loop instead of hanging the test.
    for (int frame = 0; frame < 30 * 30 && !arrived; ++frame) {
        w.Advance(1.0 / 30.0);
        Vector3 p = a->transform().position();
        ASSERT_FALSE(InsideWall(p)) << "frame " << frame << " at " << p.x << ", " << p.z;
        float r = a->remainingDistance();
        // The remaining distance must shrink as the agent walks; the 0.05 tolerates small rises
        // from one frame to the next.
        EXPECT_LE(r, last + 0.05f);
        last = r;
        arrived = r <= a->stoppingDistance;
    }
    ASSERT_TRUE(arrived);
    w.RunFor(1.0);  // it stays there and comes to rest
    EXPECT_LT(Vector3::Distance(a->transform().position(), {8, 0, 0}), 0.6f);
    EXPECT_LT(a->velocity().magnitude(), 0.05f);
    // The path is kept, because the stopping distance of 0.5 ends the walk short of the last
    // corner.
    EXPECT_TRUE(a->hasPath());
    // It faces the way it walked: roughly +X on the last leg.
    EXPECT_GT(a->transform().forward().x, 0.5f);
}

// expected is read only when expectHit is true, so the rows for misses leave it empty.
struct SampleCase {
    const char* name;
    Vector3 point;
    float maxDistance;
    bool expectHit;
    Vector3 expected;
};

class Sampling : public Navigation, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(Sampling, FindsTheNearestPointWithinTheRadiusOnly) {
    const SampleCase& c = GetParam();
    NavMeshHit hit;
    EXPECT_EQ(nav.SamplePosition(c.point, hit, c.maxDistance), c.expectHit);
    // Checked for misses too, since SamplePosition must reset hit before it searches.
    EXPECT_EQ(hit.hit, c.expectHit);
    if (!c.expectHit) return;
    EXPECT_NEAR(hit.position.x, c.expected.x, 0.35f);
    EXPECT_NEAR(hit.position.y, c.expected.y, 0.15f);
    EXPECT_NEAR(hit.position.z, c.expected.z, 0.35f);
    EXPECT_LE(hit.distance, c.maxDistance);
}

// The floor ends at x = 20 and the mesh stops an agent radius short of it, near 19.5, so from x =
// 23 the nearest point is about 3.5 away: out of reach with radius 1, found with 5. Likewise the
// wall's face at x = -0.5 puts the mesh edge near -1, more than 0.5 from the wall's centre.
INSTANTIATE_TEST_SUITE_P(
    Points, Sampling,
    ::testing::Values(SampleCase{"OnTheMesh", {5, 0.3f, 5}, 1, true, {5, 0, 5}},
                      SampleCase{"OffTheEdgeBeyondRadius", {23, 0, 0}, 1, false, {}},
                      SampleCase{"OffTheEdgeWithinRadius", {23, 0, 0}, 5, true, {19.5f, 0, 0}},
                      SampleCase{"InsideTheWallFootprint", {0, 0, 0}, 0.5f, false, {}},
                      SampleCase{"InsideTheWallLargeRadius", {-0.2f, 0, 3}, 2, true, {-1.1f, 0, 3}},
                      SampleCase{"HighAbove", {5, 10, 5}, 3, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed Warp still moves the transform but leaves the agent detached: it then refuses
// destinations and stays where it was put until a Warp reaches the mesh again.
TEST_F(Navigation, WolfWarpedOffTheMeshReportsIt) {
    NavMeshAgent* wolf = Agent({-5, 0, 5}, 0.4f, 0.8f);
    ASSERT_TRUE(wolf->isOnNavMesh());
    LogCapture log(w.logger);
    EXPECT_FALSE(wolf->Warp({30, 0, 0}));
    EXPECT_FALSE(wolf->isOnNavMesh());
    EXPECT_EQ(wolf->transform().position(), (Vector3{30, 0, 0}));
    EXPECT_FALSE(wolf->SetDestination({5, 0, 5}));
    // The failed Warp and the refused SetDestination together produce a single message.
    EXPECT_EQ(log.lines().size(), 1u);
    w.RunFor(0.5);
    EXPECT_EQ(wolf->transform().position(), (Vector3{30, 0, 0}));
    EXPECT_FALSE(wolf->Warp({0, 0, 2}));  // inside the carved wall
    EXPECT_FALSE(wolf->isOnNavMesh());
    EXPECT_TRUE(wolf->Warp({-5, 0.5f, 5}));
    EXPECT_TRUE(wolf->isOnNavMesh());
    EXPECT_NEAR(wolf->transform().position().y, 0, 0.15f);
}

TEST_F(Navigation, CalculatePathCompletePartialAndInvalid) {
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath({-8, 0, 0}, {8, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_LT(Vector3::Distance(path.corners.front(), {-8, 0, 0}), 0.3f);
    EXPECT_LT(Vector3::Distance(path.corners.back(), {8, 0, 0}), 0.3f);
    for (size_t i = 1; i < path.corners.size(); ++i) {
        // No leg crosses the wall.
        Vector3 a = path.corners[i - 1], b = path.corners[i];
        for (float t = 0; t <= 1; t += 0.05f) EXPECT_FALSE(InsideWall(Vector3::Lerp(a, b, t)));
    }
    // An island 10 m east of the floor, built into the same mesh.
    Floor("island", {35, -0.5f, 0}, {10, 1, 10});
    // The island spans x = 30 to 40, so 10 m of nothing separate it from the floor. A full Build
    // is needed rather than UpdateArea, because the tile grid has to grow.
    ASSERT_TRUE(nav.Build());
    ASSERT_TRUE(nav.CalculatePath({-8, 0, 0}, {35, 0, 0}, path));
    // CalculatePath still returns true here: the path leads as near to the island as the floor
    // allows, to the mesh edge near 19.5.
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    EXPECT_NEAR(path.corners.back().x, 19.5f, 0.4f);
    // No mesh lies within the search box around x = 80, so the call fails. path still held the
    // partial route, hence the checks that it has been emptied.
    EXPECT_FALSE(nav.CalculatePath({-8, 0, 0}, {80, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
}

// A row passes when call returns false. For Move and SetVelocity the row returns whether the
// agent's state became non-finite, so false means the bad value was kept out.
struct BadNav {
    const char* name;
    std::function<bool(NavMeshWorld&, NavMeshAgent*)> call;
};

class NavBadInput : public Navigation, public ::testing::WithParamInterface<BadNav> {};

// Each bad call must fail, log exactly one warning and leave the agent attached. The capture
// starts after the agent has been set up, so only messages from the call are counted.
TEST_P(NavBadInput, IsRejectedWithAWarning) {
    NavMeshAgent* a = Agent({-8, 0, 0});
    LogCapture log(w.logger);
    EXPECT_FALSE(GetParam().call(nav, a));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(a->isOnNavMesh());
}

INSTANTIATE_TEST_SUITE_P(Calls, NavBadInput,
                         ::testing::Values(BadNav{"SampleNaN",
                                                  [](NavMeshWorld& n, NavMeshAgent*) {
                                                      NavMeshHit h;
                                                      return n.SamplePosition({NAN, 0, 0}, h, 1);
                                                  }},
                                           BadNav{"SampleNaNRadius",
                                                  [](NavMeshWorld& n, NavMeshAgent*) {
                                                      NavMeshHit h;
                                                      return n.SamplePosition({0, 0, 0}, h, NAN);
                                                  }},
                                           BadNav{"PathInfinite",
                                                  [](NavMeshWorld& n, NavMeshAgent*) {
                                                      NavMeshPath p;
                                                      return n.CalculatePath({0, 0, 0}, {INFINITY, 0, 0}, p);
                                                  }},
                                           BadNav{"DestinationNaN",
                                                  [](NavMeshWorld&, NavMeshAgent* a) {
                                                      return a->SetDestination({0, NAN, 0});
                                                  }},
                                           BadNav{"WarpNaN",
                                                  [](NavMeshWorld&, NavMeshAgent* a) {
                                                      return a->Warp({NAN, 0, 0});
                                                  }},
                                           BadNav{"MoveInfinite",
                                                  [](NavMeshWorld&, NavMeshAgent* a) {
                                                      a->Move({0, 0, INFINITY});
                                                      return !a->nextPosition().IsFinite();
                                                  }},
                                           BadNav{"VelocityNaN",
                                                  [](NavMeshWorld&, NavMeshAgent* a) {
                                                      a->SetVelocity({NAN, 0, 0});
                                                      return !a->velocity().IsFinite();
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// isStopped holds the agent itself, while updatePosition = false lets the simulated position walk
// on and only leaves the transform alone.
TEST_F(Navigation, StoppedAndDetachedAgents) {
    NavMeshAgent* stopped = Agent({-8, 0, 10});
    NavMeshAgent* ghost = Agent({-8, 0, -10});
    ghost->updatePosition = false;
    for (auto* a : {stopped, ghost}) ASSERT_TRUE(a->SetDestination({8, 0, a->transform().position().z}));
    stopped->isStopped = true;
    Vector3 stoppedAt = stopped->transform().position(), ghostAt = ghost->transform().position();
    w.RunFor(2.0);
    EXPECT_EQ(stopped->transform().position(), stoppedAt);
    EXPECT_EQ(ghost->transform().position(), ghostAt);
    // From x = -8 the ghost must have covered more than 4 m in two seconds.
    EXPECT_GT(ghost->nextPosition().x, -4.0f);
    stopped->isStopped = false;
    w.RunFor(1.0);
    EXPECT_GT(stopped->transform().position().x, -7.0f);
    stopped->ResetPath();
    EXPECT_FALSE(stopped->hasPath());
    EXPECT_EQ(stopped->remainingDistance(), 0);
    w.RunFor(1.0);  // brakes to a halt
    Vector3 p = stopped->transform().position();
    w.RunFor(0.5);
    // Compared exactly, so even a slow creep would fail.
    EXPECT_EQ(stopped->transform().position(), p);
}

TEST_F(Navigation, MovingTheTransformKeepsTheDestination) {
    NavMeshAgent* a = Agent({-8, 0, 10});
    ASSERT_TRUE(a->SetDestination({8, 0, 10}));
    w.RunFor(1.0);
    // From here the straight line to (8, 10) crosses the wall near z = -1, so the agent has to
    // plan a new route instead of resuming the old one. About 32 m at 3.5 m/s take some 9 s of the
    // 15 allowed.
    a->transform().SetPosition({-10, 0, -15});
    w.RunFor(15.0);
    EXPECT_LT(Vector3::Distance(a->transform().position(), {8, 0, 10}), 0.3f);
}

TEST_F(Navigation, UpdateAreaCarvesANewObstacle) {
    NavMeshPath before, after;
    ASSERT_TRUE(nav.CalculatePath({-8, 0, 15}, {8, 0, 15}, before));
    EXPECT_NEAR(before.length(), 16, 0.3f);
    // The hut covers x from -2 to 2 and z from 12 to 18, right across the straight 16 m route
    // measured above.
    SceneObject* hut = Obstacle("hut", {0, 1, 15}, {4, 2, 6});
    ASSERT_TRUE(nav.UpdateArea(hut->GetComponent<BoxCollider>()->bounds()));
    ASSERT_TRUE(nav.CalculatePath({-8, 0, 15}, {8, 0, 15}, after));
    // With 0.5 of clearance the way round at z = 11.5 is 2 · sqrt(5.5² + 3.5²) + 5, about 18.
    EXPECT_GT(after.length(), 17.0f);
    NavMeshHit hit;
    EXPECT_FALSE(nav.SamplePosition({0, 0, 15}, hit, 1.0f));
}

TEST(NavigationScenes, MeshIsBuiltWhenASceneLoads) {
    World w;
    w.RegisterScene("Clearing", [](World& world) {
        SceneObject* ground = world.CreateObject("ground");
        ground->AddComponent<NavMeshSurface>();
        auto* t = ground->AddComponent<TerrainCollider>();
        // 21 by 21 samples at a spacing of 1 make a flat terrain of 20 by 20 m.
        std::vector<float> h(21 * 21, 0.0f);
        t->SetHeights(21, 21, 1.0f, h);
        SceneObject* duck = world.CreateObject("duck");
        duck->transform().SetPosition({5, 0, 5});
        duck->AddComponent<NavMeshAgent>()->radius = 0.3f;
        // Set inside the scene function, so it can take effect only if the mesh is built after
        // this function has run.
        world.Service<NavMeshWorld>().settings.agentRadius = 0.3f;
    });
    w.LoadScene("Clearing");
    w.Advance(1.0 / 30.0);
    auto& nav = w.Service<NavMeshWorld>();
    ASSERT_TRUE(nav.hasMesh());
    EXPECT_GT(nav.polygonCount(), 0);
    auto* duck = w.Find("duck")->GetComponent<NavMeshAgent>();
    EXPECT_TRUE(duck->isOnNavMesh());
    EXPECT_TRUE(duck->SetDestination({15, 0, 15}));
    w.RunFor(10.0);
    EXPECT_LT(Vector3::Distance(duck->transform().position(), {15, 0, 15}), 0.3f);
}

}  // namespace

namespace {

TEST_F(Navigation, NonFiniteTransformsAndTuningNeverSpreadIntoTheAgent) {
    NavMeshAgent* a = Agent({-8, 0, 10});
    ASSERT_TRUE(a->SetDestination({8, 0, 10}));
    w.RunFor(0.5);
    LogCapture log(w.logger);
    a->transform().SetPosition({NAN, 0, 0});
    w.Advance(1.0 / 30.0);
    // One frame is enough to notice the bad position, and it is reported once. The path survives,
    // so the agent can go on to the same destination.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(a->transform().position().IsFinite());
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_TRUE(a->hasPath());

    // These fields are assigned directly, with no call that could refuse a value, so the agent has
    // to cope when it uses them.
    a->speed = NAN;
    a->acceleration = INFINITY;
    a->angularSpeed = NAN;
    a->baseOffset = NAN;
    a->stoppingDistance = NAN;
    w.RunFor(1.0);
    EXPECT_TRUE(a->transform().position().IsFinite());
    EXPECT_TRUE(a->velocity().IsFinite());
    Quaternion q = a->transform().rotation();
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    EXPECT_TRUE(std::isfinite(a->remainingDistance()));
}

TEST_F(Navigation, WithoutAStoppingDistanceTheAgentWalksOntoTheEndAndThePathIsDone) {
    NavMeshAgent* a = Agent({-8, 0, 10});
    ASSERT_TRUE(a->SetDestination({-2, 0, 12}));
    bool done = false;
    // With a stopping distance of zero, 0.1 · 0 is 0 and the remaining distance cannot be less, so
    // the loop ends only when hasPath turns false.
    for (int frame = 0; frame < 30 * 10 && !done; ++frame) {
        w.Advance(1.0 / 30.0);
        // The check a patrolling creature makes: no path, or nearly there.
        done = !a->hasPath() || a->remainingDistance() < 0.1f * a->stoppingDistance;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(a->remainingDistance(), 0);
    EXPECT_LT(Vector3::Distance(a->transform().position(), {-2, 0, 12}), 0.15f);
    EXPECT_EQ(a->destination(), (Vector3{-2, 0, 12}));
    Vector3 at = a->transform().position();
    w.RunFor(0.5);  // and it stands still there
    EXPECT_EQ(a->transform().position(), at);
    EXPECT_EQ(a->velocity(), Vector3::zero());
    // A destination where it already stands is done at the next frame.
    ASSERT_TRUE(a->SetDestination(at));
    EXPECT_TRUE(a->hasPath());
    w.Advance(1.0 / 30.0);
    EXPECT_FALSE(a->hasPath());
}

TEST_F(Navigation, AgentsWalkOnGameTime) {
    NavMeshAgent* a = Agent({-8, 0, 10});
    ASSERT_TRUE(a->SetDestination({8, 0, 10}));
    // A scale of 0 freezes the agent although the world is still advanced for a second.
    w.time.timeScale = 0;
    Vector3 at = a->transform().position();
    w.RunFor(1.0);
    EXPECT_EQ(a->transform().position(), at);
    w.time.timeScale = 2;
    w.RunFor(1.0);  // two seconds of game time at 3.5 m/s, less the start from rest
    EXPECT_GT(a->transform().position().x - at.x, 5.0f);
    EXPECT_LT(a->transform().position().x - at.x, 7.1f);
}

TEST_F(Navigation, AgentBornAtANonFinitePositionWaitsForAValidOne) {
    SceneObject* o = w.CreateObject("lost");
    o->transform().SetPosition({NAN, 0, 0});
    LogCapture log(w.logger);
    auto* a = o->AddComponent<NavMeshAgent>();
    EXPECT_FALSE(a->isOnNavMesh());
    w.RunFor(0.5);
    // One message for the whole half second: the warning is not repeated each frame.
    EXPECT_EQ(log.lines().size(), 1u);
    // No Warp is made: the agent has to pick up the valid position by itself in the next frame.
    o->transform().SetPosition({-8, 0, 10});
    w.Advance(1.0 / 30.0);
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_TRUE(a->SetDestination({-4, 0, 10}));
}

TEST_F(Navigation, SettingTheVelocityToZeroHaltsAtOnce) {
    NavMeshAgent* a = Agent({-8, 0, 10});
    ASSERT_TRUE(a->SetDestination({8, 0, 10}));
    w.RunFor(1.0);
    // Makes sure the agent is really moving, otherwise the halt below would prove nothing.
    ASSERT_GT(a->velocity().magnitude(), 2.0f);
    // What a creature's "stop moving" does: clear the path, stop, zero the velocity.
    a->ResetPath();
    a->isStopped = true;
    a->SetVelocity(Vector3::zero());
    EXPECT_EQ(a->velocity(), Vector3::zero());
    Vector3 at = a->transform().position();
    w.Advance(1.0 / 30.0);
    EXPECT_EQ(a->transform().position(), at);
    // Without it the agent glides while it brakes.
    NavMeshAgent* b = Agent({-8, 0, -10});
    ASSERT_TRUE(b->SetDestination({8, 0, -10}));
    w.RunFor(1.0);
    b->ResetPath();
    b->isStopped = true;
    Vector3 bAt = b->transform().position();
    w.Advance(1.0 / 30.0);
    // At 3.5 m/s a frame covers about 0.117 m, so a glide of more than 0.05 shows that the speed
    // has only begun to fall.
    EXPECT_GT(Vector3::Distance(b->transform().position(), bAt), 0.05f);
}

TEST_F(Navigation, EachColliderOfAnObstacleIsCarvedOnItsOwn) {
    // A ring of eight wall segments of radius 4 around (-12, -12), one missing: the ground inside the
    // ring stays on the mesh and is reached through the gap.
    SceneObject* ring = w.CreateObject("ring");
    ring->transform().SetPosition({-12, 0, -12});
    ring->AddComponent<NavMeshObstacle>();
    for (int i = 0; i < 8; ++i) {
        if (i == 2) continue;  // the gap
        float a = i * 45.0f;
        SceneObject* seg = w.CreateObject("segment", ring);
        // Each segment is turned by the same angle as its place, so its long side follows the
        // ring. An octagon at this radius has sides of 2 · 4 · tan(22.5°) = 3.31 and a segment is
        // 3.4 long, so only the skipped one leaves an opening.
        seg->transform().localPosition = Quaternion::Euler(0, a, 0) * Vector3{4, 1, 0};
        seg->transform().SetLocalEulerAngles({0, a, 0});
        seg->AddComponent<BoxCollider>()->size = {0.6f, 2, 3.4f};
    }
    ASSERT_TRUE(nav.Build());
    NavMeshHit hit;
    // One hull around all segments would swallow the centre; this hit shows that each was carved
    // alone.
    EXPECT_TRUE(nav.SamplePosition({-12, 0, -12}, hit, 0.3f));
    EXPECT_FALSE(nav.SamplePosition({-8, 0, -12}, hit, 0.3f));  // under the segment at 0°
    EXPECT_TRUE(
        nav.SamplePosition(Vector3{-12, 0, -12} + Quaternion::Euler(0, 90, 0) * Vector3{4, 0, 0}, hit, 0.3f));
    Vector3 gap = Quaternion::Euler(0, 90, 0) * Vector3::right();
    // Seven metres from the centre on the side away from the gap, well outside the ring's outer
    // face at about 4.3.
    Vector3 opposite = Vector3{-12, 0, -12} - gap * 7;
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath(opposite, {-12, 0, -12}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    EXPECT_GT(path.length(), 15.0f);  // round the ring to the gap, not straight in
}

// A lower floor with a deck 2.5 m above its eastern half. A point beside the deck's edge, 2.3 m above
// the floor, lies over the floor but is nearer (in straight-line distance) to the deck.
TEST(NavigationSampling, AnswersTheNearestPointInSpace) {
    Logger::SetConsole(false);
    World w;
    auto surface = [&](const char* name, Vector3 centre, Vector3 size) {
        SceneObject* o = w.CreateObject(name);
        o->transform().SetPosition(centre);
        o->AddComponent<NavMeshSurface>();
        o->AddComponent<BoxCollider>()->size = size;
    };
    surface("floor", {0, -0.5f, 0}, {40, 1, 20});
    // The deck is 0.2 thick around y = 2.6, so its top is at 2.7; its edge is at x = 0.
    surface("deck", {10, 2.6f, 0}, {20, 0.2f, 20});
    auto& nav = w.Service<NavMeshWorld>();
    ASSERT_TRUE(nav.Build());
    NavMeshHit hit;
    // The floor lies 2.3 below the point. With the deck's mesh starting near x = 0.5, the deck is
    // sqrt(1.7² + 0.4²), about 1.75, away and must win, although the floor is directly underneath.
    ASSERT_TRUE(nav.SamplePosition({-1.2f, 2.3f, 0}, hit, 5));
    EXPECT_NEAR(hit.position.y, 2.7f, 0.15f);
    EXPECT_LT(hit.distance, 2.3f);
    // The reported distance must belong to the reported position, not to an earlier candidate.
    EXPECT_NEAR(hit.distance, Vector3::Distance({-1.2f, 2.3f, 0}, hit.position), 1e-4f);
    // Straight below, far from the deck, the floor is the answer.
    ASSERT_TRUE(nav.SamplePosition({-10, 1.0f, 0}, hit, 5));
    EXPECT_NEAR(hit.position.y, 0, 0.15f);
}

// Scene builders set the agent size and climb; the mesh built at the scene load follows them.
struct SceneSettingsCase {
    const char* name;
    float radius, height, climb;
    bool platformReached;    // a 0.3 m step up
    bool underSlabWalkable;  // 1.7 m of clearance
};

class NavigationSceneSettings : public ::testing::TestWithParam<SceneSettingsCase> {};

TEST_P(NavigationSceneSettings, ShapeTheMeshBuiltWhenTheSceneLoads) {
    const SceneSettingsCase& c = GetParam();
    Logger::SetConsole(false);
    World w;
    w.RegisterScene("Yard", [c](World& world) {
        auto surface = [&](const char* name, Vector3 centre, Vector3 size) {
            SceneObject* o = world.CreateObject(name);
            o->transform().SetPosition(centre);
            o->AddComponent<NavMeshSurface>();
            o->AddComponent<BoxCollider>()->size = size;
        };
        surface("floor", {0, -0.5f, 0}, {40, 1, 40});
        // Its top is at 0.3: a climb of 0.4 takes the step, 0.2 does not.
        surface("platform", {10, 0.15f, 10}, {5, 0.3f, 5});
        // The slab's underside is at 1.7, so a height of 1.5 fits beneath it and 2.0 does not.
        surface("slab", {-10, 1.8f, -10}, {5, 0.2f, 5});
        SceneObject* wall = world.CreateObject("wall");
        wall->transform().SetPosition({5, 1, -10});
        wall->AddComponent<BoxCollider>()->size = {1, 2, 6};
        wall->AddComponent<NavMeshObstacle>();
        NavMeshBuildSettings& s = world.Service<NavMeshWorld>().settings;
        s.agentRadius = c.radius;
        s.agentHeight = c.height;
        s.agentMaxClimb = c.climb;
    });
    w.LoadScene("Yard");
    w.Advance(1.0 / 30.0);
    auto& nav = w.Service<NavMeshWorld>();
    ASSERT_TRUE(nav.hasMesh());

    // The mesh keeps the agent radius clear of the carved wall (its west face is at x = 4.5).
    NavMeshHit hit;
    ASSERT_TRUE(nav.SamplePosition({4.4f, 0, -10}, hit, 3));
    EXPECT_NEAR(4.5f - hit.position.x, c.radius, 0.31f);
    // The nearest mesh is about half the wall plus the radius away, 0.8 for the smaller agent, so
    // a search of 0.4 cannot reach it.
    EXPECT_FALSE(nav.SamplePosition({5, 0, -10}, hit, 0.4f));

    NavMeshPath path;
    // Succeeds for both agents; only the status tells whether the platform was reached, since a
    // path that ends at the foot of the step is partial.
    ASSERT_TRUE(nav.CalculatePath({0, 0, 10}, {10, 0.3f, 10}, path));
    EXPECT_EQ(path.status == NavMeshPathStatus::PathComplete, c.platformReached);
    // The slab reaches 2.5 to each side, so a radius of 0.5 cannot find open ground beyond it and
    // the answer depends on the headroom alone.
    EXPECT_EQ(nav.SamplePosition({-10, 0, -10}, hit, 0.5f), c.underSlabWalkable);

    // An agent that appears later (a spawned creature) finds the mesh.
    SceneObject* wolf = w.CreateObject("wolf");
    wolf->transform().SetPosition({0, 0, 0});
    auto* agent = wolf->AddComponent<NavMeshAgent>();
    EXPECT_TRUE(agent->isOnNavMesh());
}

TEST(NavigationScenes, SceneWithoutAgentsStillGetsItsMesh) {
    Logger::SetConsole(false);
    World w;
    // Nothing in this scene function asks for the navigation service; the surface's Awake has to
    // do it, or the load would pass without a build.
    w.RegisterScene("Meadow", [](World& world) {
        SceneObject* o = world.CreateObject("floor");
        o->transform().SetPosition({0, -0.5f, 0});
        o->AddComponent<NavMeshSurface>();
        o->AddComponent<BoxCollider>()->size = {20, 1, 20};
    });
    w.LoadScene("Meadow");
    w.Advance(1.0 / 30.0);
    auto* nav = w.FindService<NavMeshWorld>();
    ASSERT_NE(nav, nullptr);
    EXPECT_TRUE(nav->hasMesh());
}

struct BadBuildCase {
    const char* name;
    std::function<void(NavMeshBuildSettings&)> spoil;
};

class NavBadBuild : public Navigation, public ::testing::WithParamInterface<BadBuildCase> {};

// The refused build also takes away the old mesh, so an agent that had a route loses both its link
// and its path.
TEST_P(NavBadBuild, IsRefusedWithAWarningAndAgentsLeaveTheMesh) {
    NavMeshAgent* a = Agent({-8, 0, 0});
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(a->SetDestination({8, 0, 0}));
    Vector3 at = a->transform().position();
    GetParam().spoil(nav.settings);
    LogCapture log(w.logger);
    EXPECT_FALSE(nav.Build());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_FALSE(nav.hasMesh());
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->hasPath());
    w.RunFor(0.2);  // agents without a mesh do nothing
    EXPECT_EQ(a->transform().position(), at);
}

// Each row spoils the settings in a different way. For the height of 40, a cellHeight of 0.1 would
// mean 400 cells, beyond the limit of 255.
INSTANTIATE_TEST_SUITE_P(
    Settings, NavBadBuild,
    ::testing::Values(
        BadBuildCase{"RadiusNaN", [](NavMeshBuildSettings& s) { s.agentRadius = NAN; }},
        BadBuildCase{"HeightZero", [](NavMeshBuildSettings& s) { s.agentHeight = 0; }},
        BadBuildCase{"HeightBeyondSpanRange", [](NavMeshBuildSettings& s) { s.agentHeight = 40; }},
        BadBuildCase{"ClimbNegative", [](NavMeshBuildSettings& s) { s.agentMaxClimb = -1; }},
        BadBuildCase{"CellSizeInfinite", [](NavMeshBuildSettings& s) { s.cellSize = INFINITY; }},
        BadBuildCase{"CellsTooSmallForTheWorld",
                     [](NavMeshBuildSettings& s) {
                         // Aimed at the tile limit, not the settings check: a radius of 0.5 would
                         // be 500 cells and fail earlier, while 0.1 is 100. With a tileSize of 64
                         // a tile is 0.064 m wide, and 40 m need about 625 a side, far more than
                         // 16384 in all.
                         s.cellSize = 0.001f;
                         s.agentRadius = 0.1f;
                     }},
        BadBuildCase{"TileHuge", [](NavMeshBuildSettings& s) { s.tileSize = 1 << 20; }},
        BadBuildCase{"SlopeNaN", [](NavMeshBuildSettings& s) { s.agentMaxSlope = NAN; }},
        BadBuildCase{"RegionAreaNaN", [](NavMeshBuildSettings& s) { s.minRegionArea = NAN; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Navigation, UpdateAreaRejectsNonFiniteAreasAndClampsFarOnes) {
    int polys = nav.polygonCount();
    LogCapture log(w.logger);
    EXPECT_FALSE(nav.UpdateArea(Bounds({NAN, 0, 0}, {1, 1, 1})));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    // The values are finite, so the area is accepted; the tile range comes out empty and the call
    // still returns true.
    EXPECT_TRUE(nav.UpdateArea(Bounds({1e30f, 0, -1e30f}, {1, 1, 1})));  // beyond the mesh: nothing to do
    EXPECT_TRUE(nav.UpdateArea(Bounds({0, 0, 0}, {1e30f, 10, 1e30f})));  // everything
    // Rebuilding unchanged geometry must give the same number of polygons as before.
    EXPECT_EQ(nav.polygonCount(), polys);
    EXPECT_EQ(log.lines().size(), 1u);
}

// The two agents lie on opposite sides of each threshold, so both flags are seen true and false.
INSTANTIATE_TEST_SUITE_P(Agents, NavigationSceneSettings,
                         ::testing::Values(SceneSettingsCase{"SmallClimber", 0.3f, 1.5f, 0.4f, true, true},
                                           SceneSettingsCase{"WideTallNoClimb", 0.9f, 2.0f, 0.2f, false,
                                                             false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A scene that names its ground and its scenery by layer instead of marking objects: floor blocks of
// different heights on the ground layer, a hut on the scenery layer, a crate that is a rigid body and a
// creature that is an agent (neither of them is scenery).
TEST(NavigationLayers, GroundAndSceneryLayersBuildTheMeshWithoutMarkers) {
    Logger::SetConsole(false);
    World w;
    NavMeshWorld& nav = w.Service<NavMeshWorld>();
    constexpr int kGround = 9, kScenery = 0, kOther = 12;
    // No surface or obstacle components are used, so these two masks alone select the colliders.
    nav.settings.walkableLayers = LayerMask::Bit(kGround);
    nav.settings.obstacleLayers = LayerMask::Bit(kScenery);
    nav.settings.agentMaxClimb = 0.5f;
    auto box = [&w](const char* name, int layer, Vector3 centre, Vector3 size) {
        SceneObject* o = w.CreateObject(name);
        o->layer = layer;
        o->transform().SetPosition(centre);
        o->AddComponent<BoxCollider>()->size = size;
        return o;
    };
    // Two 10 m blocks side by side, the second 0.3 m higher (a step an agent climbs).
    box("block_a", kGround, {-5, -0.5f, 0}, {10, 1, 10});
    box("block_b", kGround, {5, -0.2f, 0}, {10, 1, 10});
    box("hut", kScenery, {-5, 1.5f, 0}, {3, 3, 3});
    box("elsewhere", kOther, {20, -0.5f, 0}, {10, 1, 10});  // neither ground nor scenery
    // Stands on the higher block: its 1 m box is centred at 0.8 and reaches down to 0.3. On the
    // scenery layer it would block that ground if its rigid body did not exempt it.
    box("crate", kScenery, {5, 0.8f, 3}, {1, 1, 1})->AddComponent<Rigidbody>();
    SceneObject* creature = box("creature", kScenery, {5, 0.8f, -3}, {1, 1, 1});
    creature->AddComponent<NavMeshAgent>();
    ASSERT_TRUE(nav.Build());

    NavMeshHit hit;
    // The ground of both blocks, the higher one at its own height.
    ASSERT_TRUE(nav.SamplePosition({3, 0.3f, 0}, hit, 0.5f));  // heights lie within a few cells
    EXPECT_NEAR(hit.position.y, 0.3f, 0.25f);
    // The hut's roof is not walkable and neither is the ground under it.
    EXPECT_FALSE(nav.SamplePosition({-5, 3, 0}, hit, 0.5f));
    ASSERT_TRUE(nav.SamplePosition({-5, 0, 0}, hit, 3));
    // The larger of the two offsets is beyond 1.5, the hut's half width, so the point found lies
    // outside its square footprint.
    EXPECT_GT(std::max(std::fabs(hit.position.x + 5), std::fabs(hit.position.z)), 1.5f);
    // The rigid body and the agent leave the ground under them free.
    EXPECT_TRUE(nav.SamplePosition({5, 0.3f, 3}, hit, 0.3f));
    // Were these boxes treated as scenery, the nearest ground would be at least 0.5 away, out of
    // reach of a 0.3 radius.
    EXPECT_TRUE(nav.SamplePosition({5, 0.3f, -3}, hit, 0.3f));
    // Colliders on other layers are not part of the mesh.
    EXPECT_FALSE(nav.SamplePosition({22, 0, 0}, hit, 0.5f));
    // One connected surface: from the first block over the step onto the second.
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath({-8, 0, 4}, {8, 0.3f, -4}, path));
    // A complete path means that the 0.3 m step at x = 0 joins the two blocks, which the climb of
    // 0.5 allows.
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}
