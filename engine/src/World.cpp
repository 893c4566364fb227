/*
 * Runs a component-based world one frame at a time and owns its scene objects. Step is the heart:
 * it measures elapsed time, runs due fixed steps, starts new components, calls their update hooks,
 * then tears down what was marked for destruction and finally swaps scenes. Destroy and LoadScene
 * only record a request, which Step carries out at the end of the frame, so callbacks can use them
 * in the middle of a loop. Code that runs callbacks first opens a Scope, which makes this world
 * the current one for the thread.
 */
#include "engine/World.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "RoutineScheduler.h"

namespace ew {

namespace {
// Each thread has its own current world, null until a Scope is opened on that thread.
thread_local World* g_current = nullptr;
}

World* World::CurrentPtr() {
    return g_current;
}

World& World::Current() {
    if (!g_current) {
        std::fprintf(stderr, "World::Current() called with no current world\n");
        std::abort();
    }
    return *g_current;
}

// Remembers the world that was current before, so scopes can nest. They have to close in reverse
// order of opening, as local variables do, or the wrong world is restored.
World::Scope::Scope(World& w) : previous_(g_current) {
    g_current = &w;
}
World::Scope::~Scope() {
    g_current = previous_;
}

World::World(WorldOptions options)
    : random(options.seed), logger(options.name, &Logger::Process()), options_(std::move(options)) {
    // A clock given in the options is used in place of an own one; ownClock_ then stays null, and
    // Advance uses that to tell the two cases apart.
    if (options_.clock) {
        clock_ = options_.clock;
    } else {
        ownClock_ = std::make_unique<VirtualClock>();
        clock_ = ownClock_.get();
    }
    // Start from the clock's present reading, so that the first Step measures time since
    // construction and not since the clock's zero.
    lastClock_ = clock_->Now();
    routines_ = std::make_unique<RoutineScheduler>(*this);
}

World::~World() {
    Scope scope(*this);
    // Tear down every object the way a scene unload would, so OnDisable/OnDestroy run.
    std::vector<SceneObject*> roots;
    for (auto& o : objects_)
        if (!o->parent()) roots.push_back(o.get());
    // Must run while routines_ still exists, because tearing down a component stops its routines.
    DestroyNow(roots);
    objects_.clear();
    routines_.reset();
    singletons_.clear();
    // Services go in the reverse of serviceOrder_, so a later entry is gone before the earlier
    // ones.
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) services_.erase(*it);
}

// --- frames ------------------------------------------------------------------------------------

void World::Advance(double dt) {
    // With a clock from the options dt has no effect: Step uses whatever time that clock says has
    // passed.
    if (ownClock_) ownClock_->Advance(dt);
    Step();
}

// Rounds to the nearest whole number of frames: 0.9 s at 0.1 s gives 9. A dt of zero or less falls
// back to 1/30 s, so RunFor(1, 0) runs 30 frames.
void World::RunFor(double seconds, double dt) {
    if (dt <= 0) dt = 1.0 / 30.0;
    long frames = static_cast<long>(seconds / dt + 0.5);
    for (long i = 0; i < frames; ++i) Advance(dt);
}

void World::Step() {
    Scope scope(*this);
    double now = clock_->Now();
    // A clock that steps backwards counts as no time passed, never as negative time.
    double real = std::max(0.0, now - lastClock_);
    lastClock_ = now;

    time.frameCount++;
    time.unscaledDeltaTime = static_cast<float>(real);
    time.unscaledTime += real;
    time.realtimeSinceStartup += real;
    // The cap applies to real time before scaling, so scaled time can exceed it: a 10 s stall with
    // a maximum of 1/3 s and a timeScale of 2 gives 2/3 s. A negative timeScale counts as zero.
    double scaled = std::min<double>(real, time.maximumDeltaTime) * std::max(0.0f, time.timeScale);
    time.deltaTime = static_cast<float>(scaled);
    time.time += scaled;

    RunHooks(FramePhase::BeforeFrame);

    // Fixed steps. The cap keeps a long stall from turning into a spiral of catch-up steps.
    fixedAccumulator_ += scaled;
    const double fixed = time.fixedDeltaTime;
    // The most fixed steps that fit in one capped frame, rounded and at least one. With a maximum
    // of 1/3 s and a step of 0.02 s, 16.67 + 0.5 is cut to 17.
    int maxSteps = std::max(1, static_cast<int>(time.maximumDeltaTime / fixed + 0.5));
    int steps = 0;
    // FixedUpdate skips components that have not started, so starts must come before the first
    // fixed step.
    if (fixedAccumulator_ >= fixed) RunStarts();
    // During a fixed step time.deltaTime holds the fixed step length; this copy restores the
    // frame's value after each one.
    float frameDelta = time.deltaTime;
    // The small tolerance absorbs rounding error, so that repeated subtraction does not lose the
    // last step of a frame.
    while (fixedAccumulator_ >= fixed - 1e-9 && steps < maxSteps) {
        fixedAccumulator_ -= fixed;
        ++steps;
        time.inFixedTimeStep = true;
        time.deltaTime = static_cast<float>(fixed);
        time.fixedTime += fixed;
        ForEachHook(fixedList_, [](Component* c) { c->FixedUpdate(); });
        RunHooks(FramePhase::FixedStep);
        time.inFixedTimeStep = false;
        time.deltaTime = frameDelta;
    }
    // When the cap was reached with more than one step still owed, the backlog is dropped. With
    // 0.667 s owed, 17 steps of 0.02 s use 0.34 s and the other 0.327 s is forgotten.
    if (steps == maxSteps && fixedAccumulator_ > fixed) fixedAccumulator_ = 0;

    // Needed again after the fixed steps: they may have added or enabled components, and a frame
    // without fixed steps has not run any starts yet.
    RunStarts();
    ForEachHook(updateList_, [](Component* c) { c->Update(); });
    RunHooks(FramePhase::AfterUpdate);
    routines_->Tick();
    ForEachHook(lateList_, [](Component* c) { c->LateUpdate(); });
    RunHooks(FramePhase::AfterFrame);

    // Delayed destruction that has come due.
    if (!delayedDestroy_.empty()) {
        // Entries still waiting move to the front and due ones to the back. Due times are in game
        // time, so a timeScale of zero holds them up.
        auto due = std::partition(delayedDestroy_.begin(), delayedDestroy_.end(),
                                  [this](const auto& d) { return d.first > time.time; });
        // The due references are copied out and their entries erased before Destroy is called. A
        // reference that reads null by now belongs to an object already gone.
        std::vector<Ref<SceneObject>> now;
        for (auto it = due; it != delayedDestroy_.end(); ++it) now.push_back(it->second);
        delayedDestroy_.erase(due, delayedDestroy_.end());
        for (auto& r : now)
            if (r) Destroy(r.get());
    }
    // Destruction comes after the hook loops and before a scene load, so objects marked during
    // this frame still get their remaining updates.
    ProcessDestruction();
    if (!pendingScene_.empty()) PerformSceneLoad();
}

template <class F>
void World::ForEachHook(std::vector<Component*>& list, F&& f) {
    // Components added during the loop wait for the next frame; removed ones are nulled, not erased.
    size_t n = list.size();
    // Erasing during the loop would shift the entries still to be visited, so holes are only noted
    // here and closed after the last call.
    bool holes = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c) {
            holes = true;
            continue;
        }
        // Checked right before each call, so a component disabled earlier in the same pass is
        // skipped. An object that is merely marked for destruction still gets its call.
        if (c->enabled_ && c->started_ && !c->destroyed_ && c->object_->activeInHierarchy()) f(c);
    }
    if (holes || n != list.size()) list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

void World::RunStarts() {
    // Start runs before the first update of each component that is active and enabled.
    while (true) {
        // Ready components leave startList_ before any Start is called, because Start may add
        // components and grow that list. The outer loop repeats until nothing is ready, so those
        // additions start in this same call.
        std::vector<Component*> batch;
        for (auto*& c : startList_) {
            if (!c) continue;
            if (c->destroyed_) {
                c = nullptr;
                continue;
            }
            // Disabled or inactive components stay in the list and are looked at again on later
            // calls.
            if (c->enabled_ && c->object_->activeInHierarchy()) {
                batch.push_back(c);
                c = nullptr;
            }
        }
        startList_.erase(std::remove(startList_.begin(), startList_.end(), nullptr), startList_.end());
        if (batch.empty()) return;
        for (auto* c : batch) {
            if (c->destroyed_ || c->started_) continue;
            c->started_ = true;
            c->Start();
        }
    }
}

void World::RunHooks(FramePhase phase) {
    // Hooks added by a hook wait for the next run of their phase; the second bound in the loop
    // covers a list that has become shorter.
    size_t n = hooks_.size();
    for (size_t i = 0; i < n && i < hooks_.size(); ++i)
        if (hooks_[i].phase == phase && hooks_[i].fn) {
            auto fn = hooks_[i].fn;  // a hook may remove itself
            fn();
        }
}

int World::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    // Ids only count up, so the id of a removed hook is not handed out again.
    int id = nextHookId_++;
    hooks_.push_back({id, phase, std::move(hook)});
    return id;
}

void World::RemoveFrameHook(int id) {
    hooks_.erase(
        std::remove_if(hooks_.begin(), hooks_.end(), [id](const HookEntry& h) { return h.id == id; }),
        hooks_.end());
}

// --- objects and lifecycle ---------------------------------------------------------------------

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
    auto o = std::make_unique<SceneObject>(this, std::move(name));
    o->instanceId_ = nextInstanceId_++;
    SceneObject* raw = o.get();
    // objects_ owns the object and keeps creation order, which the finders and the teardown order
    // rely on. The raw pointer stays valid when the vector grows.
    objects_.push_back(std::move(o));
    if (parent) {
        // The links are set directly, without OnHierarchyChanged: a new object has no components
        // yet that would need a callback.
        raw->transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&raw->transform_);
    }
    return raw;
}

void World::Register(Component* c) {
    // Puts the component in the update lists its hook bits ask for. Inside a build its Awake waits
    // for the end of the build; on an inactive object it waits until ActivateSubtree reaches it.
    c->instanceId_ = nextInstanceId_++;
    if (c->hooks_ & detail::HookFixed) fixedList_.push_back(c);
    if (c->hooks_ & detail::HookUpdate) updateList_.push_back(c);
    if (c->hooks_ & detail::HookLate) lateList_.push_back(c);
    startList_.push_back(c);
    if (buildDepth_ > 0) {
        pendingAwake_.push_back(c);
        return;
    }
    if (c->object_->activeInHierarchy()) {
        Scope scope(*this);
        Awaken(c);
    }
}

void World::Awaken(Component* c) {
    if (c->awoken_ || c->destroyed_) return;
    // Set before the call, so that an Awake which activates objects cannot cause a second Awake.
    c->awoken_ = true;
    c->Awake();
    // Awake may have disabled the component or deactivated its object, so the conditions are read
    // afresh.
    if (c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy()) EnableComponent(c);
}

void World::EnableComponent(Component* c) {
    if (c->enabledCalled_) return;
    // enabledCalled_ keeps OnEnable and OnDisable strictly in pairs, however many paths ask for
    // them.
    c->enabledCalled_ = true;
    c->OnEnable();
}

void World::DisableComponent(Component* c) {
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    c->OnDisable();
    routines_->StopAll(c);
}

World::BuildScope::BuildScope(World& w) : w_(w) {
    w_.buildDepth_++;
}

World::BuildScope::~BuildScope() {
    // Only the outermost scope wakes components, so a template instantiated inside a scene builder
    // waits for the whole scene.
    if (--w_.buildDepth_ > 0) return;
    Scope scope(w_);
    // The list is moved out first because Awake may open another build, which fills pendingAwake_
    // again.
    auto pending = std::move(w_.pendingAwake_);
    w_.pendingAwake_.clear();
    for (auto* c : pending)
        if (!c->destroyed_ && c->object_->activeInHierarchy()) w_.Awaken(c);
}

void World::ActivateSubtree(SceneObject* o) {
    // An object switched off by its own flag shields its whole subtree from a change further up.
    if (!o->activeSelf_) return;
    // Goes by index because Awake may add components to this same object and move the vector's
    // storage.
    for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (c->destroyed_) continue;
        if (!c->awoken_) {
            if (buildDepth_ > 0) continue;  // awoken when the build ends
            Awaken(c);
        } else if (c->enabled_) {
            EnableComponent(c);
        }
    }
    // Iterates over a copy, since callbacks may reparent or create children.
    auto children = o->transform_.children_;
    for (auto* ch : children) ActivateSubtree(ch->gameObject());
}

void World::DeactivateSubtree(SceneObject* o) {
    if (!o->activeSelf_) return;
    for (auto& c : o->components_)
        if (!c->destroyed_) DisableComponent(c.get());
    auto children = o->transform_.children_;
    for (auto* ch : children) DeactivateSubtree(ch->gameObject());
}

void World::OnHierarchyChanged(SceneObject* o, bool wasActive) {
    bool now = o->activeInHierarchy();
    // Nothing to do if the effective state is the same, for example when a parent above is
    // inactive anyway.
    if (now == wasActive || o->destroying_) return;
    Scope scope(*this);
    // The object's own activeSelf may be what changed: walk its subtree regardless of it.
    bool self = o->activeSelf_;
    // After SetActive(false) the flag is already false, and DeactivateSubtree would return at once
    // without it being set here for the walk.
    o->activeSelf_ = true;
    if (now)
        ActivateSubtree(o);
    else
        DeactivateSubtree(o);
    o->activeSelf_ = self;
}

void World::Destroy(SceneObject* object, float delay) {
    if (!object || object->destroying_) return;
    if (delay > 0) {
        // Held through a Ref, so the object may be destroyed earlier by other means without
        // leaving a stale pointer.
        delayedDestroy_.push_back({time.time + delay, Ref<SceneObject>(object)});
        return;
    }
    // Marks the whole subtree at once, which hides it from the finders straight away. Callbacks
    // run later, in ProcessDestruction.
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->destroying_ = true;
        for (auto* ch : o->transform_.children_) stack.push_back(ch->gameObject());
    }
    destructionPending_ = true;
}

void World::Destroy(Component* component) {
    if (!component || component->destroyed_) return;
    componentsToDestroy_.push_back(component);
    destructionPending_ = true;
}

void World::DontDestroyOnLoad(SceneObject* object) {
    if (!object) return;
    // A scene load looks at this flag on root objects only, so the object has to become a root to
    // survive.
    if (object->parent()) object->transform().SetParent(nullptr, true);
    object->dontDestroyOnLoad_ = true;
}

void World::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    if (c->object_->activeInHierarchy()) DisableComponent(c);
    // DisableComponent returns early for a component that is not enabled, so its routines are
    // stopped here too.
    routines_->StopAll(c);
    // A component that was never awoken gets no OnDestroy.
    if (c->awoken_) c->OnDestroy();
    c->destroyed_ = true;
    c->life_.Expire();
    for (auto* list : {&fixedList_, &updateList_, &lateList_, &startList_})
        std::replace(list->begin(), list->end(), c, static_cast<Component*>(nullptr));
    // This list can be erased from directly, as BuildScope moves it out before walking it. Its
    // loop does not test for null, so no holes may remain.
    std::replace(pendingAwake_.begin(), pendingAwake_.end(), c, static_cast<Component*>(nullptr));
    pendingAwake_.erase(std::remove(pendingAwake_.begin(), pendingAwake_.end(), nullptr),
                        pendingAwake_.end());
}

// Tears down each root with its subtree (in the order given), then takes them all out of their parents
// and the world at once: one pass over the world's objects and over each parent's children for the whole
// batch, so that destroying many objects in one frame costs time in proportion to them.
void World::DestroyNow(const std::vector<SceneObject*>& roots) {
    Scope scope(*this);
    std::vector<SceneObject*> all;
    for (SceneObject* o : roots) {
        // Children first lose their activation with the parent, then everything is torn down.
        if (o->activeInHierarchy()) {
            o->destroying_ = false;
            DeactivateSubtree(o);
        }
        // Marks where this root's objects begin in the batch, so that the loop below tears down
        // only its own subtree, parents before their children.
        size_t first = all.size();
        std::vector<SceneObject*> stack{o};
        while (!stack.empty()) {
            SceneObject* s = stack.back();
            stack.pop_back();
            all.push_back(s);
            for (auto* ch : s->transform_.children_) stack.push_back(ch->gameObject());
        }
        for (size_t i = first; i < all.size(); ++i) {
            SceneObject* s = all[i];
            // The world's destructor passes roots that Destroy never marked.
            s->destroying_ = true;
            for (auto& c : s->components_) DestroyComponentNow(c.get());
            s->life_.Expire();
        }
    }
    std::vector<Transform*> parents;
    for (SceneObject* o : roots)
        if (auto* p = o->transform_.parent_) parents.push_back(p);
    // Several roots may share a parent; without duplicates each child list is filtered once.
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    // A sorted copy lets gone() use a binary search for each pointer.
    std::vector<SceneObject*> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    auto gone = [&](SceneObject* x) { return std::binary_search(sorted.begin(), sorted.end(), x); };
    for (Transform* p : parents) {
        auto& sib = p->children_;
        sib.erase(std::remove_if(sib.begin(), sib.end(), [&](Transform* t) { return gone(t->gameObject()); }),
                  sib.end());
    }
    for (SceneObject* o : roots) o->transform_.parent_ = nullptr;
    // Has to come before the erase below, which frees the components this check reads through.
    for (auto& [type, ref] : singletons_)
        if (ref.get() && gone(ref.get()->object_)) ref.reset();
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [&](const std::unique_ptr<SceneObject>& x) { return gone(x.get()); }),
                   objects_.end());
}

void World::ProcessDestruction() {
    while (destructionPending_) {
        // Cleared before the work starts: an OnDisable or OnDestroy that destroys something else
        // sets it again, and the loop takes another round.
        destructionPending_ = false;
        auto comps = std::move(componentsToDestroy_);
        componentsToDestroy_.clear();
        for (auto* c : comps) {
            if (c->destroyed_) continue;
            DestroyComponentNow(c);
            auto& list = c->object_->components_;
            list.erase(std::remove_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }),
                       list.end());
        }
        std::vector<SceneObject*> roots;
        // Only the topmost marked objects are roots, since DestroyNow takes their subtrees along.
        // Scanning objects_ gives creation order, not the order of the Destroy calls.
        for (auto& o : objects_)
            if (o->destroying_ && (!o->parent() || !o->parent()->destroying_)) roots.push_back(o.get());
        DestroyNow(roots);
    }
}

SceneObject* World::Find(std::string_view name) const {
    // Linear search in creation order; the first active match wins.
    for (auto& o : objects_)
        if (!o->destroying_ && o->name == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

SceneObject* World::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->destroying_ && o->tag == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> World::FindObjectsWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (!o->destroying_ && o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

// --- scenes and templates ----------------------------------------------------------------------

void World::RegisterScene(const std::string& name, SceneBuilder builder) {
    scenes_[name] = std::move(builder);
}

void World::LoadScene(const std::string& name) {
    if (!scenes_.count(name)) {
        logger.Write(LogLevel::Error, "LoadScene: no scene named '" + name + "'");
        return;
    }
    // Only the name is kept until the end of the frame, so a later valid call in the same frame
    // replaces it. An unknown name leaves an earlier request in place.
    pendingScene_ = name;
}

void World::PerformSceneLoad() {
    Scope scope(*this);
    // Taken and cleared first, so that a LoadScene call made by a callback or builder below is
    // kept for the next frame.
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    ProcessDestruction();
    std::vector<SceneObject*> roots;
    for (auto& o : objects_)
        if (!o->parent() && !o->dontDestroyOnLoad_) roots.push_back(o.get());
    for (auto* r : roots) Destroy(r);
    ProcessDestruction();
    // Timers of destroyed objects are dropped, while those of surviving objects keep running.
    delayedDestroy_.erase(std::remove_if(delayedDestroy_.begin(), delayedDestroy_.end(),
                                         [](const auto& d) { return !d.second; }),
                          delayedDestroy_.end());
    activeScene_ = name;
    {
        // The inner block ends the build before sceneLoaded is raised, so listeners find the new
        // objects already awake.
        BuildScope build(*this);
        scenes_[name](*this);
    }
    sceneLoaded.Invoke(name);
}

void World::RegisterTemplate(const std::string& name, TemplateBuilder builder) {
    templates_[name] = std::move(builder);
}

SceneObject* World::Instantiate(const std::string& name, Vector3 position, Quaternion rotation,
                                Transform* parent) {
    auto it = templates_.find(name);
    if (it == templates_.end()) {
        logger.Write(LogLevel::Error, "Instantiate: no template named '" + name + "'");
        return nullptr;
    }
    Scope scope(*this);
    SceneObject* root;
    {
        // Name, parent and pose are set inside the build, so Awake already sees their final
        // values.
        BuildScope build(*this);
        root = it->second(*this);
        if (!root) return nullptr;
        root->name = name;
        if (parent) root->transform().SetParent(parent, false);
        root->transform().SetPositionAndRotation(position, rotation);
    }
    return root;
}

// --- application events ------------------------------------------------------------------------

namespace {
template <class F>
void ForAllActive(const std::vector<std::unique_ptr<SceneObject>>& objects, F&& f) {
    // Targets are collected first because callbacks may create objects and grow the list. Each one
    // is tested again before its call, as an earlier callback may have disabled it.
    std::vector<Component*> targets;
    for (auto& o : objects) {
        if (o->destroying() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components())
            if (c->isActiveAndEnabled()) targets.push_back(c.get());
    }
    for (auto* c : targets)
        if (c->isActiveAndEnabled()) f(c);
}
}  // namespace

void World::SetApplicationPause(bool paused) {
    Scope scope(*this);
    ForAllActive(objects_, [&](Component* c) { c->OnApplicationPause(paused); });
}

void World::SetApplicationFocus(bool focused) {
    Scope scope(*this);
    ForAllActive(objects_, [&](Component* c) { c->OnApplicationFocus(focused); });
}

void World::Quit() {
    if (quit_) return;
    // Set before the callbacks, so an OnApplicationQuit that calls Quit again does not recurse.
    quit_ = true;
    Scope scope(*this);
    ForAllActive(objects_, [&](Component* c) { c->OnApplicationQuit(); });
}

}  // namespace ew
