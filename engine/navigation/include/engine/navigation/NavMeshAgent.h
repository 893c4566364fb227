#pragma once
// NavMeshAgent: moves its object over the navigation mesh towards a destination.
//
// On enable (and after each mesh build) the agent attaches to the mesh point nearest its position, if one
// lies within max(2 × radius, 0.5 m) sideways and `height` up or down; otherwise isOnNavMesh() is false
// until it is warped onto the mesh. Every frame (Update, on game time: nothing moves while the time scale
// is 0) an agent with a path and not stopped accelerates along the path's corners at up to `speed`, slows
// down before the end (auto braking), stops within `stoppingDistance` of the destination, turns towards
// its velocity at `angularSpeed` and, with updatePosition / updateRotation, writes its object's transform
// (the object stands `baseOffset` above the mesh). Scripts that set the transform of an agent move it
// there (it re-attaches to the mesh and keeps its destination); a transform set to a non-finite position
// is put back where the agent stands, with a warning.
//
// Paths are computed at once: pathPending() is false right after SetDestination. Arrival: an agent whose
// stoppingDistance is (nearly) 0 walks onto the end of its path, and the path is then done (hasPath()
// turns false, remainingDistance() is 0, the destination is kept). One with a stopping distance halts that
// far short of the end and keeps its path (hasPath() stays true, remainingDistance() is the distance left,
// at most stoppingDistance) until ResetPath() or a new destination. A partial path ends at the reachable
// point nearest the destination. There is no avoidance between agents.
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/navigation/NavMesh.h"

namespace ew {

class NavMeshAgent : public Component {
  public:
    NavMeshAgent();
    ~NavMeshAgent() override;

    float speed = 3.5f;          // metres per second
    float angularSpeed = 120;    // degrees per second
    float acceleration = 8;      // metres per second²
    float stoppingDistance = 0;  // metres before the destination where the agent stops
    bool autoBraking = true;
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0;  // height of the object's origin above the mesh
    bool updatePosition = true;
    bool updateRotation = true;
    bool isStopped = false;  // keeps the path but brakes to a halt

    // Plans a path to the mesh point nearest `target`. False (with a warning) when the agent is not on
    // the mesh or the target is not finite; false without a warning when no mesh point lies near the
    // target.
    bool SetDestination(Vector3 target);
    // Drops the path; the agent brakes to a halt.
    void ResetPath();
    // Moves the agent to the mesh point nearest `position` (see the attach rule above) and drops its
    // path. False, with isOnNavMesh() false, when no mesh point is near; the object is still moved there.
    bool Warp(Vector3 position);
    // Moves the agent by `offset` along the mesh surface, sliding along its edges. A non-finite offset
    // is rejected with a warning.
    void Move(Vector3 offset);

    bool isOnNavMesh() const;
    bool hasPath() const;
    bool pathPending() const { return false; }
    NavMeshPathStatus pathStatus() const;
    // Distance along the path from the agent to the end of the path; 0 without a path.
    float remainingDistance() const;
    Vector3 destination() const;
    Vector3 velocity() const;
    // Replaces the agent's current velocity (e.g. zero to halt it at once); steering goes on from it at
    // the next frame. Non-finite values are rejected with a warning.
    void SetVelocity(Vector3 v);
    Vector3 desiredVelocity() const;
    // Next corner the agent heads for (its position when it has no path).
    Vector3 steeringTarget() const;
    // The agent's simulated position on the mesh (differs from the transform with updatePosition off).
    Vector3 nextPosition() const;
    // Corners of the rest of the path, from the agent's position to the end.
    NavMeshPath path() const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    struct State;  // Detour-side state, defined in the implementation

  private:
    friend class NavMeshWorld;
    void Relink();
    void ForgetWorld();
    std::unique_ptr<State> state_;
};

}  // namespace ew
