#pragma once
// Small worlds for the creature tests: each peer's "GameScene" is a flat walkable ground (so the
// navigation mesh exists) plus what the test's scene builder adds; the duck template is the game's own,
// and its drops ("MeatRaw", "Foot") are plain networked stand-ins that stay where they land.
//
//   DuckRoom room;
//   auto& a = room.Host("a");
//   int duck = SpawnDuck(a, {0, 0, 0});
//   Hit(a, duck, 20, {3, 0, 0});
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <engine/SceneObject.h>
#include <engine/World.h>
#include <engine/navigation/NavMeshSurface.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "AI/CreatureTarget.h"
#include "AI/DuckAI.h"
#include "AI/WolfAI.h"
#include "GameTestSupport.h"
#include "Player/PlayerLayers.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"
#include "SceneRoom.h"
#include "content/Pieces.h"

namespace creaturetest {

inline constexpr double kFrame = 1.0 / 30.0;

// A drop as the duck leaves it.
struct DropMark : ew::Component {
    std::string kind;
};

inline void RegisterDrop(ew::World& world, const std::string& name) {
    world.RegisterTemplate(name, [name](ew::World& w) {
        auto* o = w.CreateObject(name);
        o->AddComponent<net::NetworkedObject>();
        o->AddComponent<DropMark>()->kind = name;
        return o;
    });
}

// A stand-in player for the creatures: tagged "Player", a capsule on the player layer (what a wolf's
// bite meets), the player's status (health, downed) and movement (what the moose counts as a player),
// its transform streamed from its owner. Tests move it by setting its position on its owner's peer.
inline constexpr const char* kTestPlayer = "TestPlayer";
inline void RegisterTestPlayer(ew::World& world) {
    world.RegisterTemplate(kTestPlayer, [](ew::World& w) {
        auto* o = w.CreateObject(kTestPlayer);
        o->tag = "Player";
        o->layer = PlayerLayers::Player;
        auto* view = o->AddComponent<net::NetworkedObject>();
        view->observeTransform = true;
        auto* capsule = o->AddComponent<ew::CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 1.8f;
        capsule->center = {0, 0.9f, 0};
        o->AddComponent<PlayerStatus>();
        o->AddComponent<PlayerMovement>();
        return o;
    });
}

using SceneBuilder = std::function<void(ew::World&)>;

class DuckRoom : public gametest::SceneRoom {
  public:
    explicit DuckRoom(SceneBuilder extra = {}) : extra_(std::move(extra)) {}

  protected:
    void Prepare(gametest::GamePeer& p) override {
        SceneBuilder extra = extra_;
        p.world->RegisterScene("GameScene", [extra](ew::World& w) {
            auto* ground = w.CreateObject("Ground");
            ground->transform().SetPosition({0, -0.5f, 0});
            ground->AddComponent<ew::BoxCollider>()->size = {80, 1, 80};
            ground->AddComponent<ew::NavMeshSurface>();
            if (extra) extra(w);
        });
        p.world->RegisterScene("MainMenu", [](ew::World&) {});
        content::RegisterCreatureTemplates(*p.world);
        RegisterDrop(*p.world, "MeatRaw");
        RegisterDrop(*p.world, "Foot");
        RegisterDrop(*p.world, "Fur");
        RegisterTestPlayer(*p.world);
    }
    void Settle() override { net.Run(kFrame * 2, kFrame); }

  private:
    SceneBuilder extra_;
};

// The master network-instantiates a duck as a spawner does; returns its view id.
inline int SpawnDuck(gametest::GamePeer& p, ew::Vector3 at,
                     net::Ownership ownership = net::Ownership::Transferable) {
    return p.In([&] {
        auto* o =
            p.network().Instantiate("Duck", at, ew::Quaternion::identity(), net::Scope::Room, {}, ownership);
        return o ? o->GetComponent<net::NetworkedObject>()->viewId() : 0;
    });
}

// A stand-in player of this peer at `at`; returns its view.
inline net::NetworkedObject* SpawnPlayer(gametest::GamePeer& p, ew::Vector3 at) {
    return p.In([&] {
        auto* o = p.network().Instantiate(kTestPlayer, at, ew::Quaternion::identity(), net::Scope::Player);
        return o ? o->GetComponent<net::NetworkedObject>() : nullptr;
    });
}

// Moves this peer's copy of an object (its owner's copy moves it for everyone).
inline void Place(gametest::GamePeer& p, int viewId, ew::Vector3 at) {
    p.In([&] {
        if (net::NetworkedObject* view = p.network().Find(viewId)) view->transform().SetPosition(at);
    });
}

// The master network-instantiates a wolf as the spawner does; returns its view id.
inline int SpawnWolf(gametest::GamePeer& p, ew::Vector3 at,
                     ew::Quaternion facing = ew::Quaternion::identity()) {
    return p.In([&] {
        auto* o = p.network().Instantiate("Wolf", at, facing, net::Scope::Room);
        return o ? o->GetComponent<net::NetworkedObject>()->viewId() : 0;
    });
}

inline WolfAI* FindWolf(gametest::GamePeer& p, int viewId) {
    net::NetworkedObject* view = p.network().Find(viewId);
    return view ? view->GetComponent<WolfAI>() : nullptr;
}

inline PlayerStatus* StatusOf(gametest::GamePeer& p, int viewId) {
    net::NetworkedObject* view = p.network().Find(viewId);
    return view ? view->GetComponent<PlayerStatus>() : nullptr;
}

inline DuckAI* FindDuck(gametest::GamePeer& p, int viewId) {
    net::NetworkedObject* view = p.network().Find(viewId);
    return view ? view->GetComponent<DuckAI>() : nullptr;
}

// What a hitter does: "ApplyHit" to all from this peer's copy of the duck.
inline void Hit(gametest::GamePeer& p, int viewId, int hitValue, ew::Vector3 from) {
    p.In([&] {
        DuckAI* duck = FindDuck(p, viewId);
        ASSERT_NE(duck, nullptr) << p.name << " has no duck " << viewId;
        duck->SendHit(from, hitValue);
    });
}

// What any tool or trap does, through the creature interface: the hit of `source` from this peer's copy
// of the creature with that view id.
inline void HitCreature(gametest::GamePeer& p, int viewId, CreatureHitSource source, int damage,
                        ew::Vector3 from) {
    p.In([&] {
        net::NetworkedObject* view = p.network().Find(viewId);
        ASSERT_NE(view, nullptr) << p.name << " has no creature " << viewId;
        CreatureTarget* creature = FindCreatureTarget(view->gameObject(), source);
        ASSERT_NE(creature, nullptr) << p.name << ": " << viewId << " takes no such hit";
        creature->SendHit(source, from, damage);
    });
}

inline std::vector<DropMark*> Drops(gametest::GamePeer& p, const std::string& kind) {
    std::vector<DropMark*> out;
    for (auto* d : p.world->FindObjectsOfType<DropMark>(true))
        if (d->kind == kind) out.push_back(d);
    return out;
}

inline int RecordedOwner(gametest::GamePeer& p, int viewId) {
    auto info = p.client().Object(viewId);
    return info ? info->owner : -1;
}

}  // namespace creaturetest
