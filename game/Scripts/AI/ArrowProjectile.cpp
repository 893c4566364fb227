/*
 * Flies an arrow forward and ends it on a player hit or when its time is up. Initialize sets the
 * heading and starts the lifetime routine on the copy it is called on; the other copies have no
 * such routine and rely on age_. Every ending goes through Remove, whose flag keeps the network
 * destroy to one call per copy.
 */
#include "AI/ArrowProjectile.h"

#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureCensus.h"

namespace {
constexpr const char* kTakeDamage = "TakeDamage";
constexpr const char* kPlayerTag = "Player";
}  // namespace

net::NetworkedObject* ArrowProjectile::View() const {
    return GetComponent<net::NetworkedObject>();
}

void ArrowProjectile::Initialize(ew::Vector3 targetPos, int dmg) {
    target = targetPos;
    damage = dmg;
    initialized_ = true;
    StartRoutine(RemoveAfterLifetime());
    ew::Vector3 d = target - transform().position();
    float length = d.magnitude();
    // The target gives only a heading, and the arrow does not stop there. A target at the arrow's
    // own position has no direction, so the division is skipped and the rotation kept.
    if (length > 0.00001f) transform().SetRotation(ew::Quaternion::LookRotation(d / length));
}

void ArrowProjectile::Update() {
    // At speed 20 a frame of 0.02 s moves the arrow 0.4 units.
    transform().SetPosition(transform().position() + transform().forward() * (speed * time().deltaTime));
    // The peer that aimed the arrow removes it when its lifetime is up. If that peer has left, the arrow
    // is the new master's: it goes by its own age, or it would fly on for everybody.
    age_ += time().deltaTime;
    if (!initialized_ && age_ >= lifetime && !removed_) {
        auto* view = View();
        if (view && view->viewId() != 0 && view->IsMine()) Remove();
    }
}

void ArrowProjectile::OnTriggerEnter(ew::Collider* other) {
    auto* view = View();
    // Each peer simulates its own copy, so without the ownership test one hit would be sent as
    // damage several times.
    if (removed_ || !other || !view || view->viewId() == 0 || !view->IsMine()) return;
    ew::SceneObject* hit = other->gameObject();
    if (hit->tag != kPlayerTag) return;
    if (auto* playerView = hit->GetComponent<net::NetworkedObject>();
        playerView && playerView->viewId() != 0) {
        playerView->Rpc(kTakeDamage, net::Target::ToAllBuffered, damage);
        CreatureCensus::Of(world()).DamagedPlayer("Arrow", damage);
    }
    Remove();
}

ew::Routine ArrowProjectile::RemoveAfterLifetime() {
    co_await ew::WaitSeconds(lifetime);
    Remove();
}

void ArrowProjectile::Remove() {
    if (removed_) return;
    removed_ = true;
    net::Network::Of(world()).Destroy(gameObject());
}
