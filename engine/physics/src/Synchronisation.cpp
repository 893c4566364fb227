// Transforms into the simulation before a step or a query, and the bodies' poses and velocities back out
// after a step.
#include "PhysicsInternal.h"

namespace ew {

// Brings one collider up to date in three stages: which body owns it, whether its shape must be
// rebuilt, and, for static ones only, where it stands. Parts of a body are placed by
// PlaceBodyParts instead.
void PhysicsWorld::Impl::SyncCollider(ColliderState& s, bool checkAttachment) {
    if (checkAttachment) {
        Transform* parent = s.c->transform().parent();
        Transform* root = s.c->transform().root();
        // The owner is looked up again only when the parent or root has changed. A body that was
        // added or removed changes owners without moving any Transform, which is why topologyDirty
        // also forces it.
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
        // Comparing with the last pose keeps an unmoved collider from waking its neighbours on
        // every sync.
        if (!Same(w, s.lastWorld)) {
            // Called before and after the move, so that bodies around the old place and around the
            // new one both get woken.
            WakeAround(s.obj.get());
            s.lastWorld = w;
            s.obj->setWorldTransform(w);
            dyn->updateSingleAabb(s.obj.get());
            WakeAround(s.obj.get());
        }
    }
}

// SyncBody passes fromTransforms as true, and WriteBack passes false after a step. The first way
// stores each trigger's offset from the body, and the second reuses it, so the order matters.
void PhysicsWorld::Impl::PlaceBodyParts(BodyState& b, const btTransform& pose, bool fromTransforms) {
    // Solid children: update relative transforms when they moved within the body.
    bool changed = false;
    for (auto* c : b.children) {
        // A negative index means the collider is not in the compound shape.
        if (c->child < 0) continue;
        bool ok = true;
        btTransform rel = Relative(*c, pose, ok);
        if (!ok) continue;
        if (!Same(rel, c->lastRelative)) {
            c->lastRelative = rel;
            // The false puts off recomputing the compound's box, which is then done once after the
            // loop however many children moved.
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

void PhysicsWorld::Impl::SyncBody(BodyState& b, bool applyRequests) {
    Rigidbody* rb = b.rb;
    // NaN differs from itself, so without the second test a NaN mass would rebuild the body on
    // every sync.
    bool massChanged = rb->mass != b.mass && !(std::isnan(rb->mass) && std::isnan(b.mass));
    if (rb->isKinematic != b.kinematic || massChanged || rb->gameObject()->layer != b.layer) b.dirty = true;
    if (b.dirty) RebuildBody(b);
    if (!b.inWorld) return;
    Transform& t = rb->transform();
    if (applyRequests) {
        // Requests go into the Transform first, so the pose read below already includes them.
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
        // With no usable pose, the simulation's own is taken, so that the parts are still placed
        // around the body.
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
    // A factor of 1 leaves an axis free and 0 freezes it.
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
        // Warns once, then stays quiet until gravity has been finite again.
        Warn("Physics: gravity is not finite; bodies move without it until it is fixed");
        gravityWarned = true;
    } else if (settings().gravity.IsFinite()) {
        gravityWarned = false;
    }
    b.body->setGravity(rb->useGravity && !b.kinematic ? BT(g) : btVector3(0, 0, 0));
    // A sync for a query ends here, leaving velocities and pending forces for the next step.
    if (!applyRequests) return;
    if (!b.kinematic) {
        Vector3 v = rb->velocity, w = rb->angularVelocity;
        if (!v.IsFinite() || !w.IsFinite()) {
            Warn("Physics: rigid body on '" + rb->gameObject()->name +
                 "' had a non-finite velocity; reset to zero");
            v = w = Vector3::zero();
        }
        // The product is taken per component, removing any velocity along frozen axes.
        btVector3 bv = BT(v) * lin, bw = BT(w) * ang;
        // Velocities are compared with those WriteBack stored, so a body nobody has touched is not
        // woken and can stay asleep.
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
    // Also cleared for kinematic bodies, so forces added to them do not pile up and act later.
    rb->pendingForce_ = rb->pendingImpulse_ = rb->pendingTorque_ = rb->pendingAngularImpulse_ =
        Vector3::zero();
}

void PhysicsWorld::Impl::SyncAll(bool applyRequests) {
    pending.clear();
    // Colliders come before bodies, so bodies are synced with current parts. The two flags are
    // read inside this loop and may be reset only after it.
    for (auto& c : colliders) SyncCollider(*c, true);
    topologyDirty = false;
    rebuildAll = false;
    for (auto& b : bodies) SyncBody(*b, applyRequests);
}

void PhysicsWorld::Impl::SyncForQuery() {
    if (settings().autoSyncTransforms || topologyDirty || rebuildAll) {
        SyncAll(false);
        return;
    }
    if (pending.empty()) return;
    // The list is moved out so that it does not change during the loop; the clear gives the
    // moved-from vector a known state.
    auto list = std::move(pending);
    pending.clear();
    for (auto* c : list) SyncCollider(*c, true);
    for (auto& b : bodies)
        if (b->dirty) SyncBody(*b, false);
}

void PhysicsWorld::Impl::WriteBack() {
    for (auto& bp : bodies) {
        BodyState& b = *bp;
        // Kinematic bodies follow their Transform, so nothing is written back for them.
        if (!b.inWorld || b.kinematic) continue;
        btTransform t = b.body->getWorldTransform();
        if (!Finite(t)) {
            Warn("Physics: rigid body on '" + b.rb->gameObject()->name + "' diverged; it is put back");
            // Returns to the last good pose and stops the body; the Transform has not been touched
            // yet and still holds its old values.
            b.body->setWorldTransform(b.lastWritten);
            b.body->setInterpolationWorldTransform(b.lastWritten);
            b.body->setLinearVelocity(btVector3(0, 0, 0));
            b.body->setAngularVelocity(btVector3(0, 0, 0));
            continue;
        }
        Transform& tr = b.rb->transform();
        tr.SetPositionAndRotation(EW(t.getOrigin()), EW(t.getRotation()).normalized());
        // Read back from the Transform rather than copied from t, so rounding on the way through
        // it is not taken for a move by a script.
        b.lastWritten = ObjectPose(tr);
        b.rb->velocity = b.lastVelocity = EW(b.body->getLinearVelocity());
        b.rb->angularVelocity = b.lastAngular = EW(b.body->getAngularVelocity());
        // Triggers of a resting body rest with it (their pairs with resting or static colliders keep
        // their last state); they wake with it.
        bool awake = b.body->isActive();
        for (auto* tr : b.triggers)
            if (tr->obj) tr->obj->forceActivationState(awake ? ACTIVE_TAG : ISLAND_SLEEPING);
        // Runs after the Transform is written, as solid children are compared using their own
        // transforms; triggers follow t by their stored offset.
        if (awake) PlaceBodyParts(b, t, false);
    }
}

}  // namespace ew
