// Colliders and rigid bodies entering and leaving the physics world.
#include "PhysicsInternal.h"

namespace ew {

void PhysicsWorld::Impl::Register(Collider* c) {
    if (c->state_) return;
    auto s = std::make_unique<ColliderState>();
    s->c = c;
    c->state_ = s.get();
    pending.push_back(s.get());
    colliders.push_back(std::move(s));
}

void PhysicsWorld::Impl::Unregister(Collider* c) {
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
    colliders.erase(std::remove_if(colliders.begin(), colliders.end(), [s](auto& p) { return p.get() == s; }),
                    colliders.end());
    Deliver(targets, false);
}

void PhysicsWorld::Impl::Register(Rigidbody* rb) {
    if (rb->state_) return;
    auto b = std::make_unique<BodyState>();
    b->rb = rb;
    rb->state_ = b.get();
    bodies.push_back(std::move(b));
    topologyDirty = true;
}

void PhysicsWorld::Impl::Unregister(Rigidbody* rb) {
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

}  // namespace ew
