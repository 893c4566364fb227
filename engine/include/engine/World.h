#pragma once
// World: one peer of the game. It owns the scene objects, the clock and frame times, the random
// generator, the logger, the scene and template registries, per-world services (physics, input, the
// network client, …) and the scene singletons. Several worlds can live in one process; exactly one is
// current while it steps (World::Current()), and "static" state of game components lives here.
//
// Frame order (Step):
//   BeforeFrame hooks (network dispatch) → fixed steps as the accumulator asks (FixedUpdate, then
//   FixedStep hooks: physics and trigger events) → Start of new components → Update → routines →
//   LateUpdate → AfterFrame hooks → delayed and marked destruction → pending scene load.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Clock.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace ew {

class RoutineScheduler;

struct WorldOptions {
    std::string name = "world";
    // Time source. Null: the world owns a VirtualClock that Advance() moves.
    Clock* clock = nullptr;
    uint64_t seed = 12345;
};

enum class FramePhase { BeforeFrame, FixedStep, AfterUpdate, AfterFrame };

class World {
  public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- current world -------------------------------------------------------------------------
    static World* CurrentPtr();
    static World& Current();  // aborts with a clear message when no world is current
    // Makes a world current for a block (nests; restores the previous one).
    class Scope {
      public:
        explicit Scope(World& w);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        World* previous_;
    };

    const std::string& name() const { return options_.name; }

    // --- frames ----------------------------------------------------------------------------------
    // One frame with the time that passed on the clock since the previous frame.
    void Step();
    // With the world's own virtual clock: advance it by dt and step one frame.
    void Advance(double dt);
    // Advance in frames of dt until `seconds` have passed.
    void RunFor(double seconds, double dt = 1.0 / 30.0);
    Time time;
    Clock& clock() { return *clock_; }
    VirtualClock* virtualClock() { return ownClock_.get(); }

    // --- objects ---------------------------------------------------------------------------------
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // Marks the object (and its children) for destruction at the end of the frame, or after `delay`
    // game seconds.
    void Destroy(SceneObject* object, float delay = 0);
    void Destroy(Component* component);
    void DontDestroyOnLoad(SceneObject* object);
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }

    // Active objects only, like the finders of the scene.
    SceneObject* Find(std::string_view name) const;
    SceneObject* FindWithTag(std::string_view tag) const;
    std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (o->destroying_ || (!includeInactive && !o->activeInHierarchy())) continue;
            if (auto* c = o->GetComponent<T>()) return c;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& o : objects_) {
            if (o->destroying_ || (!includeInactive && !o->activeInHierarchy())) continue;
            for (auto* c : o->GetComponents<T>()) out.push_back(c);
        }
        return out;
    }

    // While a BuildScope lives, new components are not awoken; when the outermost scope ends, every
    // component created inside it is awoken and enabled (objects first to last). Scene and template
    // builders run inside one, so builders can set fields after AddComponent.
    class BuildScope {
      public:
        explicit BuildScope(World& w);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        World& w_;
    };

    // --- scenes and templates --------------------------------------------------------------------
    using SceneBuilder = std::function<void(World&)>;
    using TemplateBuilder = std::function<SceneObject*(World&)>;
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const { return scenes_.count(name) > 0; }
    // Replaces the scene at the end of the frame: objects not kept with DontDestroyOnLoad are destroyed,
    // the builder runs, then sceneLoaded is raised. Unknown names are logged and ignored.
    void LoadScene(const std::string& name);
    bool isLoadingScene() const { return !pendingScene_.empty(); }
    const std::string& activeSceneName() const { return activeScene_; }
    Event<const std::string&> sceneLoaded;

    void RegisterTemplate(const std::string& name, TemplateBuilder builder);
    bool HasTemplate(const std::string& name) const { return templates_.count(name) > 0; }
    // Builds the named template's object tree, names its root like the template, places it and awakes
    // it. Returns null (and logs) for unknown names.
    SceneObject* Instantiate(const std::string& name, Vector3 position = Vector3::zero(),
                             Quaternion rotation = Quaternion::identity(), Transform* parent = nullptr);

    // --- application events ----------------------------------------------------------------------
    void SetApplicationPause(bool paused);
    void SetApplicationFocus(bool focused);
    void Quit();
    bool quitRequested() const { return quit_; }

    // --- per-world services and singletons -------------------------------------------------------
    // A service is one object of type T per world, created on first use with T(World&) or T().
    template <class T>
    T& Service() {
        auto it = services_.find(std::type_index(typeid(T)));
        if (it != services_.end()) return *static_cast<T*>(it->second.get());
        T* raw;
        if constexpr (std::is_constructible_v<T, World&>)
            raw = new T(*this);
        else
            raw = new T();
        services_.emplace(std::type_index(typeid(T)), Owned(raw, [](void* p) { delete static_cast<T*>(p); }));
        serviceOrder_.push_back(std::type_index(typeid(T)));
        return *raw;
    }
    template <class T>
    T* FindService() {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Scene singletons: `T::Instance` of a component class lives here, by type.
    template <class T>
    T* Instance() const {
        auto it = singletons_.find(std::type_index(typeid(T)));
        if (it == singletons_.end()) return nullptr;
        auto* c = static_cast<Component*>(it->second.get());
        return c ? static_cast<T*>(c) : nullptr;
    }
    template <class T>
    void SetInstance(T* instance) {
        singletons_[std::type_index(typeid(T))] = Ref<Component>(instance);
    }

    // Hooks for the layers above (network dispatch, physics, navigation, streaming).
    int AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(int id);

    Random random;
    Logger logger;

  private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    friend class RoutineScheduler;
    using Owned = std::unique_ptr<void, void (*)(void*)>;

    void Register(Component* c);
    void Awaken(Component* c);
    void ActivateSubtree(SceneObject* o);
    void DeactivateSubtree(SceneObject* o);
    void OnHierarchyChanged(SceneObject* o, bool wasActive);
    void EnableComponent(Component* c);
    void DisableComponent(Component* c);
    void DestroyNow(const std::vector<SceneObject*>& roots);
    void DestroyComponentNow(Component* c);
    void ProcessDestruction();
    void PerformSceneLoad();
    void RunStarts();
    template <class F>
    void ForEachHook(std::vector<Component*>& list, F&& f);
    void RunHooks(FramePhase phase);

    WorldOptions options_;
    std::unique_ptr<VirtualClock> ownClock_;
    Clock* clock_;
    double lastClock_ = 0;
    double fixedAccumulator_ = 0;
    unsigned long nextInstanceId_ = 1;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Component*> fixedList_, updateList_, lateList_, startList_;
    std::vector<Component*> pendingAwake_;
    int buildDepth_ = 0;
    bool destructionPending_ = false;
    std::vector<std::pair<double, Ref<SceneObject>>> delayedDestroy_;
    std::vector<Component*> componentsToDestroy_;

    std::unordered_map<std::string, SceneBuilder> scenes_;
    std::unordered_map<std::string, TemplateBuilder> templates_;
    std::string activeScene_;
    std::string pendingScene_;

    std::unique_ptr<RoutineScheduler> routines_;
    struct HookEntry {
        int id;
        FramePhase phase;
        std::function<void()> fn;
    };
    std::vector<HookEntry> hooks_;
    int nextHookId_ = 1;
    bool quit_ = false;

    std::unordered_map<std::type_index, Owned> services_;
    std::vector<std::type_index> serviceOrder_;
    std::unordered_map<std::type_index, Ref<Component>> singletons_;
};

// Scene singleton helper for component classes: `static Foo* Instance()` that reads the current world.
//   class Fireplace : public Component, public ew::WorldSingleton<Fireplace> { ... };
//   Fireplace::Instance()  /  SetInstance(this)
template <class T>
struct WorldSingleton {
    static T* Instance() {
        World* w = World::CurrentPtr();
        return w ? w->Instance<T>() : nullptr;
    }
    static void SetInstance(T* t) {
        if (World* w = World::CurrentPtr()) w->SetInstance<T>(t);
    }
};

}  // namespace ew
