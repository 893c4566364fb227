// Navigation mesh building (Recast, tiled) and queries (Detour).
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "NavMeshInternal.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/physics/Collider.h"

namespace ew {

// Turns the scene's colliders into a tiled Recast mesh and answers position and path queries on it
// through Detour. A build gathers world-space triangles and obstacle prisms, lays a grid of tiles
// over the walkable bounds and voxelizes each tile on its own, so that a later area update can
// rebuild single tiles on the same grid. The queries share the Detour mesh and the settings saved
// by the last build. When tiles are replaced or cleared, the registered agents are relinked,
// because polygon references into removed tiles no longer hold.
float NavMeshPath::length() const {
    float d = 0;
    for (size_t i = 1; i < corners.size(); ++i) d += Vector3::Distance(corners[i - 1], corners[i]);
    return d;
}

namespace {

// A vertical prism carved out of the mesh. The hull corners in poly carry hmin as their y, since
// Recast takes the height range separately; the min/max box lets a tile skip prisms that cannot
// touch it.
struct Obstacle {
    std::vector<float> poly;  // x, y, z per vertex
    float hmin = 0, hmax = 0;
    float minx = 0, maxx = 0, minz = 0, maxz = 0;
};

// Vertices are not shared: each kept triangle adds three of its own, so tris, triBox and solid
// stay parallel with 3, 4 and 1 entries per triangle. When only solid scenery was found, any stays
// false and bounds has no meaning.
struct Geometry {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<float> triBox;         // minx, minz, maxx, maxz per triangle
    std::vector<unsigned char> solid;  // per triangle: 1 for scenery that blocks but is never walkable
    Bounds bounds;                     // of the walkable triangles (solid scenery above is clipped)
    bool any = false;
    std::vector<Obstacle> obstacles;
};

// Convex hull (monotone chain) of points in the XZ plane.
std::vector<Vector3> HullXZ(std::vector<Vector3> p) {
    std::sort(p.begin(), p.end(),
              [](const Vector3& a, const Vector3& b) { return a.x != b.x ? a.x < b.x : a.z < b.z; });
    if (p.size() < 3) return p;
    auto cross = [](const Vector3& o, const Vector3& a, const Vector3& b) {
        return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
    };
    std::vector<Vector3> h(2 * p.size());
    size_t k = 0;
    // Lower half of the hull. A cross product of zero or less pops the middle point, so collinear
    // and duplicate points drop out: of (0,0), (1,0), (2,0) the point (1,0) goes.
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The sweep ends on its starting point again, so the last entry is dropped. Points on one line
    // leave two entries, which MakeObstacle takes as no area.
    h.resize(k - 1);
    return h;
}

// Points whose outline seen from above is the collider's footprint. Boxes give their eight corners, round
// shapes a ring of points around their outline (a capsule lying down gives both end circles), meshes
// their vertices; the carved footprint is the convex hull of these points.
void FootprintPoints(const Collider* c, std::vector<Vector3>& out) {
    // Emits each of the 16 ring points twice, at lo and hi, because MakeObstacle reads the height
    // range from the same points as the outline. The height of centre is not used.
    auto ring = [&out](Vector3 centre, float r, float lo, float hi) {
        const int n = 16;
        for (int i = 0; i < n; ++i) {
            float a = 2 * Mathf::PI * i / n;
            Vector3 p = centre + Vector3{std::cos(a), 0, std::sin(a)} * r;
            out.push_back({p.x, lo, p.z});
            out.push_back({p.x, hi, p.z});
        }
    };
    switch (c->shape()) {
        case ColliderShape::Box: {
            auto* b = static_cast<const BoxCollider*>(c);
            Vector3 h = b->worldHalfExtents();
            Quaternion q = c->transform().rotation();
            Vector3 ctr = c->worldCenter();
            // The low three bits of i pick the signs: i = 5 (binary 101) gives +h.x, -h.y, +h.z.
            // The offset is rotated, so a turned box keeps its true footprint instead of an
            // axis-aligned one.
            for (int i = 0; i < 8; ++i)
                out.push_back(ctr +
                              q * Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
            return;
        }
        case ColliderShape::Sphere: {
            auto* sp = static_cast<const SphereCollider*>(c);
            Vector3 ctr = c->worldCenter();
            float r = sp->worldRadius();
            ring(ctr, r, ctr.y - r, ctr.y + r);
            return;
        }
        case ColliderShape::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(c);
            Vector3 a, b;
            cap->WorldSegment(a, b);
            float r = cap->worldRadius();
            ring(a, r, std::min(a.y, b.y) - r, std::max(a.y, b.y) + r);
            ring(b, r, std::min(a.y, b.y) - r, std::max(a.y, b.y) + r);
            return;
        }
        case ColliderShape::Mesh: {
            auto* m = static_cast<const MeshCollider*>(c);
            if (m->mesh && !m->mesh->vertices.empty()) {
                const Transform& t = c->transform();
                for (const Vector3& v : m->mesh->vertices) out.push_back(t.TransformPoint(v));
                return;
            }
            break;
        }
        case ColliderShape::Terrain:
            break;
    }
    // Fallback for terrain and for meshes without vertices: the eight corners of the world bounds.
    Bounds bb = c->bounds();
    Vector3 mn = bb.min(), mx = bb.max();
    for (int i = 0; i < 8; ++i)
        out.push_back({(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z});
}

// The carved prism over the convex footprint of `pts`, from a climb below their lowest point (so the
// ground under the obstacle goes too) to their highest. False for non-finite or degenerate footprints.
bool MakeObstacle(const std::vector<Vector3>& pts, const NavMeshBuildSettings& s, Obstacle& ob) {
    // Checked first, because a NaN would break the strict ordering that std::sort in HullXZ relies
    // on.
    if (pts.empty() || !std::all_of(pts.begin(), pts.end(), [](const Vector3& p) { return p.IsFinite(); }))
        return false;
    ob.hmin = Mathf::Infinity, ob.hmax = -Mathf::Infinity;
    for (auto& p : pts) ob.hmin = std::min(ob.hmin, p.y), ob.hmax = std::max(ob.hmax, p.y);
    // With a climb of 0.4 and a cellHeight of 0.1, a wall standing on y = 0 is carved from -0.5
    // upwards, so ground voxels at 0 lie well inside the range.
    ob.hmin -= s.agentMaxClimb + s.cellHeight;
    auto hull = HullXZ(pts);
    // A footprint without area, such as an axis-aligned vertical sheet, gives only two hull
    // points. ob is then half filled, and Gather discards it.
    if (hull.size() < 3) return false;
    ob.minx = ob.minz = Mathf::Infinity;
    ob.maxx = ob.maxz = -Mathf::Infinity;
    for (auto& p : hull) {
        ob.poly.insert(ob.poly.end(), {p.x, ob.hmin, p.z});
        ob.minx = std::min(ob.minx, p.x), ob.maxx = std::max(ob.maxx, p.x);
        ob.minz = std::min(ob.minz, p.z), ob.maxz = std::max(ob.maxz, p.z);
    }
    return true;
}

// Works in two phases: obstacles first, then walkable and solid triangles. The order matters,
// since the colliders under an enabled obstacle go into excluded and must not come back as ground
// in the second phase. Build and UpdateArea each gather the whole world anew.
Geometry Gather(World& world, const NavMeshBuildSettings& s) {
    Geometry g;
    std::set<const Collider*> excluded;
    for (auto* o : world.FindObjectsOfType<NavMeshObstacle>()) {
        if (!o->isActiveAndEnabled()) continue;
        // Each solid collider is carved on its own, so an obstacle made of several parts (a ring of wall
        // segments, the walls of a hut) keeps the ground between its parts.
        bool any = false;
        for (auto* c : o->gameObject()->GetComponentsInChildren<Collider>()) {
            // Recorded before the trigger and carve tests, so an obstacle with carve off leaves no
            // hole, yet its colliders still do not become walkable.
            excluded.insert(c);
            if (c->isTrigger || !c->isActiveAndEnabled()) continue;
            any = true;
            if (!o->carve) continue;
            std::vector<Vector3> pts;
            FootprintPoints(c, pts);
            Obstacle ob;
            if (MakeObstacle(pts, s, ob)) g.obstacles.push_back(std::move(ob));
        }
        // Only an obstacle without a usable collider gets here; its own box, given by center and
        // size, is carved instead.
        if (any || !o->carve) continue;
        const Transform& t = o->transform();
        Vector3 h = o->size * 0.5f;
        std::vector<Vector3> pts;
        for (int i = 0; i < 8; ++i)
            pts.push_back(t.TransformPoint(
                o->center + Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z}));
        Obstacle ob;
        if (MakeObstacle(pts, s, ob)) g.obstacles.push_back(std::move(ob));
    }

    // Keeps a collider that lies under two nested surfaces, or under a surface and on a listed
    // layer, from being added twice.
    std::set<const Collider*> seen;
    std::vector<Vector3> v;
    std::vector<int> idx;
    // Appends the collider's triangles, dropping those with non-finite corners.
    auto add = [&g, &v, &idx](const Collider* collider, bool solid) {
        v.clear();
        idx.clear();
        collider->AppendTriangles(v, idx);
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            const Vector3 &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
            if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) continue;
            int base = static_cast<int>(g.verts.size() / 3);
            for (const Vector3* p : {&a, &b, &c}) {
                g.verts.insert(g.verts.end(), {p->x, p->y, p->z});
                // Solid scenery does not widen the bounds, so a tall or distant building adds no
                // tiles.
                if (solid) continue;
                if (!g.any)
                    g.bounds = Bounds(*p, Vector3::zero()), g.any = true;
                else
                    g.bounds.Encapsulate(*p);
            }
            g.tris.insert(g.tris.end(), {base, base + 1, base + 2});
            g.triBox.insert(g.triBox.end(), {std::min({a.x, b.x, c.x}), std::min({a.z, b.z, c.z}),
                                             std::max({a.x, b.x, c.x}), std::max({a.z, b.z, c.z})});
            g.solid.push_back(solid ? 1 : 0);
        }
    };
    for (auto* surf : world.FindObjectsOfType<NavMeshSurface>()) {
        if (!surf->isActiveAndEnabled()) continue;
        for (auto* c : surf->gameObject()->GetComponentsInChildren<Collider>()) {
            if (c->isTrigger || !c->isActiveAndEnabled() || excluded.count(c) || !seen.insert(c).second)
                continue;
            if (c->GetComponentInParent<NavMeshObstacle>()) continue;
            add(c, false);
        }
    }
    if (s.walkableLayers != 0 || s.obstacleLayers != 0) {
        for (auto* c : world.FindObjectsOfType<Collider>()) {
            if (c->isTrigger || !c->isActiveAndEnabled() || excluded.count(c) || seen.count(c)) continue;
            const int layer = c->gameObject()->layer;
            const bool walkable = (s.walkableLayers & (1 << layer)) != 0;
            // A layer named in both masks counts as walkable.
            const bool solid = !walkable && (s.obstacleLayers & (1 << layer)) != 0;
            if (!walkable && !solid) continue;
            // Only the still scenery: bodies move, and agents (creatures) are what walks on the mesh.
            if (c->attachedRigidbody() || c->GetComponentInParent<NavMeshAgent>() ||
                c->GetComponentInParent<NavMeshObstacle>())
                continue;
            seen.insert(c);
            add(c, solid);
        }
    }
    return g;
}

int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}
// Rounds up: Log2(9) is 4. Build passes powers of two, for which the result is exact.
int Log2(int v) {
    int r = 0;
    while ((1 << r) < v) ++r;
    return r;
}

}  // namespace

// --- tile building ---------------------------------------------------------------------------------

struct TileBuilder {
    const Geometry& g;
    const NavMeshBuildSettings& s;
    float orig[3];
    float top;

    // Returns Detour tile data (owned by the caller, dtFree) or null for an empty tile.
    unsigned char* Build(int tx, int ty, int& size) {
        size = 0;
        rcContext ctx(false);
        rcConfig cfg{};
        cfg.cs = s.cellSize;
        cfg.ch = s.cellHeight;
        cfg.walkableSlopeAngle = s.agentMaxSlope;
        // Height and radius round up and climb rounds down, so that voxel rounding errs on the
        // strict side. With cellHeight 0.2, a height of 1.5 becomes 8 cells and a climb of 0.5
        // becomes 2.
        cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
        cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
        cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
        cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
        cfg.maxSimplificationError = 1.3f;
        // Capped before the cast, because a huge area divided by a tiny cell could exceed the
        // range of int.
        cfg.minRegionArea = static_cast<int>(std::min(s.minRegionArea / (cfg.cs * cfg.cs), 1.0e9f));
        cfg.mergeRegionArea = static_cast<int>(20.0f / (cfg.cs * cfg.cs));
        cfg.maxVertsPerPoly = 6;
        cfg.tileSize = s.tileSize;
        // Each tile is voxelized with a margin wider than the erosion radius, so that neighbouring
        // tiles see the same geometry along their common edge and their borders match. With
        // cellSize 0.3 and radius 0.5 the radius is 2 cells, the border 5, and a 64-cell tile is
        // built 74 cells wide.
        cfg.borderSize = cfg.walkableRadius + 3;
        cfg.width = cfg.tileSize + cfg.borderSize * 2;
        cfg.height = cfg.width;
        cfg.detailSampleDist = cfg.cs * 6;
        cfg.detailSampleMaxError = cfg.ch;
        float tw = s.tileSize * cfg.cs;
        cfg.bmin[0] = orig[0] + tx * tw - cfg.borderSize * cfg.cs;
        cfg.bmin[1] = orig[1];
        cfg.bmin[2] = orig[2] + ty * tw - cfg.borderSize * cfg.cs;
        cfg.bmax[0] = orig[0] + (tx + 1) * tw + cfg.borderSize * cfg.cs;
        cfg.bmax[1] = top;
        cfg.bmax[2] = orig[2] + (ty + 1) * tw + cfg.borderSize * cfg.cs;

        std::vector<int> tris;
        std::vector<unsigned char> solid;
        size_t nt = g.tris.size() / 3;
        for (size_t i = 0; i < nt; ++i) {
            const float* b = &g.triBox[i * 4];
            // Keeps triangles whose XZ box overlaps the tile plus its border. Their indices still
            // point into the full vertex array, which is why nverts counts all of it.
            if (b[2] < cfg.bmin[0] || b[0] > cfg.bmax[0] || b[3] < cfg.bmin[2] || b[1] > cfg.bmax[2])
                continue;
            tris.insert(tris.end(), {g.tris[i * 3], g.tris[i * 3 + 1], g.tris[i * 3 + 2]});
            solid.push_back(g.solid[i]);
        }
        if (tris.empty()) return nullptr;
        int ntris = static_cast<int>(tris.size() / 3);
        int nverts = static_cast<int>(g.verts.size() / 3);

        // Owns the Recast intermediates, so that each early return below frees what has been
        // allocated so far. Recast's free functions accept null for the rest.
        struct Guard {
            rcHeightfield* hf = nullptr;
            rcCompactHeightfield* chf = nullptr;
            rcContourSet* cset = nullptr;
            rcPolyMesh* pmesh = nullptr;
            rcPolyMeshDetail* dmesh = nullptr;
            ~Guard() {
                rcFreeHeightField(hf);
                rcFreeCompactHeightfield(chf);
                rcFreeContourSet(cset);
                rcFreePolyMesh(pmesh);
                rcFreePolyMeshDetail(dmesh);
            }
        } m;
        m.hf = rcAllocHeightfield();
        if (!rcCreateHeightfield(&ctx, *m.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
            return nullptr;
        // rcMarkWalkableTriangles only marks triangles flat enough for the slope limit and leaves
        // the others alone, so the array must start at zero.
        std::vector<unsigned char> areas(ntris, 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nverts, tris.data(), ntris,
                                areas.data());
        // Solid triangles lose their walkable mark but are still rasterized, so they take up space
        // and cut the clearance below them.
        for (int i = 0; i < ntris; ++i)
            if (solid[i]) areas[i] = RC_NULL_AREA;
        if (!rcRasterizeTriangles(&ctx, g.verts.data(), nverts, tris.data(), areas.data(), ntris, *m.hf,
                                  cfg.walkableClimb))
            return nullptr;
        // The filters work on the solid heightfield and must run before compaction, which keeps
        // walkable spans only. They let agents step over low obstacles, then drop spans beside
        // ledges and spans with too little headroom.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *m.hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *m.hf);
        m.chf = rcAllocCompactHeightfield();
        if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.hf, *m.chf))
            return nullptr;
        // Obstacles must be carved before the erosion below, so that the agent radius is kept
        // clear around them as it is around walls and edges.
        for (auto& ob : g.obstacles) {
            if (ob.maxx < cfg.bmin[0] || ob.minx > cfg.bmax[0] || ob.maxz < cfg.bmin[2] ||
                ob.minz > cfg.bmax[2])
                continue;
            rcMarkConvexPolyArea(&ctx, ob.poly.data(), static_cast<int>(ob.poly.size() / 3), ob.hmin, ob.hmax,
                                 RC_NULL_AREA, *m.chf);
        }
        if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *m.chf)) return nullptr;
        if (!rcBuildDistanceField(&ctx, *m.chf)) return nullptr;
        if (!rcBuildRegions(&ctx, *m.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
            return nullptr;
        m.cset = rcAllocContourSet();
        if (!rcBuildContours(&ctx, *m.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *m.cset))
            return nullptr;
        // A tile can hold triangles and still have no walkable ground left after filtering and
        // erosion; it then counts as empty.
        if (m.cset->nconts == 0) return nullptr;
        m.pmesh = rcAllocPolyMesh();
        if (!rcBuildPolyMesh(&ctx, *m.cset, cfg.maxVertsPerPoly, *m.pmesh)) return nullptr;
        m.dmesh = rcAllocPolyMeshDetail();
        if (!rcBuildPolyMeshDetail(&ctx, *m.pmesh, *m.chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                                   *m.dmesh))
            return nullptr;
        if (m.pmesh->npolys == 0) return nullptr;
        // The query filter accepts a polygon only if one of its flag bits is set, so each polygon
        // gets flag 1. With flag 0 the queries would not see it.
        for (int i = 0; i < m.pmesh->npolys; ++i) {
            if (m.pmesh->areas[i] == RC_WALKABLE_AREA) m.pmesh->areas[i] = 0;
            m.pmesh->flags[i] = 1;
        }
        dtNavMeshCreateParams p{};
        p.verts = m.pmesh->verts;
        p.vertCount = m.pmesh->nverts;
        p.polys = m.pmesh->polys;
        p.polyAreas = m.pmesh->areas;
        p.polyFlags = m.pmesh->flags;
        p.polyCount = m.pmesh->npolys;
        p.nvp = m.pmesh->nvp;
        p.detailMeshes = m.dmesh->meshes;
        p.detailVerts = m.dmesh->verts;
        p.detailVertsCount = m.dmesh->nverts;
        p.detailTris = m.dmesh->tris;
        p.detailTriCount = m.dmesh->ntris;
        p.walkableHeight = s.agentHeight;
        p.walkableRadius = s.agentRadius;
        p.walkableClimb = s.agentMaxClimb;
        p.tileX = tx;
        p.tileY = ty;
        p.tileLayer = 0;
        // The polygon mesh's own bounds are used, since Recast has already taken the border off
        // them; cfg.bmin would place the tile too far out.
        rcVcopy(p.bmin, m.pmesh->bmin);
        rcVcopy(p.bmax, m.pmesh->bmax);
        p.cs = cfg.cs;
        p.ch = cfg.ch;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        if (!dtCreateNavMeshData(&p, &data, &size)) return nullptr;
        return data;
    }
};

// --- NavMeshWorld ----------------------------------------------------------------------------------

NavMeshWorld::Impl::~Impl() {
    Free();
}

// Resets the pointers too, so that a second call is harmless and the null tests in the queries see
// that there is no mesh. bounds, built and the grid origin stay as they were.
void NavMeshWorld::Impl::Free() {
    if (query) dtFreeNavMeshQuery(query);
    if (nav) dtFreeNavMesh(nav);
    query = nullptr;
    nav = nullptr;
    polys = 0;
}

NavMeshWorld::NavMeshWorld(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    impl_->filter.setIncludeFlags(0xffff);
    impl_->filter.setExcludeFlags(0);
    // The handler captures this, so it is registered under this as owner, and the destructor
    // removes it by that key.
    sceneHandler_ = world.sceneLoaded.Add(
        [this](const std::string&) {
            if (settings.buildOnSceneLoad) Build();
        },
        this);
}

NavMeshWorld::~NavMeshWorld() {
    world_.sceneLoaded.RemoveAll(this);
    // The loop walks agents_ itself, so ForgetWorld must not unregister the agent.
    for (auto* a : agents_) a->ForgetWorld();
}

bool NavMeshWorld::hasMesh() const {
    return impl_->nav != nullptr;
}
Bounds NavMeshWorld::meshBounds() const {
    return impl_->bounds;
}
int NavMeshWorld::polygonCount() const {
    return impl_->polys;
}

void NavMeshWorld::Clear() {
    impl_->Free();
    RelinkAgents();
}

namespace {
// Recast measures agent sizes in cells and keeps span heights in 8 bits, so each size must fit in 255
// cells; tiles are kept to at most 1024 cells a side so that one tile's voxels stay small.
bool ValidSettings(const NavMeshBuildSettings& s) {
    // A NaN fails these comparisons, hence the positive phrasing. The cell sizes are tested before
    // they serve as divisors. With cellHeight 0.1 a height of 25 is 250 cells and passes, while 26
    // is 260 and is refused.
    auto pos = [](float v) { return std::isfinite(v) && v > 0; };
    auto cells = [](float v, float cell) { return std::isfinite(v) && v >= 0 && v / cell <= 255; };
    return pos(s.cellSize) && pos(s.cellHeight) && pos(s.agentHeight) && cells(s.agentHeight, s.cellHeight) &&
           cells(s.agentRadius, s.cellSize) && cells(s.agentMaxClimb, s.cellHeight) && s.tileSize >= 8 &&
           s.tileSize <= 1024 && std::isfinite(s.agentMaxSlope) && s.agentMaxSlope >= 0 &&
           s.agentMaxSlope <= 90 && std::isfinite(s.minRegionArea) && s.minRegionArea >= 0;
}
}  // namespace

// Replaces the whole mesh. The old one is freed first, so a failed build leaves the world without
// a mesh, and each exit relinks the agents so that none stays tied to the old one. Returns false
// without a warning when nothing walkable is found.
bool NavMeshWorld::Build() {
    Impl& I = *impl_;
    I.Free();
    if (!ValidSettings(settings)) {
        world_.logger.Write(LogLevel::Warning, "NavMesh.Build: invalid build settings; no mesh built");
        RelinkAgents();
        return false;
    }
    World::Scope scope(world_);
    Geometry g = Gather(world_, settings);
    if (!g.any) {
        RelinkAgents();
        return false;
    }
    // Copied, since UpdateArea and CalculatePath must keep to the values this mesh was made with,
    // even if settings change later.
    I.built = settings;
    I.bounds = g.bounds;
    Vector3 mn = g.bounds.min(), mx = g.bounds.max();
    float tw = settings.tileSize * settings.cellSize;
    // Computed in double and compared before the casts, so that an enormous area cannot overflow
    // int. With cellSize 0.25 and tileSize 64 a tile is 16 wide, and a 40 by 40 floor needs
    // ceil(2.5) = 3 tiles a side, 9 in all.
    double tilesX = std::max(1.0, std::ceil((double(mx.x) - mn.x) / tw));
    double tilesZ = std::max(1.0, std::ceil((double(mx.z) - mn.z) / tw));
    if (tilesX * tilesZ > double(1 << 14)) {
        world_.logger.Write(
            LogLevel::Warning,
            "NavMesh.Build: the walkable area needs more than 16384 tiles; raise cellSize or tileSize");
        RelinkAgents();
        return false;
    }
    I.tilesX = static_cast<int>(tilesX);
    I.tilesZ = static_cast<int>(tilesZ);
    // The vertical range follows the walkable triangles. The room above the highest one exceeds
    // the agent's height, so blockers that limit its headroom are still voxelized.
    I.orig[0] = mn.x, I.orig[1] = mn.y - 1.0f, I.orig[2] = mn.z;
    I.top = mx.y + settings.agentHeight + 1.0f;

    // A 32-bit Detour reference holds salt, tile and polygon bits, and init refuses fewer than 10
    // salt bits, which leaves 22 for the other two. Nine tiles round up to 16, giving 4 tile bits
    // and 18 polygon bits, or room for 262144 polygons per tile.
    int tileBits = std::min(Log2(NextPow2(I.tilesX * I.tilesZ)), 14);
    int polyBits = 22 - tileBits;
    dtNavMeshParams params{};
    rcVcopy(params.orig, I.orig);
    params.tileWidth = tw;
    params.tileHeight = tw;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    I.nav = dtAllocNavMesh();
    if (!I.nav || dtStatusFailed(I.nav->init(&params))) {
        I.Free();
        RelinkAgents();
        return false;
    }
    TileBuilder tb{g, settings, {I.orig[0], I.orig[1], I.orig[2]}, I.top};
    for (int ty = 0; ty < I.tilesZ; ++ty)
        for (int tx = 0; tx < I.tilesX; ++tx) {
            int size = 0;
            unsigned char* data = tb.Build(tx, ty, size);
            if (!data) continue;
            // On success Detour owns the data through DT_TILE_FREE_DATA; on failure it is still
            // ours and has to be freed.
            if (dtStatusFailed(I.nav->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(data);
        }
    I.query = dtAllocNavMeshQuery();
    I.query->init(I.nav, 4096);
    I.CountPolys();
    // A mesh without polygons is dropped, so that hasMesh and the return value mean there is
    // ground to walk on.
    if (I.polys == 0) I.Free();
    RelinkAgents();
    return I.nav != nullptr;
}

// Rebuilds only the tiles that area overlaps, with the grid and settings of the last Build,
// because tile size, origin and vertical range are fixed for a live mesh. Ground added outside
// that grid needs a full Build.
bool NavMeshWorld::UpdateArea(const Bounds& area) {
    Impl& I = *impl_;
    if (!area.center.IsFinite() || !area.extents.IsFinite()) {
        world_.logger.Write(LogLevel::Warning, "NavMesh.UpdateArea: rejected a non-finite area");
        return false;
    }
    if (!I.nav) return Build();
    World::Scope scope(world_);
    Geometry g = Gather(world_, I.built);
    float tw = I.built.tileSize * I.built.cellSize;
    // Tile index along one axis, clamped before the conversion so that far-away areas cannot overflow.
    auto tile = [tw](float v, float origin, int count) {
        // -1 and count stand for outside: with 3 tiles, an area far to the right gives x0 = 3 and
        // x1 = 2, and the loops below do nothing.
        return static_cast<int>(std::clamp(std::floor((v - origin) / tw), -1.0f, static_cast<float>(count)));
    };
    Vector3 mn = Vector3::Min(area.min(), area.max()), mx = Vector3::Max(area.min(), area.max());
    int x0 = std::max(0, tile(mn.x, I.orig[0], I.tilesX));
    int x1 = std::min(I.tilesX - 1, tile(mx.x, I.orig[0], I.tilesX));
    int z0 = std::max(0, tile(mn.z, I.orig[2], I.tilesZ));
    int z1 = std::min(I.tilesZ - 1, tile(mx.z, I.orig[2], I.tilesZ));
    TileBuilder tb{g, I.built, {I.orig[0], I.orig[1], I.orig[2]}, I.top};
    for (int ty = z0; ty <= z1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            dtTileRef ref = I.nav->getTileRefAt(tx, ty, 0);
            // The old tile goes first, because addTile refuses a location that is taken. If Build
            // then returns null, the place stays empty.
            if (ref) I.nav->removeTile(ref, nullptr, nullptr);
            int size = 0;
            unsigned char* data = tb.Build(tx, ty, size);
            if (!data) continue;
            if (dtStatusFailed(I.nav->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(data);
        }
    I.CountPolys();
    RelinkAgents();
    return true;
}

void NavMeshWorld::Impl::CountPolys() {
    polys = 0;
    if (!nav) return;
    const dtNavMesh* cn = nav;
    for (int i = 0; i < cn->getMaxTiles(); ++i) {
        const dtMeshTile* t = cn->getTile(i);
        if (t && t->header) polys += t->header->polyCount;
    }
}

bool NavMeshWorld::Impl::Nearest(Vector3 p, Vector3 halfExtents, dtPolyRef& ref, Vector3& out) const {
    ref = 0;
    if (!query) return false;
    float c[3] = {p.x, p.y, p.z}, e[3] = {halfExtents.x, halfExtents.y, halfExtents.z}, n[3];
    // findNearestPoly reports success even when the box holds no polygon, leaving the reference at
    // zero, so both are tested.
    if (dtStatusFailed(query->findNearestPoly(c, e, &filter, &ref, n)) || !ref) return false;
    out = {n[0], n[1], n[2]};
    return true;
}

bool NavMeshWorld::Impl::NearestWithin(Vector3 p, float maxDistance, dtPolyRef& ref, Vector3& out) const {
    ref = 0;
    if (!query) return false;
    // Detour's nearest polygon ranks polygons under the point by height above them, less a climb, so
    // its answer is a good bound but not always the point nearest in space. Every polygon within that
    // bound (or within the radius, when the answer lies beyond it) is measured exactly.
    float r = maxDistance;
    Vector3 first;
    dtPolyRef firstRef;
    // The small margin keeps the first answer's own polygon inside the shrunken box despite
    // rounding.
    if (Nearest(p, {r, r, r}, firstRef, first))
        r = std::min(r, Vector3::Distance(p, first) + 1e-3f);
    else
        return false;
    struct Closest : dtPolyQuery {
        const dtNavMeshQuery* q;
        float c[3];
        float best;
        dtPolyRef bestRef = 0;
        float bestPt[3] = {0, 0, 0};
        void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
            for (int i = 0; i < count; ++i) {
                float pt[3];
                if (dtStatusFailed(q->closestPointOnPoly(refs[i], c, pt, nullptr))) continue;
                float d = dtVdist(c, pt);
                if (d < best) best = d, bestRef = refs[i], dtVcopy(bestPt, pt);
            }
        }
    } cb;
    cb.q = query;
    cb.c[0] = p.x, cb.c[1] = p.y, cb.c[2] = p.z;
    cb.best = maxDistance;
    float e[3] = {r, r, r};
    query->queryPolygons(cb.c, e, &filter, &cb);
    // Reached when no polygon measured strictly closer than maxDistance; first still counts if it
    // lies exactly on the limit.
    if (!cb.bestRef) {
        if (Vector3::Distance(p, first) > maxDistance) return false;
        ref = firstRef, out = first;
        return true;
    }
    ref = cb.bestRef;
    out = {cb.bestPt[0], cb.bestPt[1], cb.bestPt[2]};
    return true;
}

bool NavMeshWorld::SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance) {
    hit = NavMeshHit{};
    if (!point.IsFinite() || std::isnan(maxDistance)) {
        world_.logger.Write(LogLevel::Warning, "NavMesh.SamplePosition: rejected non-finite input");
        return false;
    }
    // A zero or negative radius finds nothing and is not reported as bad input. An infinite one
    // passes and is capped below.
    if (!(maxDistance > 0) || !impl_->query) return false;
    float r = std::min(maxDistance, 1.0e5f);
    dtPolyRef ref;
    Vector3 n;
    if (!impl_->NearestWithin(point, r, ref, n)) return false;
    hit.position = n;
    hit.distance = Vector3::Distance(point, n);
    hit.hit = true;
    return true;
}

bool NavMeshWorld::Impl::Plan(Vector3 from, dtPolyRef startRef, Vector3 to, Vector3 toExtents,
                              NavMeshPath& path, std::vector<dtPolyRef>* polysOut) const {
    path.Clear();
    dtPolyRef endRef;
    Vector3 endPos;
    if (!Nearest(to, toExtents, endRef, endPos)) return false;
    static constexpr int kMaxPolys = 1024;
    dtPolyRef polyBuf[kMaxPolys];
    int n = 0;
    float s[3] = {from.x, from.y, from.z}, e[3] = {endPos.x, endPos.y, endPos.z};
    dtStatus st = query->findPath(startRef, endRef, s, e, &filter, polyBuf, &n, kMaxPolys);
    if (dtStatusFailed(st) || n == 0) return false;
    // The corridor stops short when the target cannot be reached or the buffer is full; either way
    // its last polygon is not endRef.
    bool partial = polyBuf[n - 1] != endRef || dtStatusDetail(st, DT_PARTIAL_RESULT);
    // Moves the end point onto the last polygon reached, so that the corners stay on the corridor.
    if (polyBuf[n - 1] != endRef) query->closestPointOnPoly(polyBuf[n - 1], e, e, nullptr);
    static constexpr int kMaxCorners = 256;
    float corners[kMaxCorners * 3];
    int nc = 0;
    if (dtStatusFailed(
            query->findStraightPath(s, e, polyBuf, n, corners, nullptr, nullptr, &nc, kMaxCorners, 0)) ||
        nc == 0)
        return false;
    for (int i = 0; i < nc; ++i)
        path.corners.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]});
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    if (polysOut) polysOut->assign(polyBuf, polyBuf + n);
    return true;
}

Vector3 NavMeshWorld::Impl::AttachExtents(float radius, float height) {
    // Written so that a NaN size falls back to the minimum box.
    float side = 2 * radius > 0.5f && std::isfinite(radius) ? 2 * radius : 0.5f;
    return {side, height > 0.1f && std::isfinite(height) ? height : 0.1f, side};
}

bool NavMeshWorld::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) {
    path.Clear();
    if (!from.IsFinite() || !to.IsFinite()) {
        world_.logger.Write(LogLevel::Warning, "NavMesh.CalculatePath: rejected non-finite input");
        return false;
    }
    if (!impl_->query) return false;
    Vector3 ext = Impl::AttachExtents(impl_->built.agentRadius, impl_->built.agentHeight);
    dtPolyRef startRef;
    Vector3 start;
    if (!impl_->Nearest(from, ext, startRef, start)) return false;
    return impl_->Plan(start, startRef, to, ext, path, nullptr);
}

void NavMeshWorld::Register(NavMeshAgent* a) {
    if (std::find(agents_.begin(), agents_.end(), a) == agents_.end()) agents_.push_back(a);
}

void NavMeshWorld::Unregister(NavMeshAgent* a) {
    agents_.erase(std::remove(agents_.begin(), agents_.end(), a), agents_.end());
}

void NavMeshWorld::RelinkAgents() {
    // Works on a copy, so that a Relink which registers or unregisters an agent does not
    // invalidate the loop.
    auto list = agents_;
    for (auto* a : list) a->Relink();
}

void NavMeshSurface::Awake() {
    // Makes sure the service exists by the time the scene has loaded, as its constructor is what
    // subscribes to sceneLoaded. A scene with surfaces but no agents could otherwise end up
    // without a mesh.
    world().Service<NavMeshWorld>();
}

namespace NavMesh {
NavMeshWorld& Current() {
    return World::Current().Service<NavMeshWorld>();
}
}  // namespace NavMesh

}  // namespace ew
