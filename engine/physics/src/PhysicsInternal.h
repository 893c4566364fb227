#pragma once
// Bullet-side state shared by the physics sources (not installed, not included by the game): what every
// collider and rigid body is in the simulation, and the physics world's implementation. Its parts are
// split by job: Attachment.cpp (shapes and bodies), Synchronisation.cpp (transforms in and out),
// Triggers.cpp, Registration.cpp and Queries.cpp.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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

inline btVector3 BT(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 EW(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
inline btQuaternion BT(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion EW(const btQuaternion& q) {
    return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}
inline bool Finite(Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline bool Finite(const btTransform& t) {
    const btVector3& o = t.getOrigin();
    btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) && std::isfinite(q.x()) &&
           std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}
inline bool Same(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getBasis() == b.getBasis();
}
inline Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
inline float Axis(Vector3 v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}

inline btTransform ObjectPose(const Transform& t) {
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

inline PairKey MakePair(Collider* x, Collider* y) {
    if (x->instanceId() > y->instanceId()) std::swap(x, y);
    return {x->instanceId(), y->instanceId(), x, y};
}

inline constexpr float kTouch = 1e-4f;  // contact distance that still counts as touching

}  // namespace physics_detail

using namespace physics_detail;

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
    std::vector<std::unique_ptr<std::vector<int>>> meshIndices;  // the index arrays the mesh shapes read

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

    // attachment and shapes (Attachment.cpp)
    BodyState* FindBody(Collider* c);
    Signature SignatureOf(ColliderState& s);
    // The shared Bullet shape of a triangle mesh (built once per mesh; null for a mesh without triangles).
    btBvhTriangleMeshShape* MeshShape(const std::shared_ptr<const TriangleMesh>& mesh);
    // Builds the collision shape (scale baked in) and the offset of its origin in the object's frame.
    bool MakeShape(ColliderState& s);
    void RemoveRepresentation(ColliderState& s);
    btTransform ShapeWorld(ColliderState& s, bool& ok);
    void Rebuild(ColliderState& s);
    // Wakes sleeping bodies whose bounds overlap the object's: a collider that appears or moves next to a
    // resting body must be seen by it (sleeping pairs are not tested).
    void WakeAround(btCollisionObject* o);
    void NonFinite(ColliderState& s);
    // Relative pose of a solid child in its body's frame.
    btTransform Relative(ColliderState& s, const btTransform& bodyPose, bool& ok);
    void RebuildBody(BodyState& b);

    // synchronisation (Synchronisation.cpp)
    void SyncCollider(ColliderState& s, bool checkAttachment);
    void PlaceBodyParts(BodyState& b, const btTransform& pose, bool fromTransforms);
    void SyncBody(BodyState& b, bool applyRequests);
    const PhysicsSettings& settings() const { return self.settings; }
    // Full pass: every collider and body (each physics step, SyncTransforms, or after topology changes).
    void SyncAll(bool applyRequests);
    // Cheap pass before queries: only what was registered since the last sync.
    void SyncForQuery();
    void WriteBack();

    // triggers (Triggers.cpp)
    Collider* Resolve(const Tag* t, int index) const;
    void CollectTargets(Collider* self, Collider* other,
                        std::vector<std::pair<Ref<Component>, Ref<Collider>>>& out);
    void Deliver(const std::vector<std::pair<Ref<Component>, Ref<Collider>>>& targets, bool enter);
    void DeliverPair(const PairKey& k, bool enter);
    void UpdateTriggers();

    // registration (Registration.cpp)
    void Register(Collider* c);
    void Unregister(Collider* c);
    void Register(Rigidbody* rb);
    void Unregister(Rigidbody* rb);

    // queries (the filters the query callbacks share; the queries are in Queries.cpp)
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

}  // namespace ew
