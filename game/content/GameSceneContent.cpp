// The world scene, assembled from its pieces, and its first piece: the ground and the spawn ring.
//
//   Ground        the floor of the forest, 200 m square: the floor blocks (BuildingContent.cpp), flat at
//                 y = 0 in the camp
//   SpawnPoints   SpawnPoints component; five children on a ring of 4 m around the campfire
//   ├─ SpawnPoint_1   actor 1 (north), then clockwise, 72° apart
//   └─ …
#include <cmath>
#include <string>

#include <engine/Render.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>

#include "Managers/SpawnPoints.h"
#include "Player/PlayerLayers.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- layout ----------------------------------------------------------------------------------------
constexpr int kSpawnCount = 5;         // one per room member (rooms hold five)
constexpr float kSpawnRadius = 4;      // inside the campfire's warmth at level 0 (radius 8)
constexpr float kSpawnHeight = 0.05f;  // just above the floor, so a capsule never starts in it

}  // namespace

void BuildGameScene(ew::World& world) {
    BuildGroundAndSpawns(world);
    BuildCampfireAndSky(world);
    BuildCampGrounds(world);
    BuildWorkbench(world);
    BuildForest(world);
    BuildChests(world);
    BuildChildren(world);
    BuildCreatures(world);
    BuildOrcs(world);
    BuildFairyAndFog(world);
    BuildEconomy(world);
    BuildNavigation(world);
}

void BuildGroundAndSpawns(ew::World& world) {
    BuildFloor(world);

    auto* ring = world.CreateObject("SpawnPoints");
    auto* points = ring->AddComponent<SpawnPoints>();
    for (int i = 0; i < kSpawnCount; ++i) {
        float angle = static_cast<float>(i) * (360.0f / kSpawnCount) * ew::Mathf::Deg2Rad;
        auto* p = world.CreateObject("SpawnPoint_" + std::to_string(i + 1), ring);
        p->transform().SetPosition(
            {kSpawnRadius * std::sin(angle), kSpawnHeight, kSpawnRadius * std::cos(angle)});
        // Facing the fire at the origin.
        p->transform().SetRotation(
            ew::Quaternion::Euler(0, static_cast<float>(i) * (360.0f / kSpawnCount) + 180, 0));
        points->_SpawnPoints.push_back(&p->transform());
    }
}

void RegisterTemplates(ew::World& world) {
    RegisterMenuTemplates(world);
    RegisterPlayerTemplate(world);
    RegisterCampfireTemplates(world);
    RegisterLootTemplates(world);
    RegisterToolTemplates(world);
    RegisterTreeTemplates(world);
    RegisterCraftTemplates(world);
    RegisterCreatureTemplates(world);
    RegisterOrcTemplates(world);
    RegisterInventoryTemplates(world);
    RegisterHudTemplates(world);
    RegisterBuildingTemplates(world);
    RegisterEconomyTemplates(world);
}

}  // namespace content
