#pragma once
// Component: a piece of behaviour or data attached to a scene object.
//
// Lifecycle, called by the world on the main thread:
//   Awake      once, when the object is first active in the hierarchy (after the whole template or scene
//              being built has been created, so fields set by the builder are there);
//   OnEnable   each time the component becomes enabled while its object is active in the hierarchy;
//   Start      once, before the component's first FixedUpdate/Update;
//   FixedUpdate on every physics step (time().deltaTime is the fixed step there);
//   Update, LateUpdate every frame while active and enabled;
//   OnDisable  when disabled, deactivated or destroyed while enabled; its routines stop;
//   OnDestroy  once when destroyed (only if it was awoken).
// Trigger and application hooks are delivered while active and enabled.
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"

namespace ew {

class SceneObject;
class Transform;
class World;
class Collider;
struct Time;

class Component {
  public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject* gameObject() const { return object_; }
    Transform& transform() const;
    World& world() const { return *world_; }
    const Time& time() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool awoken() const { return awoken_; }
    bool destroyed() const { return destroyed_; }
    unsigned long instanceId() const { return instanceId_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Routines owned by this component (see Routine.h). Starting one on an inactive or disabled component
    // does nothing and returns a finished handle.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

  private:
    friend class World;
    friend class SceneObject;
    friend std::weak_ptr<char> LifeOf(const Component*);
    SceneObject* object_ = nullptr;
    World* world_ = nullptr;
    unsigned long instanceId_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
    unsigned hooks_ = 0;          // which per-frame hooks the class overrides
    LifeToken life_;
};

// Detects, at compile time, which per-frame hooks a component class overrides, so the world only calls
// those (a world of mostly data components pays nothing per frame for them).
namespace detail {
enum Hook : unsigned { HookFixed = 1, HookUpdate = 2, HookLate = 4 };
template <class T>
constexpr unsigned HooksOf() {
    unsigned h = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) h |= HookFixed;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) h |= HookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) h |= HookLate;
    return h;
}
}  // namespace detail

}  // namespace ew
