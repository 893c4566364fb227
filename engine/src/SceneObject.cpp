/*
 * Ties scene objects to their world: components are handed over through Attach, and the active
 * state is derived from the chain of parents.
 */
#include "engine/SceneObject.h"

#include "engine/World.h"

namespace ew {

SceneObject::SceneObject(World* world, std::string n) : name(std::move(n)), world_(world), transform_(this) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent())
        if (!o->activeSelf_) return false;
    return true;
}

SceneObject* SceneObject::parent() const {
    return transform_.parent() ? transform_.parent()->gameObject() : nullptr;
}

void SceneObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    // Has to be read before the flag changes, as the world is told the old state.
    bool was = activeInHierarchy();
    activeSelf_ = active;
    world_->OnHierarchyChanged(this, was);
}

void SceneObject::Attach(std::unique_ptr<Component> c, unsigned hooks) {
    Component* raw = c.get();
    // The back pointers are set before Register, so the world receives a fully linked component.
    raw->object_ = this;
    raw->world_ = world_;
    raw->hooks_ = hooks;
    components_.push_back(std::move(c));
    world_->Register(raw);
}

std::weak_ptr<char> LifeOf(const SceneObject* o) {
    return o->life_.weak();
}

}  // namespace ew
