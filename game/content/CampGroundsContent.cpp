// Steps, rocks and the watchtower near the camp: places to try the step-up assist and the ladder.
//
// Everything here is on the "Ground" layer, so players stand on it and the step-up assist sees it.
// Heights are the tops above the floor (y = 0); the assist climbs rises of 0.25–1 m.
#include <engine/Render.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>

#include "Player/PlayerLayers.h"
#include "content/Pieces.h"

namespace content {

namespace {

// ---- layout ----------------------------------------------------------------------------------------
struct Block {
    const char* name;
    ew::Vector3 position;  // centre of the footprint on the floor
    ew::Vector3 size;      // width, height (the top), depth
    float yaw;
};
// Rocks of 0.3–0.9 m around the clearing, clear of the spawn ring (4 m) and the workbench (5, 0, 3).
const Block kRocks[] = {
    {"Rock_Low", {7.5f, 0, 6.5f}, {1.6f, 0.3f, 1.4f}, 20},
    {"Rock_Knee", {-8.5f, 0, 5.5f}, {1.8f, 0.5f, 1.5f}, -35},
    {"Rock_Hip", {2.5f, 0, -9}, {2.0f, 0.7f, 1.7f}, 10},
    {"Rock_High", {-3.5f, 0, 9.5f}, {2.2f, 0.9f, 1.8f}, 55},
};
// A stair of three 0.3 m rises, climbed towards +x.
constexpr ew::Vector3 kStairStart{-9, 0, -6};
constexpr float kStairRise = 0.3f, kStairTread = 1.0f, kStairWidth = 2.0f;
constexpr int kStairSteps = 3;

// The watchtower: a 3 m square platform 4 m up on four posts, railings on three sides, the ladder on
// the side facing the camp (-x).
constexpr ew::Vector3 kTower{12, 0, -12};
constexpr float kTowerHalf = 1.5f;
constexpr float kPlatformTop = 4.0f, kPlatformThickness = 0.2f;
// Railings stand higher than the step-up assist reaches (1 m), so walking into one does not jump it.
constexpr float kPostSize = 0.25f, kRailHeight = 1.2f;
// The climbing volume stands 0.75 m out from the platform's edge, more than a player's width (0.7 m),
// so that a player standing at the very edge never touches it and one stepping off the edge is caught
// by it; it reaches 0.9 m above the platform so that a climber leaving at the top clears the edge while
// walking on.
constexpr float kLadderGap = 0.75f, kLadderDepth = 0.5f, kLadderWidth = 0.8f, kLadderTop = 4.9f;

const ew::Color kRockColor = ew::Color::FromBytes(120, 118, 112);
const ew::Color kWoodColor = ew::Color::FromBytes(120, 85, 55);
const ew::Color kDarkWood = ew::Color::FromBytes(90, 62, 40);

ew::SceneObject* Solid(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 centre,
                       ew::Vector3 size, float yaw, ew::Color color, bool collider = true) {
    auto* o = w.CreateObject(name, parent);
    o->layer = PlayerLayers::Ground;
    o->transform().SetPosition(centre);
    o->transform().SetRotation(ew::Quaternion::Euler(0, yaw, 0));
    o->AddComponent<ew::MeshFilter>()->mesh = ew::Mesh::Box(size);
    o->AddComponent<ew::MeshRenderer>()->materials = {ew::Material::Create(name, color)};
    if (collider) o->AddComponent<ew::BoxCollider>()->size = size;
    return o;
}

void BuildRocksAndSteps(ew::World& w) {
    auto* group = w.CreateObject("CampRocks");
    for (const Block& r : kRocks)
        Solid(w, r.name, group, r.position + ew::Vector3(0, r.size.y / 2, 0), r.size, r.yaw, kRockColor);
    for (int i = 0; i < kStairSteps; ++i) {
        float top = kStairRise * static_cast<float>(i + 1);
        ew::Vector3 centre =
            kStairStart + ew::Vector3(kStairTread * (static_cast<float>(i) + 0.5f), top / 2, 0);
        Solid(w, "Step", group, centre, {kStairTread, top, kStairWidth}, 0, kRockColor);
    }
}

void BuildWatchtower(ew::World& w) {
    auto* tower = w.CreateObject("Watchtower");
    tower->transform().SetPosition(kTower);
    const float postX[] = {-1, 1, 1, -1}, postZ[] = {-1, -1, 1, 1};
    float postHeight = kPlatformTop + kRailHeight;
    for (int i = 0; i < 4; ++i) {
        ew::Vector3 at = kTower + ew::Vector3(postX[i] * (kTowerHalf - kPostSize / 2), postHeight / 2,
                                              postZ[i] * (kTowerHalf - kPostSize / 2));
        Solid(w, "Post", tower, at, {kPostSize, postHeight, kPostSize}, 0, kDarkWood);
    }
    Solid(w, "Platform", tower, kTower + ew::Vector3(0, kPlatformTop - kPlatformThickness / 2, 0),
          {kTowerHalf * 2, kPlatformThickness, kTowerHalf * 2}, 0, kWoodColor);
    // Railings on the +x, -z and +z sides.
    float railY = kPlatformTop + kRailHeight - 0.05f;
    Solid(w, "Railing", tower, kTower + ew::Vector3(kTowerHalf - 0.05f, railY - kRailHeight / 2, 0),
          {0.1f, kRailHeight, kTowerHalf * 2}, 0, kWoodColor);
    Solid(w, "Railing", tower, kTower + ew::Vector3(0, railY - kRailHeight / 2, -kTowerHalf + 0.05f),
          {kTowerHalf * 2, kRailHeight, 0.1f}, 0, kWoodColor);
    Solid(w, "Railing", tower, kTower + ew::Vector3(0, railY - kRailHeight / 2, kTowerHalf - 0.05f),
          {kTowerHalf * 2, kRailHeight, 0.1f}, 0, kWoodColor);

    // The ladder: rails and rungs to look at, and the trigger that makes it climbable. The ladder's
    // right axis points away from the tower (yaw 180), so a climber inside the volume faces the tower.
    auto* ladder = w.CreateObject("Ladder", tower);
    ladder->tag = "Ladder";
    ladder->layer = ew::Layers::IgnoreRaycast;
    float x = kTower.x - kTowerHalf - kLadderGap - kLadderDepth / 2;
    ladder->transform().SetPosition({x, kLadderTop / 2, kTower.z});
    ladder->transform().SetRotation(ew::Quaternion::Euler(0, 180, 0));
    auto* volume = ladder->AddComponent<ew::BoxCollider>();
    volume->isTrigger = true;
    volume->size = {kLadderDepth, kLadderTop, kLadderWidth};
    for (float side : {-1.0f, 1.0f})
        Solid(w, "LadderRail", ladder,
              {x + kLadderDepth / 2, kLadderTop / 2, kTower.z + side * kLadderWidth / 2},
              {0.06f, kLadderTop, 0.06f}, 0, kDarkWood, false);
    for (float y = 0.3f; y < kLadderTop; y += 0.35f)
        Solid(w, "LadderRung", ladder, {x + kLadderDepth / 2, y, kTower.z}, {0.04f, 0.04f, kLadderWidth}, 0,
              kWoodColor, false);
}

}  // namespace

void BuildCampGrounds(ew::World& world) {
    BuildRocksAndSteps(world);
    BuildWatchtower(world);
}

}  // namespace content
