#pragma once
// The navigation mesh of a World (Recast builds it, Detour answers queries).
//
// One NavMeshWorld per World (`world.Service<ew::NavMeshWorld>()`). It builds its mesh when a scene has
// loaded (World::sceneLoaded; switch off with NavMeshBuildSettings::buildOnSceneLoad) or when Build() is
// called. The mesh is made from the solid colliders of objects marked walkable with a NavMeshSurface
// component (the surface's own colliders and those of its children), minus the footprints of objects
// marked with NavMeshObstacle (eroded by the agent radius, like every edge of the mesh). A scene may also
// name layers instead of marking objects: static solid colliders (no rigid body and no agent above them)
// on `walkableLayers` are ground like a surface's, and those on `obstacleLayers` are solid scenery that
// blocks the ground it stands on but is never walked on itself (a hut's roof, a chest's lid). The agent
// radius, height and climb are settings of the scene: its builder sets `settings` (the mesh is built after
// the builder has run); they stay in force for every later build until changed. Settings Recast cannot hold
// (non-finite or non-positive sizes, sizes above 255 cells, more than 16384 tiles) make Build() refuse
// with a warning and leave no mesh.
//
// Agents (NavMeshAgent) re-attach themselves to a new mesh after each build.
// Queries with non-finite input are rejected with a warning and find nothing.
//
// The free functions in namespace NavMesh do the same against the current world (World::Current()).
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/physics/Bounds.h"

namespace ew {

class World;
class NavMeshAgent;

struct NavMeshBuildSettings {
    float agentRadius = 0.5f;    // metres kept clear of walls and obstacles
    float agentHeight = 2.0f;    // clearance needed under overhangs
    float agentMaxClimb = 0.4f;  // step height an agent walks up
    float agentMaxSlope = 45;    // degrees
    float cellSize = 0.3f;       // horizontal voxel size in metres; smaller is finer and slower
    float cellHeight = 0.1f;     // vertical voxel size; mesh heights lie up to one cell above the ground
    int tileSize = 128;          // cells per tile side
    float minRegionArea = 4;     // square metres; smaller islands are dropped
    int walkableLayers = 0;      // layer mask of static ground besides the surfaces
    int obstacleLayers = 0;      // layer mask of static solid scenery that blocks but is not walked on
    bool buildOnSceneLoad = true;
};

struct NavMeshHit {
    Vector3 position = Vector3::zero();
    float distance = Mathf::Infinity;
    bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    std::vector<Vector3> corners;  // start point first, end point last
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    void Clear() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    // Length of the polyline through the corners.
    float length() const;
};

class NavMeshWorld {
  public:
    explicit NavMeshWorld(World& world);
    ~NavMeshWorld();
    NavMeshWorld(const NavMeshWorld&) = delete;
    NavMeshWorld& operator=(const NavMeshWorld&) = delete;

    NavMeshBuildSettings settings;

    // Rebuilds the whole mesh from the current scene. Returns false (and leaves no mesh) when there is no
    // walkable geometry.
    bool Build();
    // Rebuilds only the tiles that overlap `area` (e.g. after placing a building with an obstacle); the
    // mesh keeps its extent. Falls back to Build() when there is no mesh yet. A non-finite area is
    // rejected with a warning.
    bool UpdateArea(const Bounds& area);
    void Clear();

    bool hasMesh() const;
    Bounds meshBounds() const;  // extent of the walkable geometry of the last build
    int polygonCount() const;

    // Nearest point of the mesh (in straight-line distance) within `maxDistance` of `point`. False when
    // the mesh has no point that close (hit.hit is false then).
    bool SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance);
    // Path over the mesh between the mesh points nearest to `from` and `to` (each must lie within about
    // an agent's size of the mesh). A destination that cannot be reached gives a partial path to the
    // reachable point nearest to it. Returns false when no path could be made (status PathInvalid).
    bool CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path);

    const std::vector<NavMeshAgent*>& agents() const { return agents_; }

    struct Impl;  // Detour-side state, defined in the implementation
    Impl& impl() { return *impl_; }

  private:
    friend class NavMeshAgent;
    void Register(NavMeshAgent* a);
    void Unregister(NavMeshAgent* a);
    void RelinkAgents();

    World& world_;
    std::unique_ptr<Impl> impl_;
    std::vector<NavMeshAgent*> agents_;
    int sceneHandler_ = 0;
};

namespace NavMesh {
NavMeshWorld& Current();
inline bool Build() {
    return Current().Build();
}
inline bool SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance) {
    return Current().SamplePosition(point, hit, maxDistance);
}
inline bool CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) {
    return Current().CalculatePath(from, to, path);
}
}  // namespace NavMesh

}  // namespace ew
