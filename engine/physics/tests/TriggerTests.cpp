// Trigger enter/exit: once per pair, including colliders that leave by being disabled, deactivated or
// destroyed; which pairs count; delivery to a rigid body's object.
#include <functional>

#include "PhysicsTestKit.h"

using namespace ew;
using namespace ew::test;

namespace {

// Recorders on both sides write to the shared journal j. A line names the recorder's object, then
// the event, then the object of the other collider, so one overlap normally gives two lines.
class Triggers : public PhysicsFixture {
  protected:
    // A static 4 m trigger zone at the origin.
    BoxCollider* Zone() {
        auto* z = Box("zone", {0, 0, 0}, {4, 4, 4}, 0, true);
        z->gameObject()->AddComponent<TriggerRecorder>(&j);
        return z;
    }
    // A kinematic ball that scripts move through its transform; it starts far away.
    SphereCollider* Visitor() {
        auto* s = Sphere("visitor", {-10, 0, 0}, 0.5f);
        // The visitor needs a body because two static colliders do not form a pair. Being
        // kinematic, it stays where a test puts it.
        s->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
        s->gameObject()->AddComponent<TriggerRecorder>(&j);
        return s;
    }
};

struct LeaveCase {
    const char* name;
    // Ends the overlap in one particular way. It runs between steps, while the visitor is inside
    // the zone.
    std::function<void(World&, BoxCollider* zone, SphereCollider* visitor)> leave;
};

class LeaveWhileInside : public Triggers, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveWhileInside, EnterOnceThenExitOnce) {
    auto* zone = Zone();
    auto* visitor = Visitor();
    Steps(2);
    EXPECT_TRUE(j.lines.empty());
    visitor->transform().SetPosition({0, 0, 0});
    // One step would be enough to enter. The extra ones show that staying inside does not report
    // the enter again.
    Steps(3);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"zone enter visitor", "visitor enter zone"}));
    // From here on the journal holds only what the leaving causes, so a repeated enter would be
    // noticed.
    j.lines.clear();

    GetParam().leave(w, zone, visitor);
    Steps(5);
    // Events are counted and not compared as a list, so the order of the two exits is left open.
    EXPECT_EQ(j.Count("zone exit visitor"), 1);
    // The visitor's recorder was added after its collider, so it is still enabled when the collider
    // leaves, even when the whole object goes.
    EXPECT_EQ(j.Count("visitor exit zone"), 1);
    EXPECT_EQ(j.Count("zone enter visitor") + j.Count("visitor enter zone"), 0);
    EXPECT_EQ(physics.triggerPairCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeaveWhileInside,
    ::testing::Values(
        LeaveCase{"MovesOut",
                  [](World&, BoxCollider*, SphereCollider* v) {
                      v->transform().SetPosition({10, 0, 0});
                  }},
        LeaveCase{"ColliderDisabled", [](World&, BoxCollider*, SphereCollider* v) { v->SetEnabled(false); }},
        LeaveCase{"ObjectDeactivated",
                  [](World&, BoxCollider*, SphereCollider* v) { v->gameObject()->SetActive(false); }},
        LeaveCase{"ObjectDestroyed",
                  [](World& w, BoxCollider*, SphereCollider* v) { w.Destroy(v->gameObject()); }},
        LeaveCase{"TriggerDisabled", [](World&, BoxCollider* z, SphereCollider*) { z->SetEnabled(false); }},
        LeaveCase{"BodyRemoved",
                  [](World& w, BoxCollider*, SphereCollider* v) {
                      // Losing the rigid body makes the visitor static: static-static pairs end.
                      w.Destroy(v->GetComponent<Rigidbody>());
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Triggers, ReenablingInsideEntersAgain) {
    Zone();
    auto* v = Visitor();
    v->transform().SetPosition({0, 0, 0});
    Steps(2);
    // The visitor does not move in this test: switching its collider off and on is the only cause
    // of the exit and the second enter.
    v->SetEnabled(false);
    Steps(2);
    v->SetEnabled(true);
    Steps(2);
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"zone enter visitor", "visitor enter zone", "zone exit visitor",
                                        "visitor exit zone", "zone enter visitor", "visitor enter zone"}));
}

struct PairRule {
    const char* name;
    // When false, the visitor is the trigger instead, so exactly one of the two is a trigger in
    // each case.
    bool zoneIsTrigger;
    int visitorBody;  // 0 none (static), 1 kinematic, 2 dynamic without gravity
    bool ignoreLayers;
    bool expectEvents;
};

class PairRules : public Triggers, public ::testing::WithParamInterface<PairRule> {};

TEST_P(PairRules, DecideWhetherEventsHappen) {
    const PairRule& r = GetParam();
    auto* zone = Box("zone", {0, 0, 0}, {4, 4, 4}, 0, r.zoneIsTrigger);
    zone->gameObject()->AddComponent<TriggerRecorder>(&j);
    // The visitor starts in the middle of the zone, so the shapes overlap from the first step and
    // only the rule decides. It is on layer 8, the zone on layer 0.
    auto* v = Sphere("visitor", {0, 0, 0}, 0.5f, 8, !r.zoneIsTrigger);
    if (r.visitorBody > 0) {
        auto* rb = v->gameObject()->AddComponent<Rigidbody>();
        rb->isKinematic = r.visitorBody == 1;
        // Without this the dynamic visitor would start to fall.
        rb->useGravity = false;
    }
    // Set before the first step, so the pair never forms. Ending a pair that already exists is
    // tested separately below.
    if (r.ignoreLayers) physics.IgnoreLayerCollision(0, 8);
    Steps(3);
    EXPECT_EQ(j.Count("zone enter visitor"), r.expectEvents ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, PairRules,
                         ::testing::Values(PairRule{"StaticTriggerStaticCollider", true, 0, false, false},
                                           PairRule{"StaticTriggerKinematicBody", true, 1, false, true},
                                           PairRule{"StaticTriggerDynamicBody", true, 2, false, true},
                                           PairRule{"StaticColliderKinematicTrigger", false, 1, false, true},
                                           PairRule{"IgnoredLayers", true, 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Triggers, LayerMatrixChangeEndsAnExistingPair) {
    Zone();
    auto* v = Visitor();
    v->gameObject()->layer = 8;
    v->transform().SetPosition({0, 0, 0});
    Steps(2);
    ASSERT_EQ(j.Count("zone enter visitor"), 1);
    // The layers are given in the opposite order to the case above; the rule holds for the pair
    // either way round.
    physics.IgnoreLayerCollision(8, 0);
    Steps(2);
    EXPECT_EQ(j.Count("zone exit visitor"), 1);
    // Passing false allows the pair again. The visitor is still inside, so this counts as a new
    // enter and brings the total to 2.
    physics.IgnoreLayerCollision(8, 0, false);
    Steps(2);
    EXPECT_EQ(j.Count("zone enter visitor"), 2);
}

TEST_F(Triggers, ChildColliderReportsToItsBodyObject) {
    Zone();
    SceneObject* player = Object("player", {-10, 0, 0});
    player->AddComponent<Rigidbody>()->isKinematic = true;
    player->AddComponent<TriggerRecorder>(&j);
    SceneObject* hand = w.CreateObject("hand", player);
    hand->transform().localPosition = {1, 0, 0};
    // The hand has a collider but no body of its own, so it belongs to the player's body.
    hand->AddComponent<SphereCollider>()->radius = 0.2f;
    Steps(1);
    player->transform().SetPosition({-2.5f, 0, 0});  // the hand (at x = -1.5) is inside, the body is not
    Steps(2);
    // The two sides differ: the zone is told which collider came in (the hand), while the
    // visitor's event goes to the object with the body (the player).
    EXPECT_EQ(j.lines, (std::vector<std::string>{"zone enter hand", "player enter zone"}));
}

TEST_F(Triggers, DynamicBodyFallingThroughATriggerEntersAndExits) {
    Zone();
    auto* ball = Sphere("visitor", {0, 6, 0}, 0.5f);
    ball->gameObject()->AddComponent<Rigidbody>();
    // The ball touches the zone's top after 3.5 m (about 0.84 s) and is clear of its bottom after
    // 8.5 m (about 1.32 s), so 2 s cover both. Only the zone has a recorder, hence two lines.
    Steps(100);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"zone enter visitor", "zone exit visitor"}));
}

TEST_F(Triggers, RestingBodySeesATriggerThatAppearsAroundIt) {
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto* log = Box("log", {0, 0.25f, 0}, {1, 0.5f, 0.5f});
    log->gameObject()->AddComponent<Rigidbody>();
    Steps(200);  // long enough to come to rest and fall asleep
    // The zone also overlaps the ground, but both are static, so the log is the only possible
    // partner.
    auto* zone = Box("zone", {0, 0, 0}, {3, 3, 3}, 0, true);
    zone->gameObject()->AddComponent<TriggerRecorder>(&j);
    Steps(2);
    EXPECT_EQ(j.Count("zone enter log"), 1);
    zone->transform().SetPosition({10, 0, 0});  // moved away by its transform: the resting log sees it go
    Steps(2);
    EXPECT_EQ(j.Count("zone exit log"), 1);
}

TEST_F(Triggers, GrowingSphereTriggerEnters) {
    auto* fire = Sphere("fire", {0, 0, 0}, 1.0f, 0, true);
    fire->gameObject()->AddComponent<TriggerRecorder>(&j);
    auto* v = Visitor();
    v->transform().SetPosition({3, 0, 0});
    Steps(2);
    EXPECT_TRUE(j.lines.empty());
    // At radius 1 the fire ends at x = 1 and the visitor begins at 2.5. Nothing moves afterwards,
    // so the changed radius alone must lead to the enter.
    fire->radius = 3.0f;
    Steps(2);
    EXPECT_EQ(j.Count("fire enter visitor"), 1);
}

TEST_F(Triggers, HandlerThatDisablesTheOtherSideGetsConsistentEvents) {
    // The zone's handler switches the visitor's collider off on enter: the visitor must not see an
    // enter after its exit.
    struct Killer : Component {
        // Changes the pair while its enter is still being delivered, before the visitor's side has
        // had its turn.
        void OnTriggerEnter(Collider* other) override { other->SetEnabled(false); }
    };
    auto* zone = Zone();
    zone->gameObject()->AddComponent<Killer>();
    auto* v = Visitor();
    v->transform().SetPosition({0, 0, 0});
    Steps(3);
    // The visitor gets an exit without an earlier enter. That is accepted here; an enter arriving
    // after the exit is not.
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"zone enter visitor", "zone exit visitor", "visitor exit zone"}));
    EXPECT_EQ(physics.triggerPairCount(), 0u);
}

TEST_F(Triggers, WorldTeardownWithPairsInsideIsSafe) {
    // Made on the heap so that the test can destroy it while the pair is still active. The
    // recorder keeps a pointer to j2, which outlives the world because it is only gone at the end
    // of the test.
    auto* w2 = new World();
    TriggerJournal j2;
    auto* z = w2->CreateObject("zone")->AddComponent<BoxCollider>();
    z->isTrigger = true;
    z->gameObject()->AddComponent<TriggerRecorder>(&j2);
    auto* v = w2->CreateObject("visitor")->AddComponent<SphereCollider>();
    v->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
    w2->RunFor(0.1, 0.02);
    ASSERT_EQ(j2.Count("zone enter visitor"), 1);
    delete w2;
    // Teardown may report the exit once or not at all, but not twice.
    EXPECT_LE(j2.Count("zone exit visitor"), 1);
}

}  // namespace
