// The physics world's shapes and bodies: which body a collider belongs to, building each collider's Bullet
// shape (meshes shared between colliders), and rebuilding a collider or a rigid body when it changes.
#include "PhysicsInternal.h"

namespace ew {

// Walks from the collider's own object up through its parents and returns the first rigid body
// that has a `state_`, so the nearest body wins: a collider below two nested bodies belongs to the
// inner one. Rigidbody components without a state are passed over. Null means the collider stands
// on its own; Rebuild then makes it static.
BodyState* PhysicsWorld::Impl::FindBody(Collider* c) {
    for (SceneObject* o = c->gameObject(); o; o = o->parent())
        for (auto* rb : o->GetComponents<Rigidbody>())
            if (rb->state_) return rb->state_;
    return nullptr;
}

// Collects the inputs that decide how a collider is built. It reads `s.body`, so that has to be
// current before the call, as Rebuild ensures. A value that MakeShape or Rebuild starts to depend
// on belongs here too.
Signature PhysicsWorld::Impl::SignatureOf(ColliderState& s) {
    Collider* c = s.c;
    Signature g;
    g.shape = static_cast<int>(c->shape());
    Vector3 sc = c->transform().lossyScale();
    g.p[0] = sc.x, g.p[1] = sc.y, g.p[2] = sc.z;
    g.p[3] = c->center.x, g.p[4] = c->center.y, g.p[5] = c->center.z;
    switch (c->shape()) {
        case ColliderShape::Box: {
            auto* b = static_cast<BoxCollider*>(c);
            g.p[6] = b->size.x, g.p[7] = b->size.y, g.p[8] = b->size.z;
            break;
        }
        case ColliderShape::Sphere:
            g.p[6] = static_cast<SphereCollider*>(c)->radius;
            break;
        case ColliderShape::Capsule: {
            auto* k = static_cast<CapsuleCollider*>(c);
            g.p[6] = k->radius, g.p[7] = k->height, g.p[8] = static_cast<float>(k->direction);
            break;
        }
        case ColliderShape::Mesh: {
            auto* m = static_cast<MeshCollider*>(c);
            // Only the identity of the mesh is recorded, so vertices edited in place leave the
            // signature unchanged.
            g.ptr = m->mesh.get();
            g.p[9] = m->convex ? 1.0f : 0.0f;
            break;
        }
        case ColliderShape::Terrain:
            g.rev = static_cast<TerrainCollider*>(c)->revision();
            break;
    }
    g.trigger = c->isTrigger;
    g.layer = c->layer();
    g.body = s.body;
    // Part of the signature because MakeShape gives a solid mesh a convex hull under a dynamic
    // body but keeps its triangles under a kinematic one.
    g.bodyDynamic = s.body && !s.body->rb->isKinematic;
    return g;
}

// Returns the unscaled triangle shape of a mesh, built on first use and then shared; MakeShape
// wraps it with each collider's own scale. A mesh without usable triangles is cached as null, so
// the scan and its warning are not repeated for each collider that uses it.
btBvhTriangleMeshShape* PhysicsWorld::Impl::MeshShape(const std::shared_ptr<const TriangleMesh>& mesh) {
    auto it = meshes.find(mesh.get());
    if (it != meshes.end()) return it->second.get() ? it->second->shape.get() : nullptr;
    auto e = std::make_unique<MeshEntry>();
    e->mesh = mesh;
    int nv = static_cast<int>(mesh->vertices.size());
    std::vector<int> tris;
    bool dropped = false;
    // Indices left over after the last full triple are ignored: with 7 indices the loop runs for i
    // = 0 and i = 3 and stops at 6. A triangle with an out-of-range index is skipped silently,
    // since Bullet would read outside the vertex array.
    for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        int a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
        const auto& v = mesh->vertices;
        if (!v[a].IsFinite() || !v[b].IsFinite() || !v[c].IsFinite()) {
            dropped = true;
            continue;
        }
        tris.insert(tris.end(), {a, b, c});
    }
    if (dropped) Warn("Physics: a collision mesh has non-finite vertices; their triangles are left out");
    if (tris.empty()) {
        meshes.emplace(mesh.get(), nullptr);
        return nullptr;
    }
    // All vertices are copied, including non-finite ones, so that the original indices stay valid.
    // No kept triangle refers to a bad vertex.
    for (auto& v : mesh->vertices) e->verts.insert(e->verts.end(), {v.x, v.y, v.z});
    // Bullet keeps raw pointers to the index and vertex data instead of copying them. Both live on
    // the heap, the indices in `meshIndices` and the vertices in the mesh entry, and must outlive
    // the shape.
    auto* idx = new std::vector<int>(std::move(tris));
    btIndexedMesh im;
    im.m_numTriangles = static_cast<int>(idx->size() / 3);
    im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(idx->data());
    im.m_triangleIndexStride = 3 * sizeof(int);
    im.m_numVertices = nv;
    im.m_vertexBase = reinterpret_cast<const unsigned char*>(e->verts.data());
    im.m_vertexStride = 3 * sizeof(btScalar);
    im.m_indexType = PHY_INTEGER;
    im.m_vertexType = PHY_FLOAT;
    e->array = std::make_unique<btTriangleIndexVertexArray>();
    e->array->addIndexedMesh(im, PHY_INTEGER);
    meshIndices.emplace_back(idx);
    e->shape = std::make_unique<btBvhTriangleMeshShape>(e->array.get(), true);
    auto* raw = e->shape.get();
    meshes.emplace(mesh.get(), std::move(e));
    return raw;
}

// Builds `s.shape` and `s.localOffset` from the collider's fields, or returns false when nothing
// usable can be built. Scale is baked into the shape and the offset because a btTransform holds
// only rotation and translation. `s.body` must be set first, as it affects the choice of a mesh
// shape.
bool PhysicsWorld::Impl::MakeShape(ColliderState& s) {
    Collider* c = s.c;
    Vector3 sc = c->transform().lossyScale();
    Vector3 as = Abs(sc);
    if (!sc.IsFinite()) return false;
    Vector3 offset = Vector3::Scale(sc, c->center);
    if (!offset.IsFinite()) return false;
    s.shape.reset();
    switch (c->shape()) {
        case ColliderShape::Box: {
            auto* b = static_cast<BoxCollider*>(c);
            Vector3 h = Vector3::Scale(as, Abs(b->size)) * 0.5f;
            if (!h.IsFinite()) return false;
            // Flat boxes get a minimal thickness: size (1, 0, 1) at scale 1 gives half extents
            // (0.5, 0.001, 0.5). The margin must then shrink as well, here to 0.0005, because
            // Bullet counts a box's margin inside its extents.
            h = Vector3::Max(h, Vector3::one() * 1e-3f);
            auto* box = new btBoxShape(BT(h));
            box->setMargin(std::min(0.04f, std::min(h.x, std::min(h.y, h.z)) * 0.5f));
            s.shape.reset(box);
            break;
        }
        case ColliderShape::Sphere: {
            float r = static_cast<SphereCollider*>(c)->worldRadius();
            if (!std::isfinite(r)) return false;
            s.shape.reset(new btSphereShape(std::max(r, 1e-3f)));
            break;
        }
        case ColliderShape::Capsule: {
            auto* k = static_cast<CapsuleCollider*>(c);
            float r = k->worldRadius();
            int d = std::clamp(k->direction, 0, 2);
            float len = std::fabs(k->height) * Axis(as, d);
            if (!std::isfinite(r) || !std::isfinite(len)) return false;
            r = std::max(r, 1e-3f);
            // `height` is the whole length including the round ends, while Bullet wants only the
            // part between the cap centres. Height 2 with radius 0.5 gives 1; height 1 or less
            // gives 0, which is a sphere.
            float cyl = std::max(0.0f, len - 2 * r);
            if (d == 0)
                s.shape.reset(new btCapsuleShapeX(r, cyl));
            else if (d == 1)
                s.shape.reset(new btCapsuleShape(r, cyl));
            else
                s.shape.reset(new btCapsuleShapeZ(r, cyl));
            break;
        }
        case ColliderShape::Mesh: {
            auto* m = static_cast<MeshCollider*>(c);
            if (!m->mesh || m->mesh->vertices.empty()) return false;
            // Bullet's triangle mesh shape is meant for geometry that does not move dynamically,
            // so solid meshes on dynamic bodies and triggers on any body become convex hulls,
            // which fills their hollows. Colliders without a body, and solid ones on kinematic
            // bodies, keep their triangles unless `convex` is set.
            bool hull = m->convex || (s.body && !s.body->rb->isKinematic && !c->isTrigger) ||
                        (s.body && c->isTrigger);
            if (hull) {
                auto h = std::make_unique<btConvexHullShape>();
                bool dropped = false;
                for (auto& v : m->mesh->vertices) {
                    // Passing false puts off the bounds update for each point; recalcLocalAabb
                    // below does it once for the whole hull.
                    if (v.IsFinite())
                        h->addPoint(BT(Vector3::Scale(sc, v)), false);
                    else
                        dropped = true;
                }
                if (dropped)
                    Warn(
                        "Physics: a collision mesh has non-finite vertices; they are left out of its "
                        "hull");
                if (h->getNumPoints() == 0) return false;
                h->recalcLocalAabb();
                s.shape = std::move(h);
            } else {
                auto* bvh = MeshShape(m->mesh);
                if (!bvh) return false;
                s.shape.reset(new btScaledBvhTriangleMeshShape(bvh, BT(sc)));
            }
            break;
        }
        case ColliderShape::Terrain: {
            auto* t = static_cast<TerrainCollider*>(c);
            if (t->countX() < 2) return false;
            // The height field shape reads this array in place, so the copy has to stay alive and
            // unchanged as long as the shape exists.
            s.heights = t->heights();
            auto* hf = new btHeightfieldTerrainShape(t->countX(), t->countZ(), s.heights.data(), 1.0f,
                                                     t->minHeight(), t->maxHeight(), 1, PHY_FLOAT, false);
            hf->setLocalScaling(btVector3(t->cellSize() * as.x, as.y, t->cellSize() * as.z));
            s.shape.reset(hf);
            // Bullet centres the field on its bounds; the component's field starts at the origin.
            Vector3 mid{(t->countX() - 1) * t->cellSize() * 0.5f, (t->minHeight() + t->maxHeight()) * 0.5f,
                        (t->countZ() - 1) * t->cellSize() * 0.5f};
            // With 5 samples along x, a cell size of 2 and scale 1, the field is 8 long and its
            // middle lies at x = 4. Adding that puts the first sample back at the component's
            // origin.
            offset += Vector3::Scale(sc, mid);
            break;
        }
    }
    s.localOffset = btTransform(btQuaternion::getIdentity(), BT(offset));
    return true;
}

// Takes the collider out of the simulation but keeps its state. `s.body` must still be the old
// body here, which is why Rebuild clears it only afterwards.
void PhysicsWorld::Impl::RemoveRepresentation(ColliderState& s) {
    if (s.obj) {
        // The world holds a raw pointer to the object, so it has to be removed before it is
        // destroyed.
        dyn->removeCollisionObject(s.obj.get());
        s.obj.reset();
    }
    if (s.body) {
        auto& ch = s.body->children;
        if (std::find(ch.begin(), ch.end(), &s) != ch.end()) {
            ch.erase(std::remove(ch.begin(), ch.end(), &s), ch.end());
            // The body's compound still points at this collider's shape, so the body has to be
            // rebuilt before it is simulated again. Triggers are separate collision objects and
            // need no such rebuild.
            s.body->dirty = true;
        }
        auto& tr = s.body->triggers;
        tr.erase(std::remove(tr.begin(), tr.end(), &s), tr.end());
    }
    s.child = -1;
    s.valid = false;
}

// World pose of the shape, from the object's current transform and the offset MakeShape stored.
// When position, rotation or scale is non-finite, `ok` becomes false and the last good pose is
// returned.
btTransform PhysicsWorld::Impl::ShapeWorld(ColliderState& s, bool& ok) {
    const Transform& t = s.c->transform();
    Vector3 p = t.position();
    Quaternion q = t.rotation();
    ok = p.IsFinite() && Finite(q) && t.lossyScale().IsFinite();
    if (!ok) return s.lastWorld;
    return btTransform(BT(q.normalized()), BT(p)) * s.localOffset;
}

// Discards the collider's representation and builds it anew. A solid collider with a body only
// joins the body's children and waits for RebuildBody; a trigger or a static collider gets its own
// collision object at once.
void PhysicsWorld::Impl::Rebuild(ColliderState& s) {
    RemoveRepresentation(s);
    s.body = nullptr;
    BodyState* body = FindBody(s.c);
    s.body = body;
    s.sig = SignatureOf(s);
    s.built = true;
    bool ok = false;
    btTransform w = ShapeWorld(s, ok);
    if (!ok) {
        NonFinite(s);
        s.built = false;  // retried at the next sync
        return;
    }
    if (!MakeShape(s)) {
        // Left out until its fields change; an empty mesh or height field is not worth a warning.
        bool badNumber =
            !std::all_of(s.sig.p.begin(), s.sig.p.end(), [](float v) { return std::isfinite(v); });
        if (badNumber)
            Warn("Physics: collider on '" + s.c->gameObject()->name +
                 "' has a non-finite size or offset; it is left out until that is fixed");
        return;
    }
    // The first call served only to check the transform. The pose is computed again because
    // MakeShape has just set a new `localOffset`.
    w = ShapeWorld(s, ok);
    s.lastWorld = w;
    s.valid = true;
    if (body && !s.c->isTrigger) {
        body->children.push_back(&s);
        body->dirty = true;
        return;
    }
    s.tag = Tag{};
    s.tag.col = &s;
    s.tag.layer = s.c->layer();
    s.tag.trigger = s.c->isTrigger;
    s.obj = std::make_unique<btCollisionObject>();
    s.obj->setCollisionShape(s.shape.get());
    s.obj->setWorldTransform(w);
    // Bullet keeps this address, so the collider state must not move in memory while its object is
    // in the world.
    s.obj->setUserPointer(&s.tag);
    int flags = 0;
    if (s.c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (body) {
        s.tag.kind = Kind::AttachedTrigger;
        s.tag.body = body;
        s.tag.attached = true;
        s.tag.dynamic = !body->rb->isKinematic;
        // An attached trigger is moved by code rather than by the solver, so it is kinematic even
        // under a dynamic body; `tag.dynamic` tells what kind of body it belongs to.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        s.obj->setActivationState(DISABLE_DEACTIVATION);
        body->triggers.push_back(&s);
    } else {
        s.tag.kind = Kind::Static;
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        s.obj->setActivationState(ISLAND_SLEEPING);
    }
    s.obj->setCollisionFlags(flags);
    // These filter groups know nothing of layers; the layer travels in the tag.
    dyn->addCollisionObject(s.obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // A body sleeping nearby would not notice the new collider by itself.
    WakeAround(s.obj.get());
}

// Wakes sleeping dynamic bodies whose broadphase bounds overlap those of `o`. The test uses boxes
// only, so a neighbour may be woken without touching the object.
void PhysicsWorld::Impl::WakeAround(btCollisionObject* o) {
    struct CB : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* co = static_cast<btCollisionObject*>(p->m_clientObject);
            auto* t = static_cast<Tag*>(co->getUserPointer());
            if (t && t->dynamic && !co->isActive()) {
                if (t->kind == Kind::Body)
                    co->activate(true);
                else if (t->body && t->body->body)
                    t->body->body->activate(true);
            }
            return true;
        }
    } cb;
    btVector3 mn, mx;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
    broadphase.aabbTest(mn, mx, cb);
}

void PhysicsWorld::Impl::NonFinite(ColliderState& s) {
    if (s.warned) return;
    s.warned = true;
    Warn("Physics: collider on '" + s.c->gameObject()->name +
         "' has a non-finite pose; it is left where it was");
}

// Pose of a collider's shape in the frame of its body, as the compound needs it. For an unrotated
// body at (10, 0, 0) and a shape at (12, 1, 0) the result is (2, 1, 0). When `ok` is false the
// result rests on an old pose, so RebuildBody uses `lastRelative` instead.
btTransform PhysicsWorld::Impl::Relative(ColliderState& s, const btTransform& bodyPose, bool& ok) {
    btTransform w = ShapeWorld(s, ok);
    return bodyPose.inverse() * w;
}

// Recreates the Bullet body from the Rigidbody's fields and the current list of solid children,
// whose shapes must already be built. The compound only refers to those shapes; each collider
// state owns its own.
void PhysicsWorld::Impl::RebuildBody(BodyState& b) {
    if (b.inWorld) {
        dyn->removeRigidBody(b.body.get());
        b.inWorld = false;
    }
    Rigidbody* rb = b.rb;
    const Transform& t = rb->transform();
    btTransform pose = ObjectPose(t);
    if (!Finite(pose)) {
        if (!b.warned)
            Warn("Physics: rigid body on '" + rb->gameObject()->name +
                 "' has a non-finite pose; it is left out");
        b.warned = true;
        // Returns with the body out of the world and `dirty` still set.
        return;
    }
    b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderState* c = b.children[i];
        bool ok = true;
        btTransform rel = Relative(*c, pose, ok);
        if (!ok) rel = c->lastRelative;
        c->lastRelative = rel;
        c->child = static_cast<int>(i);
        b.compound->addChildShape(rel, c->shape.get());
    }
    btCollisionShape* shape =
        b.children.empty() ? static_cast<btCollisionShape*>(&b.empty) : b.compound.get();
    b.kinematic = rb->isKinematic;
    b.mass = rb->mass;
    if (!std::isfinite(rb->mass) && !rb->isKinematic)
        Warn("Physics: rigid body on '" + rb->gameObject()->name +
             "' has a non-finite mass; it weighs 0.001 kg");
    // Bullet takes mass 0 to mean a body that forces do not move, which suits kinematic ones. For
    // the others, 0, negative and non-finite masses become 0.001, and so does a smaller positive
    // one such as 0.0005.
    float m =
        b.kinematic ? 0.0f : std::max(rb->mass > 0 && std::isfinite(rb->mass) ? rb->mass : 0.001f, 0.001f);
    btVector3 inertia(0, 0, 0);
    if (m > 0) {
        if (b.children.empty())
            inertia = btVector3(m, m, m) * 0.4f;
        else
            b.compound->calculateLocalInertia(m, inertia);
    }
    // No motion state is passed, so poses are exchanged with the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(m, nullptr, shape, inertia);
    info.m_startWorldTransform = pose;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b.tag);
    // Dynamic bodies fall asleep when they come to rest (and are woken by what disturbs them, see Wake);
    // kinematic ones never sleep.
    if (b.kinematic) b.body->setActivationState(DISABLE_DEACTIVATION);
    int flags = b.body->getCollisionFlags();
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setCollisionFlags(flags);
    // Without this flag addRigidBody would give the body the world's gravity, whatever
    // `useGravity` says.
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.body->setInterpolationWorldTransform(pose);
    b.tag = Tag{};
    b.tag.kind = Kind::Body;
    b.tag.body = &b;
    b.tag.attached = true;
    b.tag.dynamic = !b.kinematic;
    b.tag.layer = rb->gameObject()->layer;
    b.layer = b.tag.layer;
    b.lastWritten = pose;
    if (!b.kinematic) {
        // Velocities come from the component, so a body rebuilt in motion, say after gaining a
        // collider, keeps moving.
        b.body->setLinearVelocity(BT(rb->velocity.IsFinite() ? rb->velocity : Vector3::zero()));
        b.body->setAngularVelocity(
            BT(rb->angularVelocity.IsFinite() ? rb->angularVelocity : Vector3::zero()));
    }
    dyn->addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.inWorld = true;
    // Records the fields as they are, even where a non-finite value was replaced by zero for
    // Bullet.
    b.lastVelocity = rb->velocity;
    b.lastAngular = rb->angularVelocity;
    WakeAround(b.body.get());
    // Trigger tags hold a copy of the body's dynamic state, which has to follow a change of
    // `isKinematic`.
    for (auto* tr : b.triggers) tr->tag.dynamic = !b.kinematic;
    b.dirty = false;
}

}  // namespace ew
