/*
 * Fills a grid with blocks drawn by weight from a seeded generator and gives terrain blocks their
 * heights. SpawnBlocks() clears the old blocks, seeds the generator, centres the grid on the world
 * origin, then places and shapes one cell at a time. Every cell takes exactly one draw, so the
 * same seed, grid size and template list choose the same templates again. Heights come from
 * heightField at world positions and are independent of those draws.
 */
#include "FloorBlockSpawner/FloorBlockSpawner.h"

#include <algorithm>

#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>

// Adds up the chances until they reach the draw. With chances 5, 3 and 2, a draw of 6 passes 5 and
// stops at 8, the second entry; a draw of exactly 5 takes the first. An empty list gives an empty
// name.
std::string FloorBlockSpawner::ChooseTemplate(float draw) const {
    float running = 0;
    for (const auto& entry : blockTemplates) {
        running += entry.spawnChance;
        if (draw <= running) return entry.template_;
    }
    return {};
}

// Drawing up to the sum makes the chances relative weights, so they need not add up to 1 or 100.
std::string FloorBlockSpawner::ChooseTemplate() {
    float total = 0;
    for (const auto& entry : blockTemplates) total += entry.spawnChance;
    return ChooseTemplate(random_.Range(0.0f, total));
}

// Destroys every child of the spawner, whatever it is, so keep nothing else under it.
void FloorBlockSpawner::ClearBlocks() {
    auto children = transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) world().Destroy((*it)->gameObject());
    transform().SetPosition(ew::Vector3::zero());
}

void FloorBlockSpawner::SpawnBlocks() {
    ClearBlocks();
    random_.InitState(seed);
    const float w = static_cast<float>(gridWidth), h = static_cast<float>(gridHeight);
    // Places the spawner at the centre of cell (0, 0). With blockSize 10 and a 4 × 3 grid that is
    // (-15, 0, -10), so the centres run from -15 to 15 and from -10 to 10.
    transform().SetPosition(
        {-(blockSize * w * 0.5f - blockSize * 0.5f), 0, blockSize * 0.5f - blockSize * h * 0.5f});
    for (int z = 0; z < gridHeight; ++z) {
        for (int x = 0; x < gridWidth; ++x) {
            const std::string name = ChooseTemplate();
            // An empty name leaves a hole in the grid; its draw has been used, so later cells are
            // unaffected.
            if (name.empty()) continue;
            // Cell (x, z) is centred blockSize × (x, z) from the spawner; a block's origin is its corner.
            const ew::Vector3 corner =
                transform().position() + ew::Vector3(blockSize * static_cast<float>(x) - blockSize * 0.5f, 0,
                                                     blockSize * static_cast<float>(z) - blockSize * 0.5f);
            ew::SceneObject* block =
                world().Instantiate(name, corner, ew::Quaternion::identity(), &transform());
            if (!block) continue;
            ShapeTerrain(block);
        }
    }
}

void FloorBlockSpawner::ShapeTerrain(ew::SceneObject* block) const {
    auto* collider = block->GetComponent<ew::TerrainCollider>();
    auto* filter = block->GetComponent<ew::MeshFilter>();
    const bool terrainMesh = filter && filter->mesh && filter->mesh->kind == ew::Mesh::Kind::Terrain;
    if (!collider && !terrainMesh) return;
    // At least two samples are needed, or the division below would be by zero. With 11 samples on
    // a block of 10, the 10 gaps are 1 apart.
    const int n = std::max(heightSamplesPerSide, 2);
    const float cell = blockSize / static_cast<float>(n - 1);
    const ew::Vector3 corner = block->transform().position();
    // Heights of an (m × m) grid from the block's corner, `cell` apart.
    auto grid = [&](int m) {
        std::vector<float> heights(static_cast<size_t>(m * m), 0.0f);
        if (!heightField) return heights;
        for (int z = 0; z < m; ++z)
            for (int x = 0; x < m; ++x) {
                // Sampling at world positions makes neighbouring blocks read the same points along
                // their shared edge, so their heights meet there.
                const float shape = heightField(corner.x + cell * static_cast<float>(x),
                                                corner.z + cell * static_cast<float>(z));
                // Rows follow z: with 11 samples per side, x = 3, z = 2 is index 25. Clamping
                // keeps each height between 0 and randomYOffset.
                heights[static_cast<size_t>(z * m + x)] = std::clamp(shape, 0.0f, 1.0f) * randomYOffset;
            }
        return heights;
    };
    const std::vector<float> heights = grid(n);
    if (collider) collider->SetHeights(n, n, cell, heights);
    // A height field is only a surface: a small thing falling fast can pass through it within one
    // physics step. A solid slab under it, its top at the block's lowest point, catches it.
    if (auto* slab = block->GetComponent<ew::BoxCollider>()) {
        const float low = *std::min_element(heights.begin(), heights.end());
        slab->size = {blockSize, 1, blockSize};
        // The slab is 1 thick, so its centre lies 0.5 below the lowest height: for a low of 0.4 it
        // spans -0.6 to 0.4. X and Z are offset by half a block because the origin is a corner.
        slab->center = {blockSize * 0.5f, low - 0.5f, blockSize * 0.5f};
    }
    if (terrainMesh) {
        auto mesh = std::make_shared<ew::Mesh>(*filter->mesh);  // the template's mesh may be shared
        mesh->columns = n;
        mesh->rows = n;
        mesh->size = {blockSize, mesh->size.y, blockSize};
        // The mesh gets the same heights and spacing as the collider, so what is seen matches what
        // is stood on.
        mesh->heights = heights;
        filter->mesh = mesh;
    }
}
