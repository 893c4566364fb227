#include "FloorBlockSpawner/FloorBlockSpawner.h"

#include <algorithm>

#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>

std::string FloorBlockSpawner::ChooseTemplate(float draw) const {
    float running = 0;
    for (const auto& entry : blockTemplates) {
        running += entry.spawnChance;
        if (draw <= running) return entry.template_;
    }
    return {};
}

std::string FloorBlockSpawner::ChooseTemplate() {
    float total = 0;
    for (const auto& entry : blockTemplates) total += entry.spawnChance;
    return ChooseTemplate(random_.Range(0.0f, total));
}

void FloorBlockSpawner::ClearBlocks() {
    auto children = transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) world().Destroy((*it)->gameObject());
    transform().SetPosition(ew::Vector3::zero());
}

void FloorBlockSpawner::SpawnBlocks() {
    ClearBlocks();
    random_.InitState(seed);
    const float w = static_cast<float>(gridWidth), h = static_cast<float>(gridHeight);
    transform().SetPosition(
        {-(blockSize * w * 0.5f - blockSize * 0.5f), 0, blockSize * 0.5f - blockSize * h * 0.5f});
    for (int z = 0; z < gridHeight; ++z) {
        for (int x = 0; x < gridWidth; ++x) {
            const std::string name = ChooseTemplate();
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
    if (!collider && !(filter && filter->mesh && filter->mesh->kind == ew::Mesh::Kind::Terrain)) return;
    const int n = std::max(heightSamplesPerSide, 2);
    const float cell = blockSize / static_cast<float>(n - 1);
    const ew::Vector3 corner = block->transform().position();
    std::vector<float> heights(static_cast<size_t>(n * n), 0.0f);
    if (heightField) {
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                const float shape = std::clamp(heightField(corner.x + cell * static_cast<float>(x),
                                                           corner.z + cell * static_cast<float>(z)),
                                               0.0f, 1.0f);
                heights[static_cast<size_t>(z * n + x)] = shape * randomYOffset;
            }
    }
    if (collider) collider->SetHeights(n, n, cell, heights);
    if (filter && filter->mesh && filter->mesh->kind == ew::Mesh::Kind::Terrain) {
        auto mesh = std::make_shared<ew::Mesh>(*filter->mesh);  // the template's mesh may be shared
        mesh->columns = n;
        mesh->rows = n;
        mesh->size = {blockSize, mesh->size.y, blockSize};
        mesh->heights = heights;
        filter->mesh = mesh;
    }
}
