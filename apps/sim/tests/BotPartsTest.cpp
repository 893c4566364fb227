// The pieces the runner's bots are built from, where a fault would not show as a failed run but as a
// bot that walks sideways or goes for the wrong thing: the view-relative stick, the stand-off spot and
// the nearest-thing queries; and the report's stretches of fire drained by raiders.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <engine/Json.h>
#include <engine/World.h>

#include "AI/CreatureCensus.h"
#include "AI/CreatureTarget.h"
#include "Body.h"
#include "Enviroment/Fireplace.h"
#include "Eyes.h"
#include "Hands.h"
#include "WorldWatch.h"

namespace {

TEST(BotStick, IsReadInTheViewsFrameAtWalkingDeflection) {
    struct Case {
        const char* what;
        float viewYaw;          // degrees, 0 looks along +z
        ew::Vector3 direction;  // where to walk, in the world
        ew::Vector2 stick;      // x right, y forward
    };
    const float k = sim::Hands::kWalkDeflection;
    const Case cases[] = {
        {"ahead", 0, {0, 0, 5}, {0, k}},
        {"right", 0, {3, 0, 0}, {k, 0}},
        {"behind", 0, {0, 0, -1}, {0, -k}},
        {"height is ignored", 0, {0, 9, 2}, {0, k}},
        {"view turned right: world +x is ahead", 90, {1, 0, 0}, {0, k}},
        {"view turned right: world +z is to the left", 90, {0, 0, 1}, {-k, 0}},
        {"view turned round: world +z is behind", 180, {0, 0, 1}, {0, -k}},
    };
    ew::World w;
    ew::SceneObject* view = w.CreateObject("view");
    for (const Case& c : cases) {
        view->transform().SetEulerAngles(ew::Vector3(0, c.viewYaw, 0));
        ew::Vector2 s = sim::Hands::ViewStick(view->transform(), c.direction);
        EXPECT_NEAR(s.x, c.stick.x, 1e-4f) << c.what;
        EXPECT_NEAR(s.y, c.stick.y, 1e-4f) << c.what;
    }
    // A view looking straight down still walks (its up vector gives no forward on the ground).
    view->transform().SetEulerAngles(ew::Vector3(90, 0, 0));
    EXPECT_GT(sim::Hands::ViewStick(view->transform(), ew::Vector3(0, 0, 1)).magnitude(), 0.5f);
    // Nowhere to go: no deflection.
    EXPECT_EQ(sim::Hands::ViewStick(view->transform(), ew::Vector3(0, 3, 0)).magnitude(), 0);
}

TEST(BotStandOff, IsOnTheWalkersSideOfTheTargetOnTheGround) {
    ew::Vector3 spot = sim::StandOff(ew::Vector3(10, 0, 0), ew::Vector3(0, 2, 0), 1.5f);
    EXPECT_NEAR(spot.x, 1.5f, 1e-5f);
    EXPECT_NEAR(spot.y, 2, 1e-5f);  // the target's height: only the ground distance counts
    EXPECT_NEAR(spot.z, 0, 1e-5f);
    EXPECT_NEAR(sim::Horizontal(spot, ew::Vector3(0, 0, 0)), 1.5f, 1e-5f);
    // Standing on the target: some side, at the distance.
    ew::Vector3 any = sim::StandOff(ew::Vector3(4, 0, 4), ew::Vector3(4, 0, 4), 2);
    EXPECT_NEAR(sim::Horizontal(any, ew::Vector3(4, 0, 4)), 2, 1e-5f);
}

// A creature as the hit interface shows it, without any game behaviour.
class FakeCreature : public ew::Component, public CreatureTarget {
  public:
    std::string kind = "Wolf";
    int health = 10;
    std::string_view CreatureKind() const override { return kind; }
    bool IsAlive() const override { return health > 0; }
    int CurrentHealth() const override { return health; }
    int MaxHealth() const override { return 10; }
    void SendHit(CreatureHitSource, ew::Vector3, int damage) override { health -= damage; }
};

class BotEyes : public ::testing::Test {
  protected:
    FakeCreature* Add(const char* name, ew::Vector3 at, const char* kind, int health = 10) {
        ew::SceneObject* o = w.CreateObject(name);
        o->transform().SetPosition(at);
        auto* c = o->AddComponent<FakeCreature>();
        c->kind = kind;
        c->health = health;
        return c;
    }
    ew::World w;
    sim::Eyes eyes{w};
    sim::Body me;  // at the origin
};

TEST_F(BotEyes, NearestCreatureIsTheClosestLiveOneOfTheKindWithinRange) {
    FakeCreature* far = Add("far wolf", {30, 0, 0}, "Wolf");
    FakeCreature* dead = Add("dead wolf", {2, 0, 0}, "Wolf", 0);
    FakeCreature* duck = Add("duck", {3, 0, 0}, "Duck");
    FakeCreature* wolf = Add("wolf", {0, 50, 6}, "Wolf");  // high above: the ground distance counts
    EXPECT_EQ(eyes.NearestCreature(me, 100), duck);
    EXPECT_EQ(eyes.NearestCreature(me, 100, "Wolf"), wolf);
    EXPECT_EQ(eyes.NearestCreature(me, 5, "Wolf"), nullptr);
    dead->health = 10;  // up again
    EXPECT_EQ(eyes.NearestCreature(me, 100, "Wolf"), dead);
    wolf->gameObject()->SetActive(false);  // hidden objects are not seen
    dead->health = 0;
    EXPECT_EQ(eyes.NearestCreature(me, 100, "Wolf"), far);
}

TEST_F(BotEyes, NearestKeepsOnlyWhatTheFilterAccepts) {
    Add("a", {1, 0, 0}, "Wolf");
    FakeCreature* b = Add("b", {0, 0, -2}, "Orc");
    Add("c", {4, 0, 0}, "Orc");
    auto* got = eyes.Nearest<FakeCreature>(me.position, sim::Eyes::kAnywhere,
                                           [](FakeCreature* c) { return c->kind == "Orc"; });
    EXPECT_EQ(got, b);
    EXPECT_EQ(eyes.Nearest<FakeCreature>(me.position, 1.0f, [](FakeCreature*) { return true; }), nullptr)
        << "the range is exclusive";
}

// The ground of an open orc house: what lies on it, or behind it on the straight way there, is left out;
// from on the ground any way off it is open.
TEST(BotOffLimits, LeavesOutTheGroundAndTheWaysAcrossIt) {
    const std::vector<sim::Eyes::OffLimits> ground = {{{70, 0, 60}, 45}};
    struct Case {
        const char* what;
        ew::Vector3 from, to;
        bool off;
    };
    const Case cases[] = {
        {"a tree by the camp", {0, 0, 0}, {10, 0, 5}, false},
        {"the pond at the house's edge", {0, 0, 0}, {40, 0, 40}, true},
        {"just outside the edge", {0, 0, 0}, {20, 0, 60}, false},
        {"behind the house: the way crosses it", {0, 0, 0}, {140, 0, 120}, true},
        {"beside the house: the way passes it", {0, 0, 0}, {-10, 0, 90}, false},
        {"height does not count", {0, 0, 0}, {70, 50, 60}, true},
        {"from on the ground, out", {60, 0, 50}, {0, 0, 0}, false},
        {"from on the ground, further in", {60, 0, 50}, {72, 0, 62}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::Eyes::OffLimitsWay(ground, c.from, c.to), c.off) << c.what;
    EXPECT_FALSE(sim::Eyes::OffLimitsWay({}, {0, 0, 0}, {70, 0, 60})) << "no open house";
}

// ---- the report's fire drains ------------------------------------------------------------------------

// Takes that follow each other within the gap make one stretch with the fire's fuel before its first take
// and after its last; a later take opens a new one; burning alone is no drain.
TEST(WorldWatchDrains, TakesCloseTogetherMakeOneStretchWithTheFuelBeforeAndAfter) {
    ew::World w;
    ew::World::Scope scope(w);
    auto* fire = w.CreateObject("Campfire")->AddComponent<Fireplace>();
    fire->currentFuel = 50;
    sim::WorldWatch watch(w);
    CreatureCensus& census = CreatureCensus::Of(w);
    auto frame = [&](double t, float burnt, float taken) {
        fire->currentFuel -= burnt + taken;
        if (taken > 0) census.DrainedFuel("Orc", taken);
        watch.AfterFrame(t);
    };
    frame(0, 0, 0);
    frame(1, 0.5f, 0);  // burning only
    frame(2, 0, 5);
    frame(3, 0.5f, 0);
    frame(4, 0, 5);
    frame(4 + sim::WorldWatch::kDrainGap + 0.5, 0.5f, 0);
    frame(5 + sim::WorldWatch::kDrainGap + 0.5, 0, 3);
    const ew::Json drains = watch.Report()["fire"]["drains"];
    ASSERT_EQ(drains.size(), 2u) << ew::JsonDump(drains);
    EXPECT_EQ(drains[0]["start"], 2.0);
    EXPECT_EQ(drains[0]["end"], 4.0);
    EXPECT_EQ(drains[0]["drained"], 10.0);
    EXPECT_EQ(drains[0]["fuelBefore"], 49.5);
    EXPECT_EQ(drains[0]["fuelAfter"], 39.0);
    EXPECT_EQ(drains[1]["drained"], 3.0);
    EXPECT_EQ(drains[1]["fuelBefore"], 38.5);
    EXPECT_EQ(drains[1]["fuelAfter"], 35.5);
}

}  // namespace
