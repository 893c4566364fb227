#pragma once
// Markers that say what the navigation mesh is built from (see NavMesh.h).
#include "engine/Component.h"
#include "engine/Math.h"

namespace ew {

// Marks this object's solid colliders, and those of its children, as walkable ground (terrain, floors).
// Colliders below a NavMeshObstacle are left out. A surface makes sure its world has a navigation mesh
// service from the moment it wakes, so a scene with surfaces gets its mesh built when it has loaded even
// if no agent exists yet.
class NavMeshSurface : public Component {
  public:
    void Awake() override;
};

// Carves this object's footprint out of the mesh (houses, rocks, the campfire wall). Each solid collider
// of the object and of its children is carved on its own, as its outline seen from above (for a mesh
// collider, the convex outline of its vertices: build a non-convex obstacle such as a ring wall from
// several colliders); an obstacle with no colliders uses its own box (`center`, `size`, in the object's
// local space). Obstacles are carved when the
// mesh is built: after moving or adding one at run time, call NavMeshWorld::UpdateArea with its bounds.
class NavMeshObstacle : public Component {
  public:
    Vector3 center = Vector3::zero();
    Vector3 size = Vector3::one();
    bool carve = true;
};

}  // namespace ew
