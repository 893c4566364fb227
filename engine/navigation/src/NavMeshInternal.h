#pragma once
// Detour-side state shared by the navigation sources (not installed, not included by the game).
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <vector>

#include "engine/navigation/NavMesh.h"

namespace ew {

struct NavMeshWorld::Impl {
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    NavMeshBuildSettings built;
    Bounds bounds;
    float orig[3] = {0, 0, 0};
    float top = 0;
    int tilesX = 0, tilesZ = 0;
    int polys = 0;

    ~Impl();
    void Free();
    void CountPolys();
    // Nearest polygon to p within the box of half extents.
    bool Nearest(Vector3 p, Vector3 halfExtents, dtPolyRef& ref, Vector3& out) const;
    // The mesh point nearest to p in straight-line distance, if one lies within maxDistance.
    bool NearestWithin(Vector3 p, float maxDistance, dtPolyRef& ref, Vector3& out) const;
    // Corners (and optionally the polygon corridor) from a point on polygon startRef to the mesh point
    // nearest `to`.
    bool Plan(Vector3 from, dtPolyRef startRef, Vector3 to, Vector3 toExtents, NavMeshPath& path,
              std::vector<dtPolyRef>* polys) const;
    // Search box an agent of this size attaches within.
    static Vector3 AttachExtents(float radius, float height);
};

}  // namespace ew
