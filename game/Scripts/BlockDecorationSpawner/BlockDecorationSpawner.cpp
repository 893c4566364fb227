#include "BlockDecorationSpawner/BlockDecorationSpawner.h"

#include <cmath>
#include <cstdint>

#include <engine/Random.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Physics.h>

namespace {
// A seed from the spawner's position (centimetres), the same on every peer.
uint64_t SeedOf(ew::Vector3 p) {
    auto q = [](float v) { return static_cast<uint64_t>(static_cast<int64_t>(std::lround(v * 100.0f))); };
    return (q(p.x) * 73856093ull) ^ (q(p.y) * 19349663ull) ^ (q(p.z) * 83492791ull) ^ 0x5DEECE66Dull;
}
}  // namespace

ew::Vector3 BlockDecorationSpawner::AreaCentre() const {
    return transform().position() + ew::Vector3(0, raycastHeight * 0.5f, 0);
}

int BlockDecorationSpawner::spawnedCount() const {
    return static_cast<int>(transform().children().size());
}

void BlockDecorationSpawner::Start() {
    if (spawnOnStart) SpawnDecorations();
    started_ = true;
}

void BlockDecorationSpawner::Clear() {
    if (started_) return;
    auto children = transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) world().Destroy((*it)->gameObject());
}

void BlockDecorationSpawner::SpawnDecorations() {
    if (started_ || decorations.empty()) return;
    Clear();
    auto& physics = world().Service<ew::PhysicsWorld>();
    physics.SyncTransforms();
    ew::Random random(SeedOf(transform().position()));
    const ew::Vector3 centre = transform().position();
    for (int i = 0; i < totalCount; ++i) {
        const Decoration& d =
            decorations[static_cast<size_t>(random.Range(0, static_cast<int>(decorations.size())))];
        const float x = random.Range(-areaSize.x * 0.5f, areaSize.x * 0.5f);
        const float z = random.Range(-areaSize.y * 0.5f, areaSize.y * 0.5f);
        const float chance = random.Range(0.0f, 100.0f);
        const float yaw = random.Range(0.0f, 360.0f);
        const float scale = random.Range(d.randomScaleRange.x, d.randomScaleRange.y);
        if (chance > d.spawnChance) continue;
        ew::RaycastHit hit;
        const ew::Vector3 from = centre + ew::Vector3(x, raycastHeight, z);
        if (!physics.Raycast(from, ew::Vector3::down(), hit, raycastHeight * 2, groundLayer,
                             ew::QueryTriggerInteraction::Ignore))
            continue;
        ew::SceneObject* o =
            world().Instantiate(d.template_, hit.point, ew::Quaternion::Euler(0, yaw, 0), &transform());
        if (o) o->transform().localScale = o->transform().localScale * scale;
    }
}
