#pragma once
// FloorBlockSpawner: lays the ground of a level as a grid of floor blocks.
//
// SpawnBlocks() clears the spawner, moves it so that a gridWidth × gridHeight grid of blockSize cells is
// centred on the world origin and fills every cell with a block whose template ChooseTemplate() picks by
// weight. The blocks are local objects under the spawner, identical on every peer (the draws come from
// the spawner's own generator with a fixed seed). A block whose template carries a terrain (a terrain
// mesh and a terrain collider) takes its heights from `heightField` (0..1 at a world point) scaled by
// `randomYOffset`, so neighbouring blocks meet without a step and the floor is gently uneven; a box
// collider on the block becomes the solid slab under the surface (its top at the block's lowest point).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Random.h>

class FloorBlockSpawner : public ew::Component {
  public:
    struct BlockTemplateData {
        std::string template_;  // template name
        float spawnChance = 100;
    };

    std::vector<BlockTemplateData> blockTemplates;
    int gridWidth = 10;
    int gridHeight = 10;
    float blockSize = 10;
    float randomYOffset = 0.5f;  // the highest the floor rises above 0, in metres
    // The floor's shape at a world point (x, z), 0 (flat, at 0) to 1 (randomYOffset high). None: flat.
    std::function<float(float x, float z)> heightField;
    int heightSamplesPerSide = 6;  // height points along a block's side (cells = samples − 1)
    uint64_t seed = 20;            // seeds the template draws

    // Weighted pick: total = sum of spawnChance; a draw in [0, total]; the first entry whose running
    // sum reaches the draw. Empty: "".
    std::string ChooseTemplate();
    std::string ChooseTemplate(float draw) const;
    // Destroys every block (last first) and moves the spawner to the origin.
    void ClearBlocks();
    void SpawnBlocks();

  private:
    void ShapeTerrain(ew::SceneObject* block) const;
    ew::Random random_{20};
};
