#pragma once
// The physics world of a World and the queries against it.
//
// One PhysicsWorld per World (`world.Service<ew::PhysicsWorld>()`), created by the first collider or
// rigid body that is enabled, or by the first query. It steps at every fixed step of its world
// (Time::fixedDeltaTime, 50 Hz by default), after the components' FixedUpdate:
//   1. colliders and rigid bodies pick up changed fields; kinematic bodies and static colliders take
//      their poses from their transforms; MovePosition/AddForce requests are applied;
//   2. the simulation advances by the fixed step;
//   3. dynamic bodies write their poses to their transforms (and `velocity`, `angularVelocity`);
//   4. trigger enter/exit events are delivered (see Collider.h).
//
// Queries see colliders as they were at the last physics step, plus colliders enabled since then; call
// SyncTransforms() after moving objects to query the new poses within the same frame, or set
// PhysicsSettings::autoSyncTransforms to have every query do it (costs a pass over all colliders).
//
// Layer masks select colliders by their object's layer. QueryTriggerInteraction says whether trigger
// colliders count: UseGlobal takes PhysicsSettings::queriesHitTriggers (default true).
//
// Bad input never crashes a query or the simulation: non-finite positions, directions, distances or radii
// and zero-length directions make a query return no hit and log a warning; bodies or colliders whose
// transforms become non-finite are left where they were, with a warning.
//
// The free functions in namespace Physics do the same against the current world (World::Current()).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Rigidbody.h"

namespace ew {

class World;
class Transform;

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

namespace Physics {
inline constexpr int AllLayers = -1;
// Every layer but "Ignore Raycast": the default mask of all queries.
inline constexpr int DefaultRaycastLayers = ~(1 << Layers::IgnoreRaycast);
// Maximum length of a cast; longer (or infinite) distances are clamped to it.
inline constexpr float MaxQueryDistance = 100000.0f;
}  // namespace Physics

struct RaycastHit {
    Vector3 point = Vector3::zero();   // world-space contact point
    Vector3 normal = Vector3::zero();  // surface normal at the point, unit length
    float distance = 0;                // along the cast from its origin
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    Transform* transform() const;
};

struct PhysicsSettings {
    Vector3 gravity{0, -9.81f, 0};
    // Whether queries with QueryTriggerInteraction::UseGlobal report trigger colliders.
    bool queriesHitTriggers = true;
    // Whether every query first picks up moved transforms (see SyncTransforms).
    bool autoSyncTransforms = false;
    int solverIterations = 10;
};

class PhysicsWorld {
  public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    PhysicsSettings settings;

    // --- layers ----------------------------------------------------------------------------------
    void SetLayerName(int layer, std::string name);
    std::string LayerToName(int layer) const;
    int NameToLayer(std::string_view name) const;  // -1 when unknown
    // Layer collision matrix: when ignored, colliders of the two layers neither collide nor trigger.
    // Symmetric; all pairs collide by default. Takes effect at the next step (or query).
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    // --- queries ---------------------------------------------------------------------------------
    // First collider along a ray (direction need not be unit length). A ray that starts inside a
    // collider does not hit that collider; triangle meshes and height fields are surfaces and are hit
    // from either side.
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                 int layerMask = Physics::DefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                 int layerMask = Physics::DefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider along a ray, nearest first (equal distances by collider instance id); one hit per
    // collider.
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                       int layerMask = Physics::DefaultRaycastLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // First collider hit by a sphere of `radius` swept from `origin` along `direction`. `hit.distance` is
    // how far the sphere's centre travelled. Colliders the sphere already touches or overlaps at the
    // origin are not reported (as a ray does not hit the collider it starts in): a sweep from inside a
    // large trigger zone passes through it. Use OverlapSphere for what is there at the start.
    bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                    float maxDistance = Mathf::Infinity, int layerMask = Physics::DefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside a sphere, ordered by the distance from `center` to each collider's
    // ClosestPoint (0 for colliders containing the centre), then by collider instance id. The order is
    // therefore the same on every peer and every run for the same scene.
    std::vector<Collider*> OverlapSphere(
        Vector3 center, float radius, int layerMask = Physics::AllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside an oriented box (half extents), in the same order as OverlapSphere.
    std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                      Quaternion orientation = Quaternion::identity(),
                                      int layerMask = Physics::AllLayers,
                                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Whether any collider touches the sphere.
    bool CheckSphere(Vector3 center, float radius, int layerMask = Physics::DefaultRaycastLayers,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The point of `collider` nearest to `point` (see Collider::ClosestPoint).
    Vector3 ClosestPoint(Vector3 point, const Collider* collider) const;

    // Picks up moved transforms and changed collider fields now, without stepping.
    void SyncTransforms();
    // One physics step of `dt` seconds (the fixed-step hook calls this with Time::fixedDeltaTime).
    void Simulate(float dt);

    // Colliders currently in the physics world, in the order they were enabled.
    std::vector<Collider*> colliders() const;
    // Number of overlapping trigger pairs after the last step.
    size_t triggerPairCount() const;

  private:
    friend class Collider;
    friend class Rigidbody;
    void Register(Collider* c);
    void Unregister(Collider* c);
    void Register(Rigidbody* b);
    void Unregister(Rigidbody* b);

  public:
    struct Impl;  // Bullet-side state, defined in the implementation

  private:
    std::unique_ptr<Impl> impl_;
};

namespace Physics {
// The physics world of the current world.
PhysicsWorld& Current();

inline bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                    int layerMask = DefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Current().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}
inline bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                    int layerMask = DefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Current().Raycast(origin, direction, maxDistance, layerMask, triggers);
}
inline std::vector<RaycastHit> RaycastAll(
    Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
    int layerMask = DefaultRaycastLayers,
    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Current().RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}
inline bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                       float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Current().SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers);
}
inline std::vector<Collider*> OverlapSphere(
    Vector3 center, float radius, int layerMask = AllLayers,
    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Current().OverlapSphere(center, radius, layerMask, triggers);
}
inline std::vector<Collider*> OverlapBox(
    Vector3 center, Vector3 halfExtents, Quaternion orientation = Quaternion::identity(),
    int layerMask = AllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Current().OverlapBox(center, halfExtents, orientation, layerMask, triggers);
}
inline bool CheckSphere(Vector3 center, float radius, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
    return Current().CheckSphere(center, radius, layerMask, triggers);
}
inline Vector3 ClosestPoint(Vector3 point, const Collider* collider) {
    return Current().ClosestPoint(point, collider);
}
inline void SyncTransforms() {
    Current().SyncTransforms();
}
inline void IgnoreLayerCollision(int a, int b, bool ignore = true) {
    Current().IgnoreLayerCollision(a, b, ignore);
}
}  // namespace Physics

}  // namespace ew
