/*
 * Lets the master shoot arrows at the nearest player in range while other peers only play the
 * draw. Update refreshes targetPlayer each frame and starts Shoot when canAttack allows it. Shoot
 * sends the draw, waits, then creates a networked arrow and gives it its aim and damage.
 */
#include "AI/OrcBowAttack.h"

#include <engine/Animator.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/ArrowProjectile.h"
#include "AI/CreatureAuthority.h"

namespace {
constexpr const char* kBowShoot = "RPC_BowShoot";
}

net::NetworkedObject* OrcBowAttack::View() const {
    return GetComponent<net::NetworkedObject>();
}

void OrcBowAttack::Awake() {
    // The draw is shown on every peer; only the master, which runs the bow, sends it.
    if (auto* view = View())
        view->RegisterRpc(kBowShoot, net::RpcSender::Master, this, &OrcBowAttack::PlayShot);
}

void OrcBowAttack::OnDisable() {
    // A hidden archer's draw ends with it; shown again, it may shoot at once.
    canAttack = true;
}

ew::Transform* OrcBowAttack::FindNearestPlayer() const {
    ew::Vector3 here = transform().position();
    ew::Transform* best = nullptr;
    float bestDistance = 0;
    // Only colliders on playerLayer within attackRange are considered, so null means nobody is in
    // range.
    for (ew::Collider* c :
         world().Service<ew::PhysicsWorld>().OverlapSphere(here, attackRange, playerLayer)) {
        float d = ew::Vector3::Distance(c->transform().position(), here);
        if (!best || d < bestDistance) {
            best = &c->transform();
            bestDistance = d;
        }
    }
    return best;
}

void OrcBowAttack::FaceTarget(ew::Vector3 p) {
    ew::Vector3 dir = (p - transform().position()).normalized();
    // Dropping the height keeps the archer upright when the player stands higher or lower.
    dir.y = 0;
    if (dir != ew::Vector3::zero()) transform().SetRotation(ew::Quaternion::LookRotation(dir));
}

void OrcBowAttack::Update() {
    if (!CreatureAuthority::IsMaster(View())) return;
    targetPlayer = FindNearestPlayer();
    ew::Transform* target = targetPlayer.get();
    if (target && canAttack &&
        ew::Vector3::Distance(target->position(), transform().position()) <= attackRange)
        StartRoutine(Shoot());
}

ew::Routine OrcBowAttack::Shoot() {
    // Stays false through the draw and the delay, so shots are at least DRAW_TIME plus attackDelay
    // apart.
    canAttack = false;
    ew::Vector3 aim =
        targetPlayer ? targetPlayer->position() : transform().position() + transform().forward();
    FaceTarget(aim);
    if (auto* view = View()) view->Rpc(kBowShoot, net::Target::ToAll);
    // Update goes on replacing targetPlayer during this wait, so the arrow may go to another
    // player who has come nearer. If nobody is in range by then, the aim stays at the point taken
    // when the draw began.
    co_await ew::WaitSeconds(DRAW_TIME);
    // A target that has gone during the draw is shot at where it was last seen.
    if (targetPlayer) aim = targetPlayer->position();
    // Raised only after the aim is final, so the offset is added once whichever point was used.
    aim += ew::Vector3::up() * AIM_HEIGHT;
    ew::Transform* from = firePoint ? firePoint.get() : &transform();
    ew::SceneObject* arrow = net::Network::Of(world()).Instantiate(arrowTemplate, from->position(),
                                                                   from->rotation(), net::Scope::Room);
    if (arrow) {
        if (auto* projectile = arrow->GetComponent<ArrowProjectile>()) projectile->Initialize(aim, damage);
    }
    co_await ew::WaitSeconds(attackDelay);
    canAttack = true;
}

void OrcBowAttack::PlayShot() {
    if (animator) animator->SetTrigger("Attack");
    if (_AudioSource && _ShootSound) _AudioSource->PlayOneShot(_ShootSound);
}
