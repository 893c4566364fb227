// The physics world on Bullet: registration of colliders and bodies, per-step synchronisation with the
// transforms, trigger pair tracking and the queries.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Physics.h"

namespace ew {

namespace physics_detail {

const char* DefaultLayerNameOf(int layer);

struct BodyState;
struct ColliderState;

enum class Kind { Static, AttachedTrigger, Body };

// Stored as the user pointer of every Bullet collision object.
struct Tag {
    Kind kind = Kind::Static;
    ColliderState* col = nullptr;  // Static and AttachedTrigger
    BodyState* body = nullptr;     // Body, and the owner of an AttachedTrigger
    int layer = 0;
    bool trigger = false;
    bool attached = false;  // belongs to a rigid body
    bool dynamic = false;   // belongs to a non-kinematic rigid body
};

// What a collider's Bullet representation was built from; a difference means a rebuild.
struct Signature {
    int shape = -1;
    std::array<float, 10> p{};
    const void* ptr = nullptr;
    unsigned rev = 0;
    bool trigger = false;
    int layer = 0;
    BodyState* body = nullptr;
    bool bodyDynamic = false;
    // Bitwise on the numbers, so that a NaN field compares equal to itself and does not force a rebuild
    // at every step.
    bool operator==(const Signature& o) const {
        return shape == o.shape && std::memcmp(p.data(), o.p.data(), sizeof(float) * p.size()) == 0 &&
               ptr == o.ptr && rev == o.rev && trigger == o.trigger && layer == o.layer && body == o.body &&
               bodyDynamic == o.bodyDynamic;
    }
};

struct ColliderState {
    Collider* c = nullptr;
    bool built = false;
    bool valid = false;  // has a shape in the simulation
    Signature sig;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionShape> ownedMeshScaled;  // unused holder for symmetry
    std::unique_ptr<btCollisionObject> obj;             // static or attached-trigger object
    std::vector<float> heights;                         // the height field Bullet reads
    std::vector<btVector3> hullPoints;
    Tag tag;
    BodyState* body = nullptr;                             // body it is a solid child or a trigger of
    int child = -1;                                        // index in the body's compound
    btTransform localOffset = btTransform::getIdentity();  // shape origin in the object's (scaled) frame
    btTransform lastWorld = btTransform::getIdentity();
    btTransform lastRelative = btTransform::getIdentity();
    Transform* parentSeen = nullptr;
    Transform* rootSeen = nullptr;
    bool warned = false;
};

struct BodyState {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    std::unique_ptr<btRigidBody> body;
    Tag tag;
    std::vector<ColliderState*> children;
    std::vector<ColliderState*> triggers;
    bool dirty = true;
    bool inWorld = false;
    float mass = -1;
    bool kinematic = false;
    int layer = 0;
    btTransform lastWritten = btTransform::getIdentity();
    Vector3 lastVelocity, lastAngular;  // as written back after the last step
    bool warned = false;
};

}  // namespace physics_detail

using namespace physics_detail;

namespace {

btVector3 BT(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 EW(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
btQuaternion BT(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion EW(const btQuaternion& q) {
    return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}
bool Finite(Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Finite(const btTransform& t) {
    const btVector3& o = t.getOrigin();
    btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) && std::isfinite(q.x()) &&
           std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}
bool Same(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getBasis() == b.getBasis();
}
Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
float Axis(Vector3 v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}

btTransform ObjectPose(const Transform& t) {
    Quaternion q = t.rotation().normalized();
    return btTransform(BT(q), BT(t.position()));
}

struct PairKey {
    unsigned long ida, idb;
    Collider* a;
    Collider* b;
    bool operator<(const PairKey& o) const { return ida != o.ida ? ida < o.ida : idb < o.idb; }
    bool operator==(const PairKey& o) const { return ida == o.ida && idb == o.idb; }
};

PairKey MakePair(Collider* x, Collider* y) {
    if (x->instanceId() > y->instanceId()) std::swap(x, y);
    return {x->instanceId(), y->instanceId(), x, y};
}

constexpr float kTouch = 1e-4f;  // contact distance that still counts as touching

}  // namespace

// --- the implementation ----------------------------------------------------------------------------

struct PhysicsWorld::Impl {
    World& world;
    PhysicsWorld& self;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dyn;

    struct Filter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            auto* t0 =
                static_cast<Tag*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
            auto* t1 =
                static_cast<Tag*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
            return t0 && t1 && impl->ShouldPair(*t0, *t1);
        }
    } filter;

    std::vector<std::unique_ptr<ColliderState>> colliders;  // in registration order
    std::vector<std::unique_ptr<BodyState>> bodies;
    std::vector<ColliderState*> pending;  // registered since the last sync
    bool topologyDirty = false;
    bool gravityWarned = false;
    bool rebuildAll = false;
    std::set<PairKey> pairs;
    std::array<uint32_t, 32> ignoreMatrix{};  // bit j of row i: layers i and j ignore each other
    std::array<std::string, 32> layerNames;

    struct MeshEntry {
        std::shared_ptr<const TriangleMesh> mesh;
        std::unique_ptr<btTriangleIndexVertexArray> array;
        std::unique_ptr<btBvhTriangleMeshShape> shape;
        std::vector<btScalar> verts;
    };
    std::unordered_map<const TriangleMesh*, std::unique_ptr<MeshEntry>> meshes;

    int hookId = 0;

    Impl(World& w, PhysicsWorld& s) : world(w), self(s) {
        dyn = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
        filter.impl = this;
        dyn->getPairCache()->setOverlapFilterCallback(&filter);
        dyn->setForceUpdateAllAabbs(false);
        for (int i = 0; i < 32; ++i) layerNames[i] = DefaultLayerNameOf(i);
    }

    ~Impl() {
        for (auto& c : colliders) {
            RemoveRepresentation(*c);
            c->c->state_ = nullptr;
        }
        for (auto& b : bodies) {
            if (b->inWorld) dyn->removeRigidBody(b->body.get());
            b->rb->state_ = nullptr;
        }
    }

    bool Ignored(int a, int b) const {
        if (a < 0 || a > 31 || b < 0 || b > 31) return false;
        return (ignoreMatrix[a] >> b) & 1u;
    }

    bool ShouldPair(const Tag& a, const Tag& b) const {
        if (a.body && a.body == b.body) return false;
        if (!a.attached && !b.attached) return false;
        if (Ignored(a.layer, b.layer)) return false;
        if (!a.trigger && !b.trigger) return a.dynamic || b.dynamic;
        return true;
    }

    void Warn(const std::string& text) { world.logger.Write(LogLevel::Warning, text); }

    // --- attachment and shapes -------------------------------------------------------------------

    BodyState* FindBody(Collider* c) {
        for (SceneObject* o = c->gameObject(); o; o = o->parent())
            for (auto* rb : o->GetComponents<Rigidbody>())
                if (rb->state_) return rb->state_;
        return nullptr;
    }

    Signature SignatureOf(ColliderState& s) {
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
        g.bodyDynamic = s.body && !s.body->rb->isKinematic;
        return g;
    }

    btBvhTriangleMeshShape* MeshShape(const std::shared_ptr<const TriangleMesh>& mesh) {
        auto it = meshes.find(mesh.get());
        if (it != meshes.end()) return it->second.get() ? it->second->shape.get() : nullptr;
        auto e = std::make_unique<MeshEntry>();
        e->mesh = mesh;
        int nv = static_cast<int>(mesh->vertices.size());
        std::vector<int> tris;
        bool dropped = false;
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
        for (auto& v : mesh->vertices) e->verts.insert(e->verts.end(), {v.x, v.y, v.z});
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
    std::vector<std::unique_ptr<std::vector<int>>> meshIndices;

    // Builds the collision shape (scale baked in) and the offset of its origin in the object's frame.
    bool MakeShape(ColliderState& s) {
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
                bool hull = m->convex || (s.body && !s.body->rb->isKinematic && !c->isTrigger) ||
                            (s.body && c->isTrigger);
                if (hull) {
                    auto h = std::make_unique<btConvexHullShape>();
                    bool dropped = false;
                    for (auto& v : m->mesh->vertices) {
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
                s.heights = t->heights();
                auto* hf = new btHeightfieldTerrainShape(t->countX(), t->countZ(), s.heights.data(), 1.0f,
                                                         t->minHeight(), t->maxHeight(), 1, PHY_FLOAT, false);
                hf->setLocalScaling(btVector3(t->cellSize() * as.x, as.y, t->cellSize() * as.z));
                s.shape.reset(hf);
                // Bullet centres the field on its bounds; the component's field starts at the origin.
                Vector3 mid{(t->countX() - 1) * t->cellSize() * 0.5f,
                            (t->minHeight() + t->maxHeight()) * 0.5f,
                            (t->countZ() - 1) * t->cellSize() * 0.5f};
                offset += Vector3::Scale(sc, mid);
                break;
            }
        }
        s.localOffset = btTransform(btQuaternion::getIdentity(), BT(offset));
        return true;
    }

    void RemoveRepresentation(ColliderState& s) {
        if (s.obj) {
            dyn->removeCollisionObject(s.obj.get());
            s.obj.reset();
        }
        if (s.body) {
            auto& ch = s.body->children;
            if (std::find(ch.begin(), ch.end(), &s) != ch.end()) {
                ch.erase(std::remove(ch.begin(), ch.end(), &s), ch.end());
                s.body->dirty = true;
            }
            auto& tr = s.body->triggers;
            tr.erase(std::remove(tr.begin(), tr.end(), &s), tr.end());
        }
        s.child = -1;
        s.valid = false;
    }

    btTransform ShapeWorld(ColliderState& s, bool& ok) {
        const Transform& t = s.c->transform();
        Vector3 p = t.position();
        Quaternion q = t.rotation();
        ok = p.IsFinite() && Finite(q) && t.lossyScale().IsFinite();
        if (!ok) return s.lastWorld;
        return btTransform(BT(q.normalized()), BT(p)) * s.localOffset;
    }

    void Rebuild(ColliderState& s) {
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
        s.obj->setUserPointer(&s.tag);
        int flags = 0;
        if (s.c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (body) {
            s.tag.kind = Kind::AttachedTrigger;
            s.tag.body = body;
            s.tag.attached = true;
            s.tag.dynamic = !body->rb->isKinematic;
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            s.obj->setActivationState(DISABLE_DEACTIVATION);
            body->triggers.push_back(&s);
        } else {
            s.tag.kind = Kind::Static;
            flags |= btCollisionObject::CF_STATIC_OBJECT;
            s.obj->setActivationState(ISLAND_SLEEPING);
        }
        s.obj->setCollisionFlags(flags);
        dyn->addCollisionObject(s.obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        WakeAround(s.obj.get());
    }

    // Wakes sleeping bodies whose bounds overlap the object's: a collider that appears or moves next to a
    // resting body must be seen by it (sleeping pairs are not tested).
    void WakeAround(btCollisionObject* o) {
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

    void NonFinite(ColliderState& s) {
        if (s.warned) return;
        s.warned = true;
        Warn("Physics: collider on '" + s.c->gameObject()->name +
             "' has a non-finite pose; it is left where it was");
    }

    // Relative pose of a solid child in its body's frame.
    btTransform Relative(ColliderState& s, const btTransform& bodyPose, bool& ok) {
        btTransform w = ShapeWorld(s, ok);
        return bodyPose.inverse() * w;
    }

    void RebuildBody(BodyState& b) {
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
        float m = b.kinematic ? 0.0f
                              : std::max(rb->mass > 0 && std::isfinite(rb->mass) ? rb->mass : 0.001f, 0.001f);
        btVector3 inertia(0, 0, 0);
        if (m > 0) {
            if (b.children.empty())
                inertia = btVector3(m, m, m) * 0.4f;
            else
                b.compound->calculateLocalInertia(m, inertia);
        }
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
            b.body->setLinearVelocity(BT(rb->velocity.IsFinite() ? rb->velocity : Vector3::zero()));
            b.body->setAngularVelocity(
                BT(rb->angularVelocity.IsFinite() ? rb->angularVelocity : Vector3::zero()));
        }
        dyn->addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        b.inWorld = true;
        b.lastVelocity = rb->velocity;
        b.lastAngular = rb->angularVelocity;
        WakeAround(b.body.get());
        for (auto* tr : b.triggers) tr->tag.dynamic = !b.kinematic;
        b.dirty = false;
    }

    // --- synchronisation -------------------------------------------------------------------------

    void SyncCollider(ColliderState& s, bool checkAttachment) {
        if (checkAttachment) {
            Transform* parent = s.c->transform().parent();
            Transform* root = s.c->transform().root();
            if (topologyDirty || parent != s.parentSeen || root != s.rootSeen) {
                s.parentSeen = parent;
                s.rootSeen = root;
                BodyState* b = FindBody(s.c);
                if (b != s.body) s.built = false;
            }
        }
        if (!s.built || rebuildAll || !(SignatureOf(s) == s.sig)) {
            Rebuild(s);
            return;
        }
        if (!s.valid) return;
        if (s.obj && s.tag.kind == Kind::Static) {
            bool ok = false;
            btTransform w = ShapeWorld(s, ok);
            if (!ok) {
                NonFinite(s);
                return;
            }
            if (!Same(w, s.lastWorld)) {
                WakeAround(s.obj.get());
                s.lastWorld = w;
                s.obj->setWorldTransform(w);
                dyn->updateSingleAabb(s.obj.get());
                WakeAround(s.obj.get());
            }
        }
    }

    void PlaceBodyParts(BodyState& b, const btTransform& pose, bool fromTransforms) {
        // Solid children: update relative transforms when they moved within the body.
        bool changed = false;
        for (auto* c : b.children) {
            if (c->child < 0) continue;
            bool ok = true;
            btTransform rel = Relative(*c, pose, ok);
            if (!ok) continue;
            if (!Same(rel, c->lastRelative)) {
                c->lastRelative = rel;
                b.compound->updateChildTransform(c->child, rel, false);
                changed = true;
            }
        }
        if (changed) {
            b.compound->recalculateLocalAabb();
            if (b.inWorld) dyn->updateSingleAabb(b.body.get());
        }
        // Triggers: from their own transforms (kinematic) or relative to the simulated pose.
        for (auto* c : b.triggers) {
            if (!c->obj) continue;
            btTransform w;
            if (fromTransforms) {
                bool ok = false;
                w = ShapeWorld(*c, ok);
                if (!ok) continue;
                c->lastRelative = pose.inverse() * w;
            } else {
                w = pose * c->lastRelative;
            }
            c->lastWorld = w;
            c->obj->setWorldTransform(w);
            dyn->updateSingleAabb(c->obj.get());
        }
    }

    void SyncBody(BodyState& b, bool applyRequests) {
        Rigidbody* rb = b.rb;
        bool massChanged = rb->mass != b.mass && !(std::isnan(rb->mass) && std::isnan(b.mass));
        if (rb->isKinematic != b.kinematic || massChanged || rb->gameObject()->layer != b.layer)
            b.dirty = true;
        if (b.dirty) RebuildBody(b);
        if (!b.inWorld) return;
        Transform& t = rb->transform();
        if (applyRequests) {
            if (rb->hasMovePosition_) t.SetPosition(rb->movePosition_);
            if (rb->hasMoveRotation_) t.SetRotation(rb->moveRotation_);
            rb->hasMovePosition_ = rb->hasMoveRotation_ = false;
        }
        btTransform pose = ObjectPose(t);
        if (!Finite(pose)) {
            if (!b.warned)
                Warn("Physics: rigid body on '" + rb->gameObject()->name +
                     "' has a non-finite pose; it is left where it was");
            b.warned = true;
            pose = b.body->getWorldTransform();
        } else if (b.kinematic) {
            b.body->setWorldTransform(pose);
        } else if (!Same(pose, b.lastWritten)) {
            // Moved by a script: teleport.
            b.body->setWorldTransform(pose);
            b.body->setInterpolationWorldTransform(pose);
            b.lastWritten = pose;
            dyn->updateSingleAabb(b.body.get());
            b.body->activate(true);
        }
        PlaceBodyParts(b, pose, true);

        unsigned k = rb->constraints;
        btVector3 lin((k & RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                      (k & RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                      (k & RigidbodyConstraints::FreezePositionZ) ? 0 : 1);
        btVector3 ang((k & RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                      (k & RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                      (k & RigidbodyConstraints::FreezeRotationZ) ? 0 : 1);
        b.body->setLinearFactor(lin);
        b.body->setAngularFactor(ang);
        b.body->setFriction(std::isfinite(rb->friction) ? std::max(0.0f, rb->friction) : 0.5f);
        b.body->setDamping(Mathf::Clamp(std::isfinite(rb->drag) ? rb->drag : 0.0f, 0.0f, 1.0f),
                           Mathf::Clamp(std::isfinite(rb->angularDrag) ? rb->angularDrag : 0.0f, 0.0f, 1.0f));
        Vector3 g = settings().gravity.IsFinite() ? settings().gravity : Vector3::zero();
        if (!settings().gravity.IsFinite() && !gravityWarned) {
            Warn("Physics: gravity is not finite; bodies move without it until it is fixed");
            gravityWarned = true;
        } else if (settings().gravity.IsFinite()) {
            gravityWarned = false;
        }
        b.body->setGravity(rb->useGravity && !b.kinematic ? BT(g) : btVector3(0, 0, 0));
        if (!applyRequests) return;
        if (!b.kinematic) {
            Vector3 v = rb->velocity, w = rb->angularVelocity;
            if (!v.IsFinite() || !w.IsFinite()) {
                Warn("Physics: rigid body on '" + rb->gameObject()->name +
                     "' had a non-finite velocity; reset to zero");
                v = w = Vector3::zero();
            }
            btVector3 bv = BT(v) * lin, bw = BT(w) * ang;
            bool pushed = v != b.lastVelocity || w != b.lastAngular || rb->pendingForce_ != Vector3::zero() ||
                          rb->pendingImpulse_ != Vector3::zero() || rb->pendingTorque_ != Vector3::zero() ||
                          rb->pendingAngularImpulse_ != Vector3::zero();
            if (pushed) b.body->activate(true);
            b.body->setLinearVelocity(bv);
            b.body->setAngularVelocity(bw);
            if (rb->pendingForce_ != Vector3::zero()) b.body->applyCentralForce(BT(rb->pendingForce_));
            if (rb->pendingImpulse_ != Vector3::zero()) b.body->applyCentralImpulse(BT(rb->pendingImpulse_));
            if (rb->pendingTorque_ != Vector3::zero()) b.body->applyTorque(BT(rb->pendingTorque_));
            if (rb->pendingAngularImpulse_ != Vector3::zero())
                b.body->applyTorqueImpulse(BT(rb->pendingAngularImpulse_));
        }
        rb->pendingForce_ = rb->pendingImpulse_ = rb->pendingTorque_ = rb->pendingAngularImpulse_ =
            Vector3::zero();
    }

    const PhysicsSettings& settings() const { return self.settings; }

    // Full pass: every collider and body (each physics step, SyncTransforms, or after topology changes).
    void SyncAll(bool applyRequests) {
        pending.clear();
        for (auto& c : colliders) SyncCollider(*c, true);
        topologyDirty = false;
        rebuildAll = false;
        for (auto& b : bodies) SyncBody(*b, applyRequests);
    }

    // Cheap pass before queries: only what was registered since the last sync.
    void SyncForQuery() {
        if (settings().autoSyncTransforms || topologyDirty || rebuildAll) {
            SyncAll(false);
            return;
        }
        if (pending.empty()) return;
        auto list = std::move(pending);
        pending.clear();
        for (auto* c : list) SyncCollider(*c, true);
        for (auto& b : bodies)
            if (b->dirty) SyncBody(*b, false);
    }

    void WriteBack() {
        for (auto& bp : bodies) {
            BodyState& b = *bp;
            if (!b.inWorld || b.kinematic) continue;
            btTransform t = b.body->getWorldTransform();
            if (!Finite(t)) {
                Warn("Physics: rigid body on '" + b.rb->gameObject()->name + "' diverged; it is put back");
                b.body->setWorldTransform(b.lastWritten);
                b.body->setInterpolationWorldTransform(b.lastWritten);
                b.body->setLinearVelocity(btVector3(0, 0, 0));
                b.body->setAngularVelocity(btVector3(0, 0, 0));
                continue;
            }
            Transform& tr = b.rb->transform();
            tr.SetPositionAndRotation(EW(t.getOrigin()), EW(t.getRotation()).normalized());
            b.lastWritten = ObjectPose(tr);
            b.rb->velocity = b.lastVelocity = EW(b.body->getLinearVelocity());
            b.rb->angularVelocity = b.lastAngular = EW(b.body->getAngularVelocity());
            // Triggers of a resting body rest with it (their pairs with resting or static colliders keep
            // their last state); they wake with it.
            bool awake = b.body->isActive();
            for (auto* tr : b.triggers)
                if (tr->obj) tr->obj->forceActivationState(awake ? ACTIVE_TAG : ISLAND_SLEEPING);
            if (awake) PlaceBodyParts(b, t, false);
        }
    }

    // --- triggers --------------------------------------------------------------------------------

    Collider* Resolve(const Tag* t, int index) const {
        if (!t) return nullptr;
        if (t->kind != Kind::Body) return t->col ? t->col->c : nullptr;
        const auto& ch = t->body->children;
        if (index < 0 || index >= static_cast<int>(ch.size())) return nullptr;
        return ch[index]->c;
    }

    void CollectTargets(Collider* self, Collider* other,
                        std::vector<std::pair<Ref<Component>, Ref<Collider>>>& out) {
        auto add = [&](SceneObject* o) {
            for (auto& comp : o->components())
                if (comp->isActiveAndEnabled())
                    out.emplace_back(Ref<Component>(comp.get()), Ref<Collider>(other));
        };
        add(self->gameObject());
        if (self->state_ && self->state_->body) {
            SceneObject* bo = self->state_->body->rb->gameObject();
            if (bo != self->gameObject()) add(bo);
        }
    }

    void Deliver(const std::vector<std::pair<Ref<Component>, Ref<Collider>>>& targets, bool enter) {
        for (auto& [comp, other] : targets) {
            Component* c = comp.get();
            Collider* o = other.get();
            if (!c || !o || !c->isActiveAndEnabled()) continue;
            if (enter)
                c->OnTriggerEnter(o);
            else
                c->OnTriggerExit(o);
        }
    }

    void DeliverPair(const PairKey& k, bool enter) {
        for (int side = 0; side < 2; ++side) {
            if (enter && !pairs.count(k)) return;  // ended by an earlier handler
            Collider* self = side == 0 ? k.a : k.b;
            Collider* other = side == 0 ? k.b : k.a;
            std::vector<std::pair<Ref<Component>, Ref<Collider>>> targets;
            CollectTargets(self, other, targets);
            Deliver(targets, enter);
        }
    }

    void UpdateTriggers() {
        std::vector<PairKey> now;
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            if (m->getNumContacts() == 0) continue;
            auto* t0 = static_cast<const Tag*>(m->getBody0()->getUserPointer());
            auto* t1 = static_cast<const Tag*>(m->getBody1()->getUserPointer());
            if (!t0 || !t1 || (!t0->trigger && !t1->trigger)) continue;
            for (int p = 0; p < m->getNumContacts(); ++p) {
                const btManifoldPoint& pt = m->getContactPoint(p);
                if (pt.getDistance() > kTouch) continue;
                Collider* a = Resolve(t0, pt.m_index0);
                Collider* b = Resolve(t1, pt.m_index1);
                if (a && b && a != b) now.push_back(MakePair(a, b));
            }
        }
        std::sort(now.begin(), now.end());
        now.erase(std::unique(now.begin(), now.end()), now.end());
        std::vector<PairKey> exits, enters;
        std::set<PairKey> next(now.begin(), now.end());
        std::set_difference(pairs.begin(), pairs.end(), next.begin(), next.end(), std::back_inserter(exits));
        std::set_difference(next.begin(), next.end(), pairs.begin(), pairs.end(), std::back_inserter(enters));
        pairs = std::move(next);
        for (auto& k : exits) DeliverPair(k, false);
        for (auto& k : enters) DeliverPair(k, true);
    }

    // --- registration ----------------------------------------------------------------------------

    void Register(Collider* c) {
        if (c->state_) return;
        auto s = std::make_unique<ColliderState>();
        s->c = c;
        c->state_ = s.get();
        pending.push_back(s.get());
        colliders.push_back(std::move(s));
    }

    void Unregister(Collider* c) {
        ColliderState* s = c->state_;
        if (!s) return;
        // Exits for every pair the collider is in, delivered now (the other side is still registered).
        std::vector<PairKey> ended;
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (it->a == c || it->b == c) {
                ended.push_back(*it);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
        std::vector<std::pair<Ref<Component>, Ref<Collider>>> targets;
        for (auto& k : ended) {
            CollectTargets(k.a, k.b, targets);
            CollectTargets(k.b, k.a, targets);
        }
        RemoveRepresentation(*s);
        pending.erase(std::remove(pending.begin(), pending.end(), s), pending.end());
        c->state_ = nullptr;
        colliders.erase(
            std::remove_if(colliders.begin(), colliders.end(), [s](auto& p) { return p.get() == s; }),
            colliders.end());
        Deliver(targets, false);
    }

    void Register(Rigidbody* rb) {
        if (rb->state_) return;
        auto b = std::make_unique<BodyState>();
        b->rb = rb;
        rb->state_ = b.get();
        bodies.push_back(std::move(b));
        topologyDirty = true;
    }

    void Unregister(Rigidbody* rb) {
        BodyState* b = rb->state_;
        if (!b) return;
        if (b->inWorld) dyn->removeRigidBody(b->body.get());
        b->inWorld = false;
        for (auto* c : b->children) {
            c->body = nullptr;
            c->built = false;
            c->child = -1;
            c->valid = false;
        }
        for (auto* c : b->triggers) {
            if (c->obj) dyn->removeCollisionObject(c->obj.get());
            c->obj.reset();
            c->body = nullptr;
            c->built = false;
            c->valid = false;
        }
        // Colliders that lost their body are rebuilt (as static or on another body) before the next step
        // or query; their trigger pairs are kept, so no spurious exit/enter happens.
        rb->state_ = nullptr;
        bodies.erase(std::remove_if(bodies.begin(), bodies.end(), [b](auto& p) { return p.get() == b; }),
                     bodies.end());
        topologyDirty = true;
    }

    // --- queries ---------------------------------------------------------------------------------

    bool HitsTriggers(QueryTriggerInteraction q) const {
        return q == QueryTriggerInteraction::Collide ||
               (q == QueryTriggerInteraction::UseGlobal && settings().queriesHitTriggers);
    }

    static bool Accepts(const Collider* c, int mask, bool triggers) {
        return c && LayerMask::Contains(mask, c->layer()) && (triggers || !c->isTrigger);
    }

    static bool ProxyMayHit(btBroadphaseProxy* proxy, int mask, bool triggers) {
        auto* t =
            static_cast<const Tag*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
        if (!t) return false;
        if (t->kind == Kind::Body) return true;  // children are checked one by one
        return Accepts(t->col->c, mask, triggers);
    }
};

// --- PhysicsWorld ----------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world, *this)) {
    impl_->hookId =
        world.AddFrameHook(FramePhase::FixedStep, [this]() { Simulate(impl_->world.time.deltaTime); });
}

PhysicsWorld::~PhysicsWorld() {
    impl_->world.RemoveFrameHook(impl_->hookId);
}

void PhysicsWorld::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer > 31) return;
    impl_->layerNames[layer] = std::move(name);
}

std::string PhysicsWorld::LayerToName(int layer) const {
    return layer >= 0 && layer < 32 ? impl_->layerNames[layer] : "";
}

int PhysicsWorld::NameToLayer(std::string_view name) const {
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (impl_->layerNames[i] == name) return i;
    return -1;
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        impl_->Warn("Physics.IgnoreLayerCollision: layers must be 0..31");
        return;
    }
    if (impl_->Ignored(a, b) == ignore) return;
    if (ignore) {
        impl_->ignoreMatrix[a] |= 1u << b;
        impl_->ignoreMatrix[b] |= 1u << a;
    } else {
        impl_->ignoreMatrix[a] &= ~(1u << b);
        impl_->ignoreMatrix[b] &= ~(1u << a);
    }
    // Existing broadphase pairs were filtered with the old matrix: re-add everything.
    impl_->rebuildAll = true;
    for (auto& b2 : impl_->bodies) b2->dirty = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    return impl_->Ignored(a, b);
}

void PhysicsWorld::Register(Collider* c) {
    impl_->Register(c);
}
void PhysicsWorld::Unregister(Collider* c) {
    impl_->Unregister(c);
}
void PhysicsWorld::Register(Rigidbody* b) {
    impl_->Register(b);
}
void PhysicsWorld::Unregister(Rigidbody* b) {
    impl_->Unregister(b);
}

void PhysicsWorld::SyncTransforms() {
    impl_->SyncAll(false);
}

void PhysicsWorld::Simulate(float dt) {
    if (!std::isfinite(dt)) {
        impl_->Warn("Physics.Simulate: rejected a non-finite time step");
        return;
    }
    if (!(dt > 0)) return;
    Impl& I = *impl_;
    I.solver.reset();  // the same step from the same state gives the same result
    I.dyn->getSolverInfo().m_numIterations = std::max(1, settings.solverIterations);
    I.SyncAll(true);
    I.dyn->stepSimulation(dt, 0, dt);
    I.WriteBack();
    I.UpdateTriggers();
}

std::vector<Collider*> PhysicsWorld::colliders() const {
    std::vector<Collider*> out;
    for (auto& c : impl_->colliders) out.push_back(c->c);
    return out;
}

size_t PhysicsWorld::triggerPairCount() const {
    return impl_->pairs.size();
}

Vector3 PhysicsWorld::ClosestPoint(Vector3 p, const Collider* c) const {
    if (!c) return p;
    if (!p.IsFinite()) {
        impl_->Warn("Physics.ClosestPoint: rejected a non-finite point");
        return p;
    }
    return c->ClosestPoint(p);
}

namespace {

bool CheckCast(PhysicsWorld::Impl* I, const char* what, Vector3 origin, Vector3 dir, float& maxDistance,
               float radius = 0) {
    if (!origin.IsFinite() || !dir.IsFinite() || std::isnan(maxDistance) || !std::isfinite(radius)) {
        I->Warn(std::string("Physics.") + what + ": rejected non-finite input");
        return false;
    }
    if (dir.sqrMagnitude() < 1e-12f) {
        I->Warn(std::string("Physics.") + what + ": rejected a zero-length direction");
        return false;
    }
    if (maxDistance < 0 || radius < 0) return false;
    maxDistance = std::min(maxDistance, Physics::MaxQueryDistance);
    return true;
}

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           int layerMask, QueryTriggerInteraction q) {
    hit = RaycastHit{};
    if (!CheckCast(impl_.get(), "Raycast", origin, direction, maxDistance)) return false;
    Impl& I = *impl_;
    World::Scope scope(I.world);
    I.SyncForQuery();
    Vector3 d = direction.normalized();
    btVector3 from = BT(origin), to = BT(origin + d * maxDistance);
    struct CB : btCollisionWorld::RayResultCallback {
        Impl* I;
        int mask;
        bool triggers;
        btVector3 from, to, normal;
        Collider* best = nullptr;
        bool needsCollision(btBroadphaseProxy* p) const override {
            return Impl::ProxyMayHit(p, mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            auto* t = static_cast<const Tag*>(r.m_collisionObject->getUserPointer());
            int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            Collider* c = I->Resolve(t, t && t->kind == Kind::Body ? idx : -1);
            if (!Impl::Accepts(c, mask, triggers) || r.m_hitFraction > m_closestHitFraction)
                return m_closestHitFraction;
            if (r.m_hitFraction == m_closestHitFraction && best && best->instanceId() < c->instanceId())
                return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            best = c;
            normal = normalInWorld ? r.m_hitNormalLocal
                                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            return r.m_hitFraction;
        }
    } cb;
    cb.I = &I;
    cb.mask = layerMask;
    cb.triggers = I.HitsTriggers(q);
    cb.from = from;
    cb.to = to;
    I.dyn->rayTest(from, to, cb);
    if (!cb.best) return false;
    float f = static_cast<float>(cb.m_closestHitFraction);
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
    struct CB : btCollisionWorld::RayResultCallback {
        Impl* I;
        int mask;
        bool triggers;
        Vector3 origin, dir;
        float len;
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
    btSphereShape sphere(std::max(radius, 1e-4f));
    btTransform from(btQuaternion::getIdentity(), BT(origin));
    btTransform to(btQuaternion::getIdentity(), BT(origin + d * maxDistance));
    struct CB : btCollisionWorld::ConvexResultCallback {
        Impl* I;
        int mask;
        bool triggers;
        btVector3 point, normal;
        Collider* best = nullptr;
        std::unordered_set<Collider*> atStart;
        bool needsCollision(btBroadphaseProxy* p) const override {
            return Impl::ProxyMayHit(p, mask, triggers);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
            auto* t = static_cast<const Tag*>(r.m_hitCollisionObject->getUserPointer());
            int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            Collider* c = I->Resolve(t, t && t->kind == Kind::Body ? idx : -1);
            if (!Impl::Accepts(c, mask, triggers) || atStart.count(c) ||
                r.m_hitFraction > m_closestHitFraction)
                return m_closestHitFraction;
            if (r.m_hitFraction == m_closestHitFraction && best && best->instanceId() < c->instanceId())
                return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            best = c;
            point = r.m_hitPointLocal;
            normal = normalInWorld
                         ? r.m_hitNormalLocal
                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            return r.m_hitFraction;
        }
    } cb;
    cb.I = &I;
    cb.mask = layerMask;
    cb.triggers = I.HitsTriggers(q);
    // Bullet reports some colliders the sphere starts in (at fraction 0) and misses others, depending on
    // the direction; they are all left out, as a ray leaves out the collider it starts in.
    cb.atStart = SphereOverlaps(I, origin, radius, layerMask, cb.triggers, false);
    I.dyn->convexSweepTest(&sphere, from, to, cb, 0);
    if (!cb.best) return false;
    hit.distance = static_cast<float>(cb.m_closestHitFraction) * maxDistance;
    hit.point = EW(cb.point);
    hit.normal = EW(cb.normal).normalized();
    hit.collider = cb.best;
    return true;
}

namespace {

std::vector<Collider*> SortByDistance(const std::unordered_set<Collider*>& found, Vector3 center);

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
            if (firstOnly && !found.empty()) return false;
            return PhysicsWorld::Impl::ProxyMayHit(p, mask, triggers);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper* w1, int, int i1) override {
            if (cp.getDistance() > kTouch) return 0;
            bool firstIsQuery = w0->getCollisionObject() == query;
            const btCollisionObjectWrapper* other = firstIsQuery ? w1 : w0;
            int idx = firstIsQuery ? i1 : i0;
            auto* t = static_cast<const Tag*>(other->getCollisionObject()->getUserPointer());
            if (t && t->kind == Kind::Body && idx < 0) idx = other->m_index;
            Collider* c = I->Resolve(t, t && t->kind == Kind::Body ? idx : -1);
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
    btVector3 ab = b - a, ac = c - a, ap = p - a;
    btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    btVector3 bp = p - b;
    btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    btVector3 cp = p - c;
    btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    btScalar sum = va + vb + vc;
    if (!(std::fabs(sum) > 1e-20f)) return a;  // degenerate triangle
    btScalar v = vb / sum, w = vc / sum;
    return a + ab * v + ac * w;
}

// Exact sphere test against primitive shapes, triangle meshes and height fields, from the poses the
// physics world holds. Returns false in `handled` for shapes it does not know (convex hulls).
bool SphereTouchesPrimitive(const btCollisionShape* shape, const btTransform& pose, const btVector3& c,
                            btScalar r, bool& handled) {
    handled = true;
    btVector3 l = pose.invXform(c);
    btVector3 q;
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            btScalar rr = static_cast<const btSphereShape*>(shape)->getRadius() + r + kTouch;
            return l.length2() <= rr * rr;
        }
        case BOX_SHAPE_PROXYTYPE: {
            btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            q = btVector3(btClamped(l.x(), -h.x(), h.x()), btClamped(l.y(), -h.y(), h.y()),
                          btClamped(l.z(), -h.z(), h.z()));
            return (l - q).length2() <= (r + kTouch) * (r + kTouch);
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* cap = static_cast<const btCapsuleShape*>(shape);
            int up = cap->getUpAxis();
            btScalar hh = cap->getHalfHeight();
            q = l;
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
                    if (!touched && (ClosestOnTriangle(l, t[0], t[1], t[2]) - l).length2() <= rr)
                        touched = true;
                }
            } cb;
            cb.l = l;
            cb.rr = (r + kTouch) * (r + kTouch);
            btVector3 e(r + kTouch, r + kTouch, r + kTouch);
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&cb, l - e, l + e);
            return cb.touched;
        }
        default:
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
    btVector3 e(r + kTouch, r + kTouch, r + kTouch);
    I.broadphase.aabbTest(c - e, c + e, cb);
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
        if (firstOnly && !found.empty()) break;
        auto* t = static_cast<const Tag*>(co->getUserPointer());
        if (!t) continue;
        if (t->kind == Kind::Body) {
            bool fallback = false;
            for (ColliderState* ch : t->body->children) {
                if (!Impl::Accepts(ch->c, mask, triggers) || ch->child < 0) continue;
                bool handled;
                btTransform pose = co->getWorldTransform() * t->body->compound->getChildTransform(ch->child);
                if (SphereTouchesPrimitive(ch->shape.get(), pose, c, r, handled)) found.insert(ch->c);
                if (!handled) fallback = true;
            }
            if (fallback) exact(co);
            continue;
        }
        Collider* col = t->col ? t->col->c : nullptr;
        if (!Impl::Accepts(col, mask, triggers)) continue;
        // A terrain is solid below its surface: a sphere under it overlaps it.
        if (col->shape() == ColliderShape::Terrain) {
            float h = static_cast<TerrainCollider*>(col)->SampleHeight(center);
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
    return !SphereOverlaps(*impl_, center, radius, layerMask, impl_->HitsTriggers(q), true).empty();
}

Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}

// --- components ------------------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const {
    if (state_ && state_->built) return state_->body ? state_->body->rb : nullptr;
    for (SceneObject* o = gameObject(); o; o = o->parent())
        for (auto* rb : o->GetComponents<Rigidbody>())
            if (rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

void Collider::OnEnable() {
    world().Service<PhysicsWorld>().Register(this);
}

void Collider::OnDisable() {
    if (auto* p = world().FindService<PhysicsWorld>()) p->Unregister(this);
}

void Rigidbody::OnEnable() {
    world().Service<PhysicsWorld>().Register(this);
}

void Rigidbody::OnDisable() {
    if (auto* p = world().FindService<PhysicsWorld>()) p->Unregister(this);
}

namespace Physics {
PhysicsWorld& Current() {
    return World::Current().Service<PhysicsWorld>();
}
}  // namespace Physics

}  // namespace ew
