#pragma once
// BlockDecorationSpawner: scatters small decorations (grass, stones, mushrooms, branches) over an area
// of the floor.
//
// SpawnDecorations() clears the area and places up to totalCount decorations: each picks a point in the
// areaSize rectangle around the spawner, casts a ray down from raycastHeight above it onto groundLayer
// and, where it hits, puts a decoration there (each entry is tried with its spawnChance, in percent),
// turned about the vertical axis and scaled within its randomScaleRange. The draws come from a generator
// seeded by the spawner's position, so every peer's world gets the same decorations. Decorations are
// local, carry no colliders and take no part in the game.
//
// Both commands belong to building the level: SpawnDecorations runs once when the spawner starts (the
// floor's colliders are in the physics world by then) if `spawnOnStart` is set; later calls do nothing.
// The editor's outline of the area is `AreaBounds()`.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Render.h>

class BlockDecorationSpawner : public ew::Component {
  public:
    struct Decoration {
        std::string template_;
        float spawnChance = 100;  // percent
        ew::Vector2 randomScaleRange{0.9f, 1.1f};
    };

    std::vector<Decoration> decorations;
    int totalCount = 30;
    ew::Color areaColor{0, 1, 0, 1};
    ew::Vector2 areaSize{10, 10};
    float raycastHeight = 10;
    int groundLayer = 0;  // layer mask
    bool spawnOnStart = false;

    void SpawnDecorations();
    void Clear();
    // The wire box the level editor draws around the area: centre and size.
    ew::Vector3 AreaCentre() const;
    ew::Vector3 AreaSize() const { return {areaSize.x, raycastHeight, areaSize.y}; }
    int spawnedCount() const;

    void Start() override;

  private:
    bool started_ = false;
};
