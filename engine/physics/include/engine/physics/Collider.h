#pragma once
// Colliders: the shapes the physics world sees.
//
// A collider takes its place, rotation and scale from its object's transform, plus its own `center`
// offset (in the object's local space, so scaled with it). Its layer is its object's layer.
//
// Attachment. A collider belongs to the nearest enabled Rigidbody on its own object or up the parent
// chain (`attachedRigidbody()`); a collider with no rigid body above it is static. Static colliders may be
// moved through their transform: the physics world picks the new pose up at the next physics step (or at
// Physics::SyncTransforms()). Solid colliders of one rigid body form a single compound body; trigger
// colliders of a rigid body move with it but never push anything.
//
// Registration. A collider is in the physics world while it is enabled and its object is active in the
// hierarchy (OnEnable/OnDisable). Fields (`isTrigger`, `center`, sizes, radius, ...) may be changed at
// any time; the change is applied at the next physics step, or at once for queries when
// PhysicsSettings::autoSyncTransforms is set.
//
// Triggers. After each physics step the world computes which pairs of colliders overlap where at least
// one of the two is a trigger and at least one of the two belongs to a rigid body (kinematic or not), and
// whose layers collide (PhysicsWorld::IgnoreLayerCollision). Two static colliders never produce trigger
// events, even if one of them is moved by its transform: give the moving one a kinematic Rigidbody.
// For a pair that starts overlapping, every active and enabled component of each collider's object gets
// OnTriggerEnter(other collider), and so do the components of the collider's rigid-body object when that
// is a different object (a child collider of a body). When the pair stops overlapping, OnTriggerExit is
// delivered the same way — also at once when one of the two colliders is disabled, deactivated or
// destroyed while overlapping. Only components that are active and enabled at that moment receive
// it: when a whole object is deactivated or destroyed, its components are switched off in the order they
// were added, so those added before the collider miss the exit and those added after it get it. Each pair
// gets exactly one enter and at most one exit. Within one step, exits are delivered before enters; each group
// is ordered by the instance ids of the two colliders.
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/physics/Bounds.h"

namespace ew {

class Rigidbody;
class PhysicsWorld;
namespace physics_detail {
struct ColliderState;
}

enum class ColliderShape { Box, Sphere, Capsule, Mesh, Terrain };

class Collider : public Component {
  public:
    bool isTrigger = false;
    // Offset of the shape's centre from the object's origin, in the object's local space.
    Vector3 center = Vector3::zero();

    // The rigid body this collider moves with, or null for a static collider.
    Rigidbody* attachedRigidbody() const;
    int layer() const;
    virtual ColliderShape shape() const = 0;

    // World-space axis-aligned box around the collider at its object's current pose.
    Bounds bounds() const;
    // The point of the collider nearest to `p`, at the current pose; `p` itself when it is inside.
    // Exact for boxes, spheres and capsules; mesh and terrain colliders answer with their bounds.
    Vector3 ClosestPoint(Vector3 p) const;

    // Appends world-space triangles of the collider's surface at its current pose (used by the
    // navigation mesh builder; spheres and capsules are tessellated coarsely). Triangles wind clockwise
    // seen from outside, i.e. counter-clockwise seen from below, the convention of the content.
    virtual void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const = 0;

    // Pose of the shape: the object's world position/rotation, the centre offset applied.
    Vector3 worldCenter() const;

    void OnEnable() override;
    void OnDisable() override;

  protected:
    // Shape description in the object's local space (before scale), implemented per shape.
    virtual Bounds LocalBounds() const = 0;

  private:
    friend class PhysicsWorld;
    friend struct physics_detail::ColliderState;
    physics_detail::ColliderState* state_ = nullptr;
};

// A box of `size` (full lengths along the object's local axes) around `center`.
class BoxCollider : public Collider {
  public:
    Vector3 size = Vector3::one();
    ColliderShape shape() const override { return ColliderShape::Box; }
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    // World-space half extents and rotation of the box (scale applied).
    Vector3 worldHalfExtents() const;

  protected:
    Bounds LocalBounds() const override { return Bounds(center, size); }
};

// A sphere of `radius` around `center`; scaled by the largest axis of the object's scale. The radius may
// be changed at run time (e.g. a growing fire radius).
class SphereCollider : public Collider {
  public:
    float radius = 0.5f;
    ColliderShape shape() const override { return ColliderShape::Sphere; }
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    float worldRadius() const;

  protected:
    Bounds LocalBounds() const override { return Bounds(center, Vector3::one() * (radius * 2)); }
};

// A capsule: a segment along the local axis `direction` (0 = X, 1 = Y, 2 = Z) swept by `radius`; `height`
// is the full length including both caps (a height below 2 × radius gives a sphere).
class CapsuleCollider : public Collider {
  public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    ColliderShape shape() const override { return ColliderShape::Capsule; }
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    float worldRadius() const;
    // World-space centres of the two cap spheres.
    void WorldSegment(Vector3& a, Vector3& b) const;

  protected:
    Bounds LocalBounds() const override;
};

// Triangle data in the object's local space: three indices per triangle.
struct TriangleMesh {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
};

// A triangle mesh (static scenery: floors, rocks, houses). Meshes may be shared between many colliders
// (the physics world builds one acceleration structure per mesh); a mesh is not to be changed once a
// collider holds it: give the collider a new one (SetMesh) instead. A mesh collider on a rigid body that
// is not kinematic, or with `convex` set, collides as the convex hull of its vertices.
class MeshCollider : public Collider {
  public:
    std::shared_ptr<const TriangleMesh> mesh;
    bool convex = false;
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    ColliderShape shape() const override { return ColliderShape::Mesh; }
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

  protected:
    Bounds LocalBounds() const override;

  private:
    // Local bounds of the mesh they were computed for (held, so that its address cannot be reused).
    mutable std::shared_ptr<const TriangleMesh> boundsOf_;
    mutable Bounds localBounds_;
};

// A height field: `countX` × `countZ` samples `cellSize` metres apart, starting at the object's origin and
// running along +X and +Z; heights in metres, row by row (index = z * countX + x). Static only.
class TerrainCollider : public Collider {
  public:
    void SetHeights(int countX, int countZ, float cellSize, std::vector<float> heights);
    int countX() const { return countX_; }
    int countZ() const { return countZ_; }
    float cellSize() const { return cellSize_; }
    const std::vector<float>& heights() const { return heights_; }
    float minHeight() const { return minH_; }
    float maxHeight() const { return maxH_; }
    // Interpolated height (world Y) under a world position, or NaN outside the field. Ignores rotation
    // of the object (terrains lie flat).
    float SampleHeight(Vector3 worldPosition) const;
    // Bumped by SetHeights so the physics world knows to rebuild the field.
    unsigned revision() const { return revision_; }

    ColliderShape shape() const override { return ColliderShape::Terrain; }
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;

  protected:
    Bounds LocalBounds() const override;

  private:
    int countX_ = 0, countZ_ = 0;
    float cellSize_ = 1;
    std::vector<float> heights_;
    float minH_ = 0, maxH_ = 0;
    unsigned revision_ = 0;
};

}  // namespace ew
