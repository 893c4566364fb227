// The navigation surface of "GameScene": what the creatures walk on.
//
// The mesh is built once per world when the scene has loaded (the engine's navigation service does it
// after the builder has run), from every still collider of the scene that is ground or scenery:
//   ground    colliders on the "Ground" layer: the forest floor (or its floor blocks), the camp's steps,
//             rocks and the watchtower; walkable where they are flat enough and climbable
//   scenery   colliders on the default and "Interactable" layers: huts, chests, the workbench, the camp's
//             wall and board, the trees' chopping colliders; they block the ground they stand on and are
//             never walked on themselves
//   carved    objects marked NavMeshObstacle (the trees' trunks)
// Rigid bodies (loot, dropped tools) and the creatures themselves are not part of it.
#include <engine/World.h>
#include <engine/navigation/NavMesh.h>
#include <engine/physics/LayerMask.h>

#include "Player/PlayerLayers.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- the agents the mesh is made for: wolves (0.4 m), orcs and the moose (0.5 m) -------------------
constexpr float kAgentRadius = 0.5f;
constexpr float kAgentHeight = 1.8f;
constexpr float kAgentClimb = 0.5f;  // floor blocks and camp steps up to half a metre apart stay joined
constexpr float kAgentSlope = 40;
constexpr float kCellSize = 0.3f;
constexpr int kTileSize = 128;  // 38 m tiles: the 200 m forest is 6 × 6 of them

}  // namespace

void BuildNavigation(ew::World& world) {
    ew::NavMeshBuildSettings& s = world.Service<ew::NavMeshWorld>().settings;
    s.agentRadius = kAgentRadius;
    s.agentHeight = kAgentHeight;
    s.agentMaxClimb = kAgentClimb;
    s.agentMaxSlope = kAgentSlope;
    s.cellSize = kCellSize;
    s.tileSize = kTileSize;
    s.walkableLayers = ew::LayerMask::Bit(PlayerLayers::Ground);
    s.obstacleLayers =
        ew::LayerMask::Bit(ew::Layers::Default) | ew::LayerMask::Bit(PlayerLayers::Interactable);
    s.buildOnSceneLoad = true;
}

}  // namespace content
