// The physics world on Bullet: its layers, the fixed step (synchronise, simulate, write back, triggers)
// and the components' registration. The implementation's parts are behind PhysicsInternal.h.
#include "PhysicsInternal.h"

namespace ew {

// --- PhysicsWorld ----------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world, *this)) {
    // The id is kept because the destructor needs it to take this hook out again. The lambda
    // captures this, so the hook must not stay registered after the object is gone.
    impl_->hookId =
        world.AddFrameHook(FramePhase::FixedStep, [this]() { Simulate(impl_->world.time.deltaTime); });
}

PhysicsWorld::~PhysicsWorld() {
    // Runs before impl_ is destroyed, since the hook's Simulate call reads impl_.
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
    // An empty string would otherwise match the first layer whose name is empty.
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
    // A setting that does not change anything returns here and so avoids the full rebuild
    // requested below.
    if (impl_->Ignored(a, b) == ignore) return;
    if (ignore) {
        // Ignored reads just row a, so both rows are written to keep the matrix symmetric:
        // ignoring layers 3 and 5 sets bit 5 of row 3 and bit 3 of row 5.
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
    // A zero or negative step leaves the simulation untouched: no synchronisation, no write-back
    // and no trigger update.
    if (!(dt > 0)) return;
    Impl& I = *impl_;
    I.solver.reset();  // the same step from the same state gives the same result
    I.dyn->getSolverInfo().m_numIterations = std::max(1, settings.solverIterations);
    // Transforms and requests go in before the step, so that Bullet simulates the scene as it
    // stands now.
    I.SyncAll(true);
    // With a maximum of zero substeps Bullet takes one step of exactly dt, instead of saving up
    // time and interpolating between fixed steps.
    I.dyn->stepSimulation(dt, 0, dt);
    // Comes before the trigger update, so trigger handlers run after the step's results have been
    // written back.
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

// --- components ------------------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const {
    // Once built, the recorded body is the answer, even when it is null. Before that, the
    // hierarchy is searched from the collider's own object upwards, and the first active and
    // enabled rigid body wins.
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
    // The service may be absent, and then there is nothing to unregister from.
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
