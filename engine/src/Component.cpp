/*
 * Gives a component its object's transform and its world's clock, and switches it on and off. The
 * flag changes at once, but the world only hears of it when that makes a real difference.
 */
#include "engine/Component.h"

#include "engine/World.h"

namespace ew {

Transform& Component::transform() const {
    return object_->transform();
}

const Time& Component::time() const {
    return world_->time;
}

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Before awakening, after destruction or under an inactive object, only the flag is kept.
    if (!awoken_ || destroyed_ || !object_->activeInHierarchy()) return;
    if (on)
        world_->EnableComponent(this);
    else
        world_->DisableComponent(this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && awoken_ && object_->activeInHierarchy();
}

std::weak_ptr<char> LifeOf(const Component* c) {
    return c->life_.weak();
}

}  // namespace ew
