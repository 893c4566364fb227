#pragma once
// "BenchPlayer": a player as the creatures and orcs see it (tag "Player" on the player layer, networked
// with its transform, a standing capsule, movement and status) that never goes down. With
// `kinematicBody` it also carries a kinematic rigidbody.
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Rigidbody.h>
#include <net/scene/NetworkedObject.h>

#include "Player/PlayerLayers.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

namespace bench {

inline void RegisterBenchPlayer(ew::World& w, bool kinematicBody) {
    w.RegisterTemplate("BenchPlayer", [kinematicBody](ew::World& world) {
        auto* o = world.CreateObject("BenchPlayer");
        o->tag = "Player";
        o->layer = PlayerLayers::Player;
        o->AddComponent<net::NetworkedObject>()->observeTransform = true;
        auto* capsule = o->AddComponent<ew::CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 1.8f;
        capsule->center = {0, 0.9f, 0};
        if (kinematicBody) o->AddComponent<ew::Rigidbody>()->isKinematic = true;
        o->AddComponent<PlayerMovement>();
        o->AddComponent<PlayerStatus>()->_Health = 1e9f;
        return o;
    });
}

}  // namespace bench
