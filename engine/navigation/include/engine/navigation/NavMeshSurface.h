#pragma once
// Markers that say what the navigation mesh is built from (see NavMesh.h).
#include "engine/Component.h"
#include "engine/Math.h"

namespace ew {

// Marks this object's solid colliders, and those of its children, as walkable ground (terrain, floors).
// Colliders below a NavMeshObstacle are left out.
class NavMeshSurface : public Component {};

// Carves this object's footprint out of the mesh (houses, rocks, the campfire wall). The footprint is the
// outline, seen from above, of the object's solid colliders and those of its children; an obstacle with no
// colliders uses its own box (`center`, `size`, in the object's local space). Obstacles are carved when the
// mesh is built: after moving or adding one at run time, call NavMeshWorld::UpdateArea with its bounds.
class NavMeshObstacle : public Component {
public:
    Vector3 center = Vector3::zero();
    Vector3 size = Vector3::one();
    bool carve = true;
};

}  // namespace ew
