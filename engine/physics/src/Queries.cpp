// The physics world's queries: rays, sphere casts and overlaps, against the poses the simulation holds.
#include <map>
#include <unordered_set>

#include "PhysicsInternal.h"

namespace ew {

namespace {

// Shared gate of the casts. It changes maxDistance in place, and callers must use the changed
// value both for the ray's end point and to turn Bullet's hit fraction into a distance.
bool CheckCast(PhysicsWorld::Impl* I, const char* what, Vector3 origin, Vector3 dir, float& maxDistance,
               float radius = 0) {
    // Distance is tested for NaN alone, because infinity is a valid request that the clamp below
    // makes finite. The radius has no such clamp and must be finite.
    if (!origin.IsFinite() || !dir.IsFinite() || std::isnan(maxDistance) || !std::isfinite(radius)) {
        I->Warn(std::string("Physics.") + what + ": rejected non-finite input");
        return false;
    }
    // The comparison is on the squared length, so directions shorter than 1e-6 are refused;
    // normalising them would give no usable direction.
    if (dir.sqrMagnitude() < 1e-12f) {
        I->Warn(std::string("Physics.") + what + ": rejected a zero-length direction");
        return false;
    }
    // Negative values count as a plain miss, without a warning.
    if (maxDistance < 0 || radius < 0) return false;
    maxDistance = std::min(maxDistance, Physics::MaxQueryDistance);
    return true;
}

// The nearest accepted collider along a ray (Base = RayResultCallback) or a sweep (ConvexResultCallback).
// At the same fraction the lower instance id wins, so the answer does not depend on Bullet's order.
template <class Base>
struct ClosestHit : Base {
    PhysicsWorld::Impl* I = nullptr;
    int mask = 0;
    bool triggers = false;
    const std::unordered_set<Collider*>* skip = nullptr;  // colliders never to report
    Collider* best = nullptr;
    // In world space, and meaningful only while best is set.
    btVector3 normal;

    // A coarse filter on whole objects. Rigid bodies pass whatever their layer, so Take must still
    // check the collider that was actually hit.
    bool needsCollision(btBroadphaseProxy* p) const override {
        return PhysicsWorld::Impl::ProxyMayHit(p, mask, triggers);
    }
    // Takes the hit on `o` if it is the nearest so far; true when taken.
    bool Take(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* shapeInfo,
              btScalar fraction, const btVector3& normalLocal, bool normalInWorld) {
        auto* t = static_cast<const Tag*>(o->getUserPointer());
        // For a convex child of a compound, Bullet reports the child's index in the triangle
        // index. It is passed to Resolve for rigid bodies; for other objects it could be a real
        // triangle number, so -1 is passed instead.
        int idx = shapeInfo ? shapeInfo->m_triangleIndex : -1;
        Collider* c = I->Resolve(t, t && t->kind == Kind::Body ? idx : -1);
        if (!PhysicsWorld::Impl::Accepts(c, mask, triggers) || (skip && skip->count(c)) ||
            fraction > this->m_closestHitFraction)
            return false;
        // With id 12 held at fraction 0.5, a hit on id 7 at 0.5 replaces it, while a hit on id 20
        // at 0.5 is refused.
        if (fraction == this->m_closestHitFraction && best && best->instanceId() < c->instanceId())
            return false;
        // The lowered fraction is what the callbacks return to Bullet, which lets it drop anything
        // farther along.
        this->m_closestHitFraction = fraction;
        best = c;
        // A local normal needs the object's rotation only; its position must not be added to a
        // direction.
        normal = normalInWorld ? normalLocal : o->getWorldTransform().getBasis() * normalLocal;
        return true;
    }
};

struct ClosestRayHit : ClosestHit<btCollisionWorld::RayResultCallback> {
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // The base class's hasHit looks at m_collisionObject, so it is set only for accepted hits.
        // A refused hit returns the old fraction and the ray goes on through that collider.
        if (Take(r.m_collisionObject, r.m_localShapeInfo, r.m_hitFraction, r.m_hitNormalLocal, normalInWorld))
            m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

struct ClosestSweepHit : ClosestHit<btCollisionWorld::ConvexResultCallback> {
    btVector3 point;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        // Despite its name, m_hitPointLocal is in world space for convex sweeps, so it is stored
        // without a transform.
        if (Take(r.m_hitCollisionObject, r.m_localShapeInfo, r.m_hitFraction, r.m_hitNormalLocal,
                 normalInWorld))
            point = r.m_hitPointLocal;
        return m_closestHitFraction;
    }
};

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           int layerMask, QueryTriggerInteraction q) {
    // Cleared before validation, so a refused query or a miss leaves no result from an earlier
    // call in the caller's variable.
    hit = RaycastHit{};
    if (!CheckCast(impl_.get(), "Raycast", origin, direction, maxDistance)) return false;
    Impl& I = *impl_;
    World::Scope scope(I.world);
    I.SyncForQuery();
    Vector3 d = direction.normalized();
    btVector3 from = BT(origin), to = BT(origin + d * maxDistance);
    ClosestRayHit cb;
    cb.I = &I;
    cb.mask = layerMask;
    cb.triggers = I.HitsTriggers(q);
    I.dyn->rayTest(from, to, cb);
    if (!cb.best) return false;
    float f = static_cast<float>(cb.m_closestHitFraction);
    // The fraction is relative to the clamped length: 0.25 of a 40 unit ray is a distance of 10.
    // As d has unit length, the point follows directly from that distance.
    hit.distance = f * maxDistance;
    hit.point = origin + d * hit.distance;
    hit.normal = EW(cb.normal).normalized();
    hit.collider = cb.best;
    return true;
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                           QueryTriggerInteraction q) {
    RaycastHit h;
    return Raycast(origin, direction, h, maxDistance, layerMask, q);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 int layerMask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    if (!CheckCast(impl_.get(), "RaycastAll", origin, direction, maxDistance)) return out;
    Impl& I = *impl_;
    World::Scope scope(I.world);
    I.SyncForQuery();
    Vector3 d = direction.normalized();
    // Unlike ClosestHit, this callback never lowers m_closestHitFraction. Lowering it would make
    // Bullet discard colliders behind the first one found.
    struct CB : btCollisionWorld::RayResultCallback {
        Impl* I;
        int mask;
        bool triggers;
        Vector3 origin, dir;
        float len;
        // One entry per collider, however many of its triangles or parts the ray crosses.
        std::map<Collider*, RaycastHit> hits;
        bool needsCollision(btBroadphaseProxy* p) const override {
            return Impl::ProxyMayHit(p, mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            auto* t = static_cast<const Tag*>(r.m_collisionObject->getUserPointer());
            int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            Collider* c = I->Resolve(t, t && t->kind == Kind::Body ? idx : -1);
            if (!Impl::Accepts(c, mask, triggers)) return m_closestHitFraction;
            float dist = static_cast<float>(r.m_hitFraction) * len;
            auto it = hits.find(c);
            // A later hit on the same collider replaces the entry only if it is strictly nearer.
            // Hits at 8, 3 and 5 therefore leave the one at 3.
            if (it != hits.end() && it->second.distance <= dist) return m_closestHitFraction;
            RaycastHit h;
            h.distance = dist;
            h.point = origin + dir * dist;
            btVector3 n = normalInWorld
                              ? r.m_hitNormalLocal
                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            h.normal = EW(n).normalized();
            h.collider = c;
            hits[c] = h;
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;
        }
    } cb;
    cb.I = &I;
    cb.mask = layerMask;
    cb.triggers = I.HitsTriggers(q);
    cb.origin = origin;
    cb.dir = d;
    cb.len = maxDistance;
    I.dyn->rayTest(BT(origin), BT(origin + d * maxDistance), cb);
    for (auto& [c, h] : cb.hits) out.push_back(h);
    // The map is ordered by pointer, which can differ between runs. Sorting by distance and then
    // by instance id gives callers a repeatable order.
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : a.collider->instanceId() < b.collider->instanceId();
    });
    return out;
}

namespace {
std::unordered_set<Collider*> SphereOverlaps(PhysicsWorld::Impl& I, Vector3 center, float radius, int mask,
                                             bool triggers, bool firstOnly);
}  // namespace

bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                              float maxDistance, int layerMask, QueryTriggerInteraction q) {
    hit = RaycastHit{};
    if (!CheckCast(impl_.get(), "SphereCast", origin, direction, maxDistance, radius)) return false;
    Impl& I = *impl_;
    World::Scope scope(I.world);
    I.SyncForQuery();
    Vector3 d = direction.normalized();
    // A zero radius is allowed and becomes 0.0001, so the swept shape is never a bare point.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btTransform from(btQuaternion::getIdentity(), BT(origin));
    btTransform to(btQuaternion::getIdentity(), BT(origin + d * maxDistance));
    ClosestSweepHit cb;
    cb.I = &I;
    cb.mask = layerMask;
    cb.triggers = I.HitsTriggers(q);
    // Bullet reports some colliders the sphere starts in (at fraction 0) and misses others, depending on
    // the direction; they are all left out, as a ray leaves out the collider it starts in.
    const std::unordered_set<Collider*> atStart =
        SphereOverlaps(I, origin, radius, layerMask, cb.triggers, false);
    // The callback keeps just a pointer, so atStart has to live until the sweep is over.
    cb.skip = &atStart;
    I.dyn->convexSweepTest(&sphere, from, to, cb, 0);
    if (!cb.best) return false;
    // This is how far the sphere's centre travels, not the distance to the contact point. A sphere
    // of radius 1 sent straight at a wall 10 units away reports about 9, while hit.point lies on
    // the wall.
    hit.distance = static_cast<float>(cb.m_closestHitFraction) * maxDistance;
    hit.point = EW(cb.point);
    hit.normal = EW(cb.normal).normalized();
    hit.collider = cb.best;
    return true;
}

namespace {

std::vector<Collider*> SortByDistance(const std::unordered_set<Collider*>& found, Vector3 center);

// Tests a shape with Bullet's general contact test and returns the touched colliders, nearest to
// center first. The query object is a local that is never added to the world, so it cannot turn up
// in other queries.
std::vector<Collider*> Overlap(PhysicsWorld::Impl& I, btCollisionShape& shape, const btTransform& pose,
                               Vector3 center, int mask, bool triggers, bool firstOnly) {
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(pose);
    struct CB : btCollisionWorld::ContactResultCallback {
        PhysicsWorld::Impl* I;
        const btCollisionObject* query;
        int mask;
        bool triggers, firstOnly;
        std::unordered_set<Collider*> found;
        bool needsCollision(btBroadphaseProxy* p) const override {
            // Once one collider is found, refusing the remaining proxies here spares their
            // narrow-phase tests.
            if (firstOnly && !found.empty()) return false;
            return PhysicsWorld::Impl::ProxyMayHit(p, mask, triggers);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper* w1, int, int i1) override {
            // Bullet also reports near contacts with a positive gap. A gap of 0.00005 still counts
            // as touching, one of 0.01 does not; penetration has a negative distance and passes.
            if (cp.getDistance() > kTouch) return 0;
            // The query can be on either side of the pair, so the other object and its index are
            // chosen by comparing pointers.
            bool firstIsQuery = w0->getCollisionObject() == query;
            const btCollisionObjectWrapper* other = firstIsQuery ? w1 : w0;
            int idx = firstIsQuery ? i1 : i0;
            auto* t = static_cast<const Tag*>(other->getCollisionObject()->getUserPointer());
            // Without an index on the contact itself, the wrapper's own index tells which child of
            // the compound was touched.
            if (t && t->kind == Kind::Body && idx < 0) idx = other->m_index;
            Collider* c = I->Resolve(t, t && t->kind == Kind::Body ? idx : -1);
            // The layer and trigger check is repeated per collider, because needsCollision lets
            // whole bodies through. The set absorbs repeated contacts with the same collider.
            if (PhysicsWorld::Impl::Accepts(c, mask, triggers)) found.insert(c);
            return 0;
        }
    } cb;
    cb.I = &I;
    cb.query = &query;
    cb.mask = mask;
    cb.triggers = triggers;
    cb.firstOnly = firstOnly;
    I.dyn->contactTest(&query, cb);
    return SortByDistance(cb.found, center);
}

}  // namespace

namespace {

// The point of triangle (a, b, c) nearest to p (by the regions of the triangle's edges and corners).
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    // The dot products d1 to d6 place p along the edges ab and ac as seen from each corner.
    // Corners and edges are tried first; only a point that projects inside the triangle reaches
    // the weights at the end.
    btVector3 ab = b - a, ac = c - a, ap = p - a;
    btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    btVector3 bp = p - b;
    btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    btScalar vc = d1 * d4 - d3 * d2;
    // The divisor d1 - d3 equals the squared length of ab. With a=(0,0,0), b=(4,0,0), c=(0,4,0)
    // and p=(1,-2,0), d1 is 4, d3 is -12 and vc is -128, so the result is a + ab * 4/16 = (1,0,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    btVector3 cp = p - c;
    btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // The sum is the squared length of the cross product of ab and ac. For the triangle above and
    // p=(1,1,5), va, vb and vc are 128, 64 and 64, so v and w are both 0.25 and the nearest point
    // is (1,1,0).
    btScalar sum = va + vb + vc;
    // Written as a negation so that a NaN sum also ends here rather than in the division.
    if (!(std::fabs(sum) > 1e-20f)) return a;  // degenerate triangle
    btScalar v = vb / sum, w = vc / sum;
    return a + ab * v + ac * w;
}

// Exact sphere test against primitive shapes, triangle meshes and height fields, from the poses the
// physics world holds. Returns false in `handled` for shapes it does not know (convex hulls).
bool SphereTouchesPrimitive(const btCollisionShape* shape, const btTransform& pose, const btVector3& c,
                            btScalar r, bool& handled) {
    handled = true;
    // The centre is moved into the shape's frame once, so each case can work with axis-aligned
    // geometry. The pose holds rotation and translation only, so the radius stays valid there.
    btVector3 l = pose.invXform(c);
    btVector3 q;
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            btScalar rr = static_cast<const btSphereShape*>(shape)->getRadius() + r + kTouch;
            return l.length2() <= rr * rr;
        }
        case BOX_SHAPE_PROXYTYPE: {
            btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            // Clamping gives the box point nearest to the centre. For a centre inside the box, q
            // equals l, the distance is zero and the sphere touches.
            q = btVector3(btClamped(l.x(), -h.x(), h.x()), btClamped(l.y(), -h.y(), h.y()),
                          btClamped(l.z(), -h.z(), h.z()));
            return (l - q).length2() <= (r + kTouch) * (r + kTouch);
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* cap = static_cast<const btCapsuleShape*>(shape);
            int up = cap->getUpAxis();
            btScalar hh = cap->getHalfHeight();
            q = l;
            // The nearest point lies on the capsule's inner segment, whose half height leaves out
            // the round caps. With up axis 1 and half height 1, l=(0.3,2,0) gives q=(0,1,0), and
            // the capsule's radius is added afterwards.
            for (int i = 0; i < 3; ++i) q[i] = i == up ? btClamped(l[i], -hh, hh) : 0;
            btScalar rr = cap->getRadius() + r + kTouch;
            return (l - q).length2() <= rr * rr;
        }
        case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE:
        case TRIANGLE_MESH_SHAPE_PROXYTYPE:
        case TERRAIN_SHAPE_PROXYTYPE: {
            // Triangle by triangle over the part of the mesh under the sphere's box: much cheaper than a
            // general contact test for a sphere against a mesh.
            struct Tris : btTriangleCallback {
                btVector3 l;
                btScalar rr;
                bool touched = false;
                void processTriangle(btVector3* t, int, int) override {
                    // Bullet keeps sending triangles after a touch, so the flag skips the costly
                    // distance work for the rest. The comparison is on squared lengths.
                    if (!touched && (ClosestOnTriangle(l, t[0], t[1], t[2]) - l).length2() <= rr)
                        touched = true;
                }
            } cb;
            cb.l = l;
            cb.rr = (r + kTouch) * (r + kTouch);
            btVector3 e(r + kTouch, r + kTouch, r + kTouch);
            // These three shape types all derive from btConcaveShape, which makes the cast valid.
            // The test is against surfaces: a sphere wholly inside a closed mesh, clear of its
            // triangles, does not touch it.
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&cb, l - e, l + e);
            return cb.touched;
        }
        default:
            // The false returned here is no verdict; the caller has to look at handled and run the
            // contact test.
            handled = false;
            return false;
    }
}

std::vector<Collider*> SortByDistance(const std::unordered_set<Collider*>& found, Vector3 center) {
    struct Entry {
        float dist;
        unsigned long id;
        Collider* c;
    };
    std::vector<Entry> entries;
    // Distances are computed once per collider, not inside the comparison. The id breaks ties
    // because the set's iteration order is arbitrary.
    for (auto* c : found)
        entries.push_back({(c->ClosestPoint(center) - center).magnitude(), c->instanceId(), c});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.dist != b.dist ? a.dist < b.dist : a.id < b.id;
    });
    std::vector<Collider*> out;
    for (auto& e : entries) out.push_back(e.c);
    return out;
}

// Sphere overlaps: broadphase candidates, exact tests for primitives, a quick accept for terrain under the
// sphere, and Bullet's contact test for the rest.
std::unordered_set<Collider*> SphereOverlaps(PhysicsWorld::Impl& I, Vector3 center, float radius, int mask,
                                             bool triggers, bool firstOnly) {
    using Impl = PhysicsWorld::Impl;
    std::unordered_set<Collider*> found;
    btVector3 c = BT(center);
    // The same lower limit as in SphereCast, so a radius of zero tests a tiny sphere around the
    // point.
    btScalar r = std::max(radius, 1e-4f);
    std::vector<btCollisionObject*> candidates;
    struct CB : btBroadphaseAabbCallback {
        std::vector<btCollisionObject*>* out;
        bool process(const btBroadphaseProxy* p) override {
            out->push_back(static_cast<btCollisionObject*>(p->m_clientObject));
            return true;
        }
    } cb;
    cb.out = &candidates;
    // Grown by the touch distance, otherwise the broadphase could drop a collider that the exact
    // tests below would accept.
    btVector3 e(r + kTouch, r + kTouch, r + kTouch);
    I.broadphase.aabbTest(c - e, c + e, cb);
    // Sorted by broadphase id so that the tests run in an order independent of the tree's layout.
    std::sort(candidates.begin(), candidates.end(), [](btCollisionObject* a, btCollisionObject* b) {
        return a->getBroadphaseHandle()->getUid() < b->getBroadphaseHandle()->getUid();
    });
    btSphereShape sphere(r);
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), c));
    struct PairCB : btCollisionWorld::ContactResultCallback {
        PhysicsWorld::Impl* I;
        const btCollisionObject* query;
        std::vector<std::pair<const Tag*, int>> hits;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper* w1, int, int i1) override {
            if (cp.getDistance() > kTouch) return 0;
            bool firstIsQuery = w0->getCollisionObject() == query;
            const btCollisionObjectWrapper* other = firstIsQuery ? w1 : w0;
            int idx = firstIsQuery ? i1 : i0;
            if (idx < 0) idx = other->m_index;
            hits.emplace_back(static_cast<const Tag*>(other->getCollisionObject()->getUserPointer()), idx);
            return 0;
        }
    };
    // Contacts are collected first and resolved to colliders after the test has returned. One call
    // on a compound can add several of its children to found.
    auto exact = [&](btCollisionObject* co) {
        PairCB pc;
        pc.I = &I;
        pc.query = &query;
        I.dyn->contactPairTest(&query, co, pc);
        for (auto& [t, idx] : pc.hits) {
            Collider* col = I.Resolve(t, t && t->kind == Kind::Body ? idx : -1);
            if (Impl::Accepts(col, mask, triggers)) found.insert(col);
        }
    };
    for (btCollisionObject* co : candidates) {
        // Checked between objects, so a body with several touching children may still add more
        // than one collider.
        if (firstOnly && !found.empty()) break;
        auto* t = static_cast<const Tag*>(co->getUserPointer());
        if (!t) continue;
        if (t->kind == Kind::Body) {
            bool fallback = false;
            for (ColliderState* ch : t->body->children) {
                // A negative index means that the collider has no place in the compound, so there
                // is no child transform to read.
                if (!Impl::Accepts(ch->c, mask, triggers) || ch->child < 0) continue;
                bool handled;
                // A child's transform is relative to its body, so the body's world pose is applied
                // on its left.
                btTransform pose = co->getWorldTransform() * t->body->compound->getChildTransform(ch->child);
                if (SphereTouchesPrimitive(ch->shape.get(), pose, c, r, handled)) found.insert(ch->c);
                if (!handled) fallback = true;
            }
            // One contact test covers the whole compound, so it runs once after the loop however
            // many children asked for it. Children already found are simply inserted again without
            // effect.
            if (fallback) exact(co);
            continue;
        }
        Collider* col = t->col ? t->col->c : nullptr;
        if (!Impl::Accepts(col, mask, triggers)) continue;
        // A terrain is solid below its surface: a sphere under it overlaps it.
        if (col->shape() == ColliderShape::Terrain) {
            float h = static_cast<TerrainCollider*>(col)->SampleHeight(center);
            // With a surface height of 5 under the centre, a sphere at y 5.5 with radius 1 reaches
            // down to 4.5 and is accepted. If the height is not finite or the sphere's lowest
            // point is above it, the triangle test still decides, as a slope may touch its side.
            if (std::isfinite(h) && center.y - radius <= h) {
                found.insert(col);
                continue;
            }
        }
        bool handled;
        if (SphereTouchesPrimitive(co->getCollisionShape(), co->getWorldTransform(), c, r, handled)) {
            found.insert(col);
            continue;
        }
        // For a known shape a negative result is final; only unknown shapes go on to the contact
        // test.
        if (handled) continue;
        exact(co);
    }
    return found;
}

}  // namespace

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius, int layerMask,
                                                   QueryTriggerInteraction q) {
    if (!center.IsFinite() || !std::isfinite(radius)) {
        impl_->Warn("Physics.OverlapSphere: rejected non-finite input");
        return {};
    }
    // A negative radius gives an empty result without a warning, in line with the casts.
    if (radius < 0) return {};
    World::Scope scope(impl_->world);
    impl_->SyncForQuery();
    return SortByDistance(SphereOverlaps(*impl_, center, radius, layerMask, impl_->HitsTriggers(q), false),
                          center);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(Vector3 center, Vector3 half, Quaternion rot, int layerMask,
                                                QueryTriggerInteraction q) {
    if (!center.IsFinite() || !half.IsFinite() || !Finite(rot)) {
        impl_->Warn("Physics.OverlapBox: rejected non-finite input");
        return {};
    }
    World::Scope scope(impl_->world);
    impl_->SyncForQuery();
    // Signs are dropped and flat sides get a minimal thickness: half extents (-2, 0, 1) become (2,
    // 0.0001, 1).
    btBoxShape box(BT(Vector3::Max(Abs(half), Vector3::one() * 1e-4f)));
    box.setMargin(0);
    return Overlap(*impl_, box, btTransform(BT(rot.normalized()), BT(center)), center, layerMask,
                   impl_->HitsTriggers(q), false);
}

bool PhysicsWorld::CheckSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction q) {
    if (!center.IsFinite() || !std::isfinite(radius)) {
        impl_->Warn("Physics.CheckSphere: rejected non-finite input");
        return false;
    }
    if (radius < 0) return false;
    World::Scope scope(impl_->world);
    impl_->SyncForQuery();
    // Only existence matters, so the search may stop early and the distance sort is skipped.
    return !SphereOverlaps(*impl_, center, radius, layerMask, impl_->HitsTriggers(q), true).empty();
}

Transform* RaycastHit::transform() const {
    // Null when the hit is empty, as it is after a query that missed.
    return collider ? &collider->transform() : nullptr;
}

}  // namespace ew
