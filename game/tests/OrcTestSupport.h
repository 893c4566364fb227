#pragma once
// Small worlds for the orc tests: the creature tests' flat walkable ground (80 m square) with a campfire
// at the origin and whatever the test's scene builder adds; the orc templates are the game's own, the
// loot ("Scrap") a plain networked stand-in. Players are "Walker"s: a networked capsule tagged "Player"
// on the player layer with PlayerMovement and PlayerStatus, moved by setting their position.
//
//   OrcRoom room;
//   auto& a = room.Host("a");
//   auto* walker = AddWalker(a, {5, 0, 0});
//   int orc = SpawnOrc(a, "OrcGreen", {0, 0, 0});
#include <string>

#include <engine/Transform.h>
#include <engine/physics/Rigidbody.h>

#include "AI/OrcMovement.h"
#include "CreatureTestSupport.h"
#include "Enviroment/Fireplace.h"
#include "Player/PlayerLayers.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

namespace orctest {

using creaturetest::kFrame;

inline void RegisterWalker(ew::World& world) {
    world.RegisterTemplate("Walker", [](ew::World& w) {
        auto* root = w.CreateObject("Walker");
        root->tag = "Player";
        root->layer = PlayerLayers::Player;
        root->AddComponent<net::NetworkedObject>()->observeTransform = true;
        auto* capsule = root->AddComponent<ew::CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 1.8f;
        capsule->center = {0, 0.9f, 0};
        root->AddComponent<ew::Rigidbody>()->isKinematic = true;
        root->AddComponent<PlayerMovement>();
        root->AddComponent<PlayerStatus>();
        return root;
    });
}

// The game's campfire and sky; the fire burns nothing by itself, so only the orcs change its fuel.
inline void BuildFire(ew::World& w) {
    content::BuildCampfireAndSky(w);
    for (Fireplace* fire : w.FindObjectsOfType<Fireplace>(true)) fire->burnRate = 0;
}

class OrcRoom : public creaturetest::DuckRoom {
  public:
    explicit OrcRoom(creaturetest::SceneBuilder extra = {})
        : DuckRoom([extra](ew::World& w) {
              BuildFire(w);
              if (extra) extra(w);
          }) {}

  protected:
    void Prepare(gametest::GamePeer& p) override {
        DuckRoom::Prepare(p);
        content::RegisterOrcTemplates(*p.world);
        creaturetest::RegisterDrop(*p.world, "Scrap");
        content::RegisterCampfireTemplates(*p.world);
        RegisterWalker(*p.world);
    }
};

inline ew::SceneObject* AddWalker(gametest::GamePeer& p, ew::Vector3 at) {
    return p.In([&] { return p.network().Instantiate("Walker", at, ew::Quaternion::identity()); });
}

inline void Place(gametest::GamePeer& p, ew::SceneObject* walker, ew::Vector3 at) {
    p.In([&] { walker->transform().SetPosition(at); });
}

// The master network-instantiates an orc as a house (patrol) or a wave (raid) does; returns its view id.
inline int SpawnOrc(gametest::GamePeer& p, const std::string& templateName, ew::Vector3 at,
                    OrcMode mode = OrcMode::Patrol) {
    return p.In([&] {
        net::Array data =
            mode == OrcMode::Raid ? OrcMovement::RaiderData(OrcMovement::RAID_DETECTION) : net::Array{};
        auto* o =
            p.network().Instantiate(templateName, at, ew::Quaternion::identity(), net::Scope::Room, data);
        if (!o) return 0;
        return o->GetComponent<net::NetworkedObject>()->viewId();
    });
}

inline OrcMovement* FindOrc(gametest::GamePeer& p, int viewId) {
    net::NetworkedObject* view = p.network().Find(viewId);
    return view ? view->GetComponent<OrcMovement>() : nullptr;
}

inline Fireplace* Fire(gametest::GamePeer& p) {
    auto fires = p.world->FindObjectsOfType<Fireplace>(true);
    return fires.empty() ? nullptr : fires.front();
}

inline float HealthOf(ew::SceneObject* walker) {
    return walker->GetComponent<PlayerStatus>()->_Health;
}

// Finds the copy of a walker on another peer by its view id.
inline ew::SceneObject* CopyOf(gametest::GamePeer& p, ew::SceneObject* walker) {
    int id = walker->GetComponent<net::NetworkedObject>()->viewId();
    net::NetworkedObject* view = p.network().Find(id);
    return view ? view->gameObject() : nullptr;
}

}  // namespace orctest
