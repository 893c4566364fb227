/*
 * Pins down the order and number of lifecycle callbacks, along with scene loading, templates,
 * per-world singletons, frame timing and transform math. A probe component writes each callback it
 * receives into a journal, and the tests drive a world with Advance or RunFor and compare the
 * journal with what they expect. Time comes from the world's own virtual clock, so the frame
 * lengths are exact inputs and no test waits. Each journal is declared before its world: the
 * world's destructor still sends OnDisable and OnDestroy, which write to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/World.h"

using namespace ew;

namespace {

// Records every lifecycle call into a shared journal.
struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    // Matches whole lines, so "c.Awake" does not count entries of a probe with another id.
    int Count(const std::string& s) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), s));
    }
};

class Probe : public Component {
  public:
    // The journal is borrowed and has to outlive the component.
    Probe(Journal* j, std::string id) : j_(j), id_(std::move(id)) {}
    void Awake() override { j_->Add(id_ + ".Awake"); }
    void OnEnable() override { j_->Add(id_ + ".OnEnable"); }
    void Start() override { j_->Add(id_ + ".Start"); }
    void FixedUpdate() override { j_->Add(id_ + ".FixedUpdate"); }
    void Update() override {
        j_->Add(id_ + ".Update");
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override { j_->Add(id_ + ".LateUpdate"); }
    void OnDisable() override { j_->Add(id_ + ".OnDisable"); }
    void OnDestroy() override { j_->Add(id_ + ".OnDestroy"); }
    // Optional action run inside Update, for tests that change the world in the middle of a frame.
    std::function<void()> onUpdate;
    int setBeforeAwake = 0;

  private:
    Journal* j_;
    std::string id_;
};

// Overrides no callback; it serves as a type for the component finders to look up.
class DataOnly : public Component {};

}  // namespace

TEST(Lifecycle, FirstFrameOrderIsAwakeEnableStartFixedUpdateLate) {
    Journal j;
    World w;
    auto* o = w.CreateObject("a");
    o->AddComponent<Probe>(&j, "a");
    // On an active object outside a build, both callbacks run within AddComponent itself.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    j.lines.clear();
    // Exactly one fixed step long, so FixedUpdate runs once, and Start has to come before it.
    w.Advance(0.02);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    w.Advance(0.01);  // no fixed step due yet
    EXPECT_EQ(j.Count("a.FixedUpdate"), 1);
    EXPECT_EQ(j.Count("a.Start"), 1);
}

TEST(Lifecycle, BuildScopeDefersAwakeUntilTheTreeIsBuilt) {
    Journal j;
    World w;
    Probe* p = nullptr;
    {
        World::BuildScope build(w);
        auto* root = w.CreateObject("root");
        p = root->AddComponent<Probe>(&j, "root");
        w.CreateObject("child", root)->AddComponent<Probe>(&j, "child");
        // Both components are registered by now, but they wait in the pending list until the scope
        // closes.
        EXPECT_TRUE(j.lines.empty());
        p->setBeforeAwake = 7;
    }
    // Components wake in the order they were added, each getting its OnEnable before the next
    // one's Awake.
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"root.Awake", "root.OnEnable", "child.Awake", "child.OnEnable"}));
}

TEST(Lifecycle, InactiveObjectIsNotAwokenUntilActivated) {
    Journal j;
    World w;
    auto* parent = w.CreateObject("p");
    parent->SetActive(false);
    auto* child = w.CreateObject("c", parent);
    // The parent is off, so the component is neither awoken nor started, and it sits in the start
    // list during the frame below.
    child->AddComponent<Probe>(&j, "c");
    w.Advance(0.02);
    EXPECT_TRUE(j.lines.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    // Only the effective state is affected by the parent; the child's own flag stays set.
    EXPECT_TRUE(child->activeSelf());

    parent->SetActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    // Switching off and on again gives one more OnDisable and OnEnable, while Awake stays at one
    // call for the component's lifetime.
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(j.Count("c.Awake"), 1);
    EXPECT_EQ(j.Count("c.OnDisable"), 1);
    EXPECT_EQ(j.Count("c.OnEnable"), 2);
}

TEST(Lifecycle, ActivationPropagatesButRespectsChildrenOwnFlags) {
    Journal j;
    World w;
    auto* a = w.CreateObject("a");
    auto* b = w.CreateObject("b", a);
    auto* c = w.CreateObject("c", b);
    b->AddComponent<Probe>(&j, "b");
    // Switched off before its probe is added, so c has not been awoken when the changes further up
    // begin.
    c->SetActive(false);
    c->AddComponent<Probe>(&j, "c");
    j.lines.clear();

    a->SetActive(false);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"b.OnDisable"}));
    j.lines.clear();
    a->SetActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"b.OnEnable"}));  // c stays inactive by its own flag
    j.lines.clear();
    // First activation of c, hence an Awake here where b got only OnEnable.
    c->SetActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
}

TEST(Lifecycle, ReparentingUnderInactiveParentDisables) {
    Journal j;
    World w;
    auto* hidden = w.CreateObject("hidden");
    hidden->SetActive(false);
    auto* o = w.CreateObject("o");
    o->AddComponent<Probe>(&j, "o");
    j.lines.clear();
    // Only the parent changes and no SetActive is called on o, yet its effective state flips and
    // the callbacks follow.
    o->transform().SetParent(&hidden->transform());
    EXPECT_EQ(j.lines, (std::vector<std::string>{"o.OnDisable"}));
    o->transform().SetParent(nullptr);
    EXPECT_EQ(j.Count("o.OnEnable"), 1);
}

TEST(Lifecycle, DisabledComponentGetsNoUpdatesAndStartWaits) {
    Journal j;
    World w;
    auto* o = w.CreateObject("o");
    auto* p = o->AddComponent<Probe>(&j, "p");
    // Awake and OnEnable have already run at this point; what is held back is Start and the
    // updates.
    p->SetEnabled(false);
    w.Advance(0.05);
    EXPECT_EQ(j.Count("p.Start"), 0);
    EXPECT_EQ(j.Count("p.Update"), 0);
    p->SetEnabled(true);
    // The component stayed in the start list, so Start and the first Update come in the same
    // frame.
    w.Advance(0.05);
    EXPECT_EQ(j.Count("p.Start"), 1);
    EXPECT_EQ(j.Count("p.Update"), 1);
}

TEST(Lifecycle, DestroyIsDeferredToEndOfFrameAndRefsReadNull) {
    Journal j;
    World w;
    auto* a = w.CreateObject("a");
    auto* b = w.CreateObject("b");
    auto* pa = a->AddComponent<Probe>(&j, "a");
    b->AddComponent<Probe>(&j, "b");
    Ref<SceneObject> refB(b);
    Ref<Probe> refPa(pa);
    // a destroys b during its Update, before b's Update: b still updates this frame.
    pa->onUpdate = [&] {
        // Destroy only marks b here. The update loop skips destroyed components, not marked
        // objects, so b gets its Update and is torn down at the end of the frame.
        if (refB) w.Destroy(refB.get());  // b is gone after the first frame
    };
    w.Advance(0.02);
    EXPECT_EQ(j.Count("b.Update"), 1);
    EXPECT_EQ(j.Count("b.OnDisable"), 1);
    EXPECT_EQ(j.Count("b.OnDestroy"), 1);
    EXPECT_FALSE(refB);
    EXPECT_TRUE(refPa);
    EXPECT_EQ(w.Find("b"), nullptr);

    w.Destroy(a);
    // The second call returns early because the object is already marked.
    w.Destroy(a);  // twice is harmless
    w.Advance(0.02);
    EXPECT_EQ(j.Count("a.OnDestroy"), 1);
    EXPECT_FALSE(refPa);
}

TEST(Lifecycle, DestroyingParentDestroysChildrenAndDelayedDestroyWaitsGameTime) {
    Journal j;
    World w;
    auto* p = w.CreateObject("p");
    w.CreateObject("c", p)->AddComponent<Probe>(&j, "c");
    w.Destroy(p, 1.0f);
    // Nine frames bring game time to about 0.9 s, short of the 1 s due time.
    w.RunFor(0.9, 0.1);
    EXPECT_EQ(j.Count("c.OnDestroy"), 0);
    // Two more frames reach about 1.1 s, clearly past the due time, so rounding cannot decide the
    // result.
    w.RunFor(0.2, 0.1);
    EXPECT_EQ(j.Count("c.OnDestroy"), 1);
    EXPECT_TRUE(w.objects().empty());
}

// Many objects destroyed in one frame go together at its end: each is torn down (children with it), in
// the order the objects were made, and the parent keeps its other children in their order.
TEST(Lifecycle, ManyDestroyedInOneFrameGoTogetherAndSiblingsKeepTheirOrder) {
    Journal j;
    World w;
    auto* list = w.CreateObject("list");
    std::vector<SceneObject*> entries;
    for (int i = 0; i < 6; ++i) {
        entries.push_back(w.CreateObject("e" + std::to_string(i), list));
        // The probe sits on a child of each entry, so the journal also proves that subtrees go
        // with their root.
        w.CreateObject("label", entries.back())->AddComponent<Probe>(&j, "l" + std::to_string(i));
    }
    w.Advance(0.02);
    j.lines.clear();
    // Asked for out of order on purpose: teardown follows creation order, which gives 0, 2, 4.
    for (int i : {4, 0, 2}) w.Destroy(entries[i]);
    w.Advance(0.02);
    std::vector<std::string> destroyed;
    for (auto& line : j.lines)
        if (line.find(".OnDestroy") != std::string::npos) destroyed.push_back(line);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"l0.OnDestroy", "l2.OnDestroy", "l4.OnDestroy"}));
    std::vector<std::string> left;
    for (auto* ch : list->transform().children()) left.push_back(ch->gameObject()->name);
    EXPECT_EQ(left, (std::vector<std::string>{"e1", "e3", "e5"}));
    // The list itself plus three remaining entries with one label each, 7 objects in all.
    EXPECT_EQ(w.objects().size(), 1u + 3u * 2u);
    EXPECT_EQ(w.Find("e0"), nullptr);
}

TEST(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
    Journal j;
    World w;
    auto* o = w.CreateObject("o");
    auto* p = o->AddComponent<Probe>(&j, "p");
    bool added = false;
    p->onUpdate = [&] {
        // Without the flag each later Update would add another component.
        if (!added) {
            added = true;
            o->AddComponent<Probe>(&j, "late");
        }
    };
    w.Advance(0.02);
    // Awake runs at once inside AddComponent, but the update loop fixed its length before the
    // addition, so Update waits.
    EXPECT_EQ(j.Count("late.Awake"), 1);
    EXPECT_EQ(j.Count("late.Update"), 0);
    w.Advance(0.02);
    EXPECT_EQ(j.Count("late.Start"), 1);
    EXPECT_EQ(j.Count("late.Update"), 1);
}

TEST(Lifecycle, FindersSeeOnlyActiveLiveObjects) {
    Journal j;
    World w;
    auto* a = w.CreateObject("player");
    a->tag = "Player";
    auto* b = w.CreateObject("other");
    b->tag = "Player";
    b->SetActive(false);
    // The only DataOnly at this point is on an inactive object, so a plain search finds nothing
    // and one that includes inactive objects does.
    b->AddComponent<DataOnly>();
    EXPECT_EQ(w.FindWithTag("Player"), a);
    EXPECT_EQ(w.FindObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(w.FindObjectOfType<DataOnly>(), nullptr);
    EXPECT_NE(w.FindObjectOfType<DataOnly>(true), nullptr);
    auto* child = w.CreateObject("hand", a);
    child->AddComponent<DataOnly>();
    EXPECT_EQ(a->GetComponentInChildren<DataOnly>(), child->GetComponent<DataOnly>());
    // The search upwards begins with the object itself, so it finds the child's own component.
    EXPECT_EQ(child->GetComponentInParent<DataOnly>(), child->GetComponent<DataOnly>());
    EXPECT_EQ(a->transform().Find("hand"), &child->transform());
}

TEST(Scenes, LoadReplacesObjectsKeepsSurvivorsAndRaisesLoaded) {
    Journal j;
    World w;
    w.RegisterScene("Menu",
                    [&](World& world) { world.CreateObject("menuThing")->AddComponent<Probe>(&j, "menu"); });
    w.RegisterScene("Game",
                    [&](World& world) { world.CreateObject("gameThing")->AddComponent<Probe>(&j, "game"); });
    auto* keeper = w.CreateObject("keeper");
    // Survives both loads below, although no scene builder creates it.
    w.DontDestroyOnLoad(keeper);
    std::vector<std::string> loaded;
    w.sceneLoaded.Add([&](const std::string& n) {
        loaded.push_back(n);
        // The new scene is built and awoken when the event is raised.
        EXPECT_NE(w.Find(n == "Menu" ? "menuThing" : "gameThing"), nullptr);
    });
    w.LoadScene("Menu");
    // The request is only pending; the swap happens at the end of the next Advance.
    EXPECT_TRUE(w.isLoadingScene());
    w.Advance(0.02);
    EXPECT_EQ(w.activeSceneName(), "Menu");
    w.LoadScene("Game");
    w.Advance(0.02);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Menu", "Game"}));
    EXPECT_EQ(w.Find("menuThing"), nullptr);
    EXPECT_NE(w.Find("keeper"), nullptr);
    // The Menu object is torn down by the second load, with its callbacks, and not just dropped.
    EXPECT_EQ(j.Count("menu.OnDestroy"), 1);
    // An unknown name is logged as an error and leaves nothing pending.
    w.LoadScene("Nowhere");  // unknown: ignored
    EXPECT_FALSE(w.isLoadingScene());
}

TEST(Templates, InstantiateBuildsTreeNamedLikeTemplate) {
    Journal j;
    World w;
    w.RegisterTemplate("Wolf", [&](World& world) {
        // This name is overwritten with the template's name once the builder returns.
        auto* root = world.CreateObject("ignored");
        root->AddComponent<Probe>(&j, "wolf");
        world.CreateObject("Head", root);
        return root;
    });
    auto* wolf = w.Instantiate("Wolf", {1, 2, 3});
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(wolf->name, "Wolf");
    EXPECT_EQ(wolf->transform().position(), Vector3(1, 2, 3));
    EXPECT_EQ(wolf->transform().childCount(), 1);
    // The count shows that the probe was awoken by the time Instantiate returned.
    EXPECT_EQ(j.Count("wolf.Awake"), 1);
    EXPECT_EQ(w.Instantiate("Nope"), nullptr);
}

TEST(Worlds, SingletonsAndCurrentAreScopedPerWorld) {
    struct Boss : Component, WorldSingleton<Boss> {
        // Runs with world a current, because Register opens a Scope around Awake. That is how the
        // instance ends up in a and not in b.
        void Awake() override { SetInstance(this); }
    };
    World a({.name = "a"}), b({.name = "b"});
    auto* ba = a.CreateObject("boss")->AddComponent<Boss>();
    EXPECT_EQ(a.Instance<Boss>(), ba);
    EXPECT_EQ(b.Instance<Boss>(), nullptr);
    {
        // The static Instance() looks in the current world, so the same call gives different
        // answers in the two blocks.
        World::Scope s(b);
        EXPECT_EQ(Boss::Instance(), nullptr);
    }
    {
        World::Scope s(a);
        EXPECT_EQ(Boss::Instance(), ba);
    }
    // Destroying the object must also clear the singleton, or the world would keep pointing at a
    // freed component.
    a.Destroy(ba->gameObject());
    a.Advance(0.02);
    EXPECT_EQ(a.Instance<Boss>(), nullptr);
}

TEST(Time, ScaleZeroStopsGameTimeButNotRealTime) {
    World w;
    // Below the maximum frame delta, so no game time is cut off.
    w.Advance(0.25);
    w.time.timeScale = 0;
    w.Advance(0.5);
    EXPECT_NEAR(w.time.time, 0.25, 1e-9);
    EXPECT_FLOAT_EQ(w.time.deltaTime, 0.0f);
    EXPECT_NEAR(w.time.realtimeSinceStartup, 0.75, 1e-9);
    w.time.timeScale = 2;
    // 0.1 s at double speed adds 0.2 s of game time to the 0.25 s from before the pause.
    w.Advance(0.1);
    EXPECT_NEAR(w.time.time, 0.45, 1e-6);
}

TEST(Time, FixedStepsFollowTheAccumulatorAndAreCapped) {
    Journal j;
    World w;
    w.CreateObject("o")->AddComponent<Probe>(&j, "p");
    w.Advance(0.1);  // five 20 ms steps
    EXPECT_EQ(j.Count("p.FixedUpdate"), 5);
    j.lines.clear();
    // The frame is cut to 1/3 s, which holds 16 whole steps of 20 ms; the cap itself is 17.
    w.Advance(10.0);  // a long stall is cut to the maximum frame delta
    EXPECT_LE(j.Count("p.FixedUpdate"), 17);
    EXPECT_NEAR(w.time.deltaTime, 1.0f / 3.0f, 1e-5f);
}

TEST(Transforms, WorldPoseFollowsParentAndReparentingKeepsIt) {
    World w;
    auto* parent = w.CreateObject("parent");
    auto* child = w.CreateObject("child", parent);
    parent->transform().localPosition = {10, 0, 0};
    parent->transform().localRotation = Quaternion::Euler(0, 90, 0);
    parent->transform().localScale = {2, 2, 2};
    child->transform().localPosition = {0, 0, 1};
    // The child's local z of 1 is scaled to 2, turned onto +X and added to the parent's x of 10,
    // giving 12.
    Vector3 p = child->transform().position();
    EXPECT_NEAR(p.x, 12.0f, 1e-4f);  // forward of a parent turned 90 degrees is +X, scaled by 2
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    // The inverse undoes translation, rotation and scale, returning the local z of 1.
    Vector3 back = parent->transform().InverseTransformPoint(p);
    EXPECT_NEAR(back.z, 1.0f, 1e-4f);

    // Keeping the world pose folds the parent's scale into the child, so its localScale becomes 2.
    child->transform().SetParent(nullptr, true);
    EXPECT_NEAR(child->transform().position().x, 12.0f, 1e-4f);
    EXPECT_NEAR(child->transform().localScale.x, 2.0f, 1e-4f);
    child->transform().SetParent(&parent->transform(), false);  // local values kept
    EXPECT_NEAR(child->transform().localPosition.x, 12.0f, 1e-4f);
    // A parent cannot become its own child's child.
    parent->transform().SetParent(&child->transform());
    EXPECT_EQ(parent->transform().parent(), nullptr);
}
