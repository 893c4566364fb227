// Trigger pairs: the touching pairs after each step, compared with the last step's, give the enter and
// exit messages.
#include "PhysicsInternal.h"

namespace ew {

// Turns one side of a contact point into its collider. The index picks a child when the tag is for
// a body and is ignored for other kinds. A null tag, a tag without a collider or an index outside
// the child list gives null, and UpdateTriggers drops such points.
Collider* PhysicsWorld::Impl::Resolve(const Tag* t, int index) const {
    if (!t) return nullptr;
    if (t->kind != Kind::Body) return t->col ? t->col->c : nullptr;
    const auto& ch = t->body->children;
    if (index < 0 || index >= static_cast<int>(ch.size())) return nullptr;
    return ch[index]->c;
}

void PhysicsWorld::Impl::CollectTargets(Collider* self, Collider* other,
                                        std::vector<std::pair<Ref<Component>, Ref<Collider>>>& out) {
    // Collecting references before any message goes out keeps this loop clear of handlers that add
    // or remove components.
    auto add = [&](SceneObject* o) {
        for (auto& comp : o->components())
            if (comp->isActiveAndEnabled())
                out.emplace_back(Ref<Component>(comp.get()), Ref<Collider>(other));
    };
    add(self->gameObject());
    // A collider on a child object also reports to the object holding the rigidbody; the
    // comparison stops a collider on that same object from being told twice.
    if (self->state_ && self->state_->body) {
        SceneObject* bo = self->state_->body->rb->gameObject();
        if (bo != self->gameObject()) add(bo);
    }
}

void PhysicsWorld::Impl::Deliver(const std::vector<std::pair<Ref<Component>, Ref<Collider>>>& targets,
                                 bool enter) {
    for (auto& [comp, other] : targets) {
        Component* c = comp.get();
        Collider* o = other.get();
        // Checked again for each receiver, because a handler called earlier in the loop may have
        // destroyed or disabled it.
        if (!c || !o || !c->isActiveAndEnabled()) continue;
        if (enter)
            c->OnTriggerEnter(o);
        else
            c->OnTriggerExit(o);
    }
}

void PhysicsWorld::Impl::DeliverPair(const PairKey& k, bool enter) {
    for (int side = 0; side < 2; ++side) {
        if (enter && !pairs.count(k)) return;  // ended by an earlier handler
        Collider* self = side == 0 ? k.a : k.b;
        Collider* other = side == 0 ? k.b : k.a;
        std::vector<std::pair<Ref<Component>, Ref<Collider>>> targets;
        CollectTargets(self, other, targets);
        Deliver(targets, enter);
    }
}

void PhysicsWorld::Impl::UpdateTriggers() {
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
            // Bullet keeps contact points for shapes that are still slightly apart, so a manifold
            // with points is not yet a touch.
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
    // Stored before delivery, since DeliverPair looks enters up here. With P and Q before and Q
    // and R now, P exits, R enters and Q is silent.
    pairs = std::move(next);
    for (auto& k : exits) DeliverPair(k, false);
    for (auto& k : enters) DeliverPair(k, true);
}

}  // namespace ew
