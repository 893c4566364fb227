/*
 * Sends the owner's shots to every peer, lets each copy play them, and switches the gun between
 * carried and lying. TryShoot holds the checks: control, rounds, camera, cool-down and a network
 * id. Past them it notes the time, sends RPC_Shoot and takes off one round. RPC_Shoot does the
 * effects and the hit test and leaves the count alone. The count reaches the other copies through
 * the observed-state callbacks set in Awake, apart from the shot itself.
 */
#include "Player/Gun.h"

#include <cmath>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureTarget.h"
#include "Managers/RoomManager.h"
#include "Player/PlayerMovement.h"

namespace {

// Held: kinematic and its colliders off, so it neither falls from the hand nor blocks its carrier's aim.
void ApplyHeldPhysics(ew::SceneObject* object, ew::Rigidbody* body, bool held) {
    if (body) {
        body->isKinematic = held;
        if (held) {
            body->velocity = ew::Vector3::zero();
            body->angularVelocity = ew::Vector3::zero();
        }
    }
    for (ew::Collider* c : object->GetComponentsInChildren<ew::Collider>(true)) c->SetEnabled(!held);
}

}  // namespace

net::NetworkedObject* Gun::View() const {
    return GetComponent<net::NetworkedObject>();
}

void Gun::Awake() {
    if (!rb) rb = GetComponent<ew::Rigidbody>();
    auto* view = View();
    if (!view) return;
    view->RegisterRpc<ew::Vector3, ew::Vector3>("RPC_Shoot", net::RpcSender::Owner,
                                                [this](ew::Vector3 o, ew::Vector3 f) { RPC_Shoot(o, f); });
    view->RegisterRpc<bool>("RPC_SetHeldState", net::RpcSender::Owner,
                            [this](bool h) { RPC_SetHeldState(h); });
    // The rounds left stream from the owner; the other copies only show them.
    ew::Ref<Gun> self(this);
    // The callbacks hold a Ref instead of the bare pointer, so they can tell when the gun is gone.
    view->writeObserved = [self]() { return net::Value(self ? self->currentAmmo : 0); };
    view->readObserved = [self](const net::Value& v) {
        if (!self) return;
        // The count is accepted in either integer width; a value of another type leaves the old
        // count in place.
        if (auto* i = v.As<int32_t>())
            self->currentAmmo = *i;
        else if (auto* l = v.As<int64_t>())
            self->currentAmmo = static_cast<int>(*l);
    };
}

void Gun::Start() {
    _pm = GetComponentInParent<PlayerMovement>();
    UpdatePhysics();
}

void Gun::OnEnable() {
    // After a resume the next shot is free at once: at time 100 with a fireRate of 0.5 the last
    // shot is set to 99.5, and the difference of 0.5 passes the cool-down test.
    resumeSub_ = world().Service<RoomManagerEvents>().AppResumed.Add(
        [this] { lastShotTime = static_cast<float>(time().unscaledTime) - fireRate; });
}

void Gun::OnDisable() {
    world().Service<RoomManagerEvents>().AppResumed.Remove(resumeSub_);
    resumeSub_ = 0;
}

bool Gun::OwnedHere() const {
    // A held gun hangs below its carrier, so control of a parent counts as well as control of the
    // gun. Objects without a network id are passed over.
    for (ew::SceneObject* o = gameObject(); o; o = o->parent())
        if (auto* view = o->GetComponent<net::NetworkedObject>()) {
            if (view->viewId() != 0 && view->IsMine()) return true;
        }
    return false;
}

bool Gun::TryShoot(ew::Camera* camera) {
    if (!OwnedHere() || currentAmmo <= 0) return false;
    if (!camera) camera = ew::Camera::main(world());
    if (!camera) return false;
    float now = static_cast<float>(time().unscaledTime);
    if (now - lastShotTime < fireRate) return false;
    auto* view = View();
    if (!view || view->viewId() == 0) return false;
    // Noted only once nothing can refuse the shot any more, so a refused attempt does not restart
    // the cool-down.
    lastShotTime = now;
    _pm = GetComponentInParent<PlayerMovement>();
    ew::Transform& cam = camera->transform();
    view->Rpc("RPC_Shoot", net::Target::ToAllViaServer, cam.position(), cam.forward());
    currentAmmo -= 1;
    return true;
}

void Gun::RPC_Shoot(ew::Vector3 origin, ew::Vector3 forward) {
    // Counted before the early returns, so a shot that hits nothing is still counted.
    ++shotsShown;
    for (auto& flash : muzzleFlashs)
        if (flash) flash->Play();
    if (forward.sqrMagnitude() <= 0) return;
    forward = forward.normalized();
    ew::RaycastHit hit;
    if (!world().Service<ew::PhysicsWorld>().Raycast(origin, forward, hit, range, layer)) return;
    // A creature that takes shots on the hit collider's own object (a wolf or a duck) shows effect 1 and
    // gets its damage message; every other hit shows effect 0.
    CreatureTarget* creature =
        hit.collider ? FindCreatureTarget(hit.collider->gameObject(), CreatureHitSource::Shot, false)
                     : nullptr;
    const size_t effect = creature ? 1 : 0;
    if (effect < hitEffects.size() && !hitEffects[effect].empty()) {
        // The up vector must not run along the normal: a floor hit with normal (0, 1, 0) uses
        // forward, a wall hit with (1, 0, 0) uses up.
        ew::Vector3 up = std::abs(hit.normal.y) > 0.99f ? ew::Vector3::forward() : ew::Vector3::up();
        if (ew::SceneObject* fx = world().Instantiate(hitEffects[effect], hit.point,
                                                      ew::Quaternion::LookRotation(hit.normal, up)))
            world().Destroy(fx, 2.0f);
    }
    // Sent to all but not buffered: a replayed hit would be forwarded again by a later joiner.
    if (creature)
        creature->SendHit(CreatureHitSource::Shot, transform().position(),
                          static_cast<int>(std::nearbyint(damage)));
}

void Gun::SetHeldState(bool held) {
    auto* view = View();
    if (!view || view->viewId() == 0) {
        RPC_SetHeldState(held);
        return;
    }
    if (!view->IsMine()) return;
    view->Rpc("RPC_SetHeldState", net::Target::ToAllBuffered, held);
}

void Gun::RPC_SetHeldState(bool held) {
    isHeld = held;
    _pm = GetComponentInParent<PlayerMovement>();
    UpdatePhysics();
}

void Gun::UpdatePhysics() {
    ApplyHeldPhysics(gameObject(), rb, isHeld);
}
