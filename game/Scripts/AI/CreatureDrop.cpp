#include "AI/CreatureDrop.h"

#include <engine/World.h>
#include <engine/physics/Physics.h>

#include "Player/PlayerLayers.h"

namespace {
// The ray looks for the ground from this far above the point, farther than any drop's scatter.
constexpr float kProbeHeight = 8;
// How far above the ground a raised drop starts, so that it does not begin touching the floor.
constexpr float kClearance = 0.2f;
}  // namespace

ew::Vector3 DropPointAboveGround(ew::World& world, ew::Vector3 point) {
    auto& physics = world.Service<ew::PhysicsWorld>();
    ew::RaycastHit hit;
    const ew::Vector3 from = point + ew::Vector3::up() * kProbeHeight;
    if (!physics.Raycast(from, ew::Vector3::down(), hit, kProbeHeight * 2,
                         ew::LayerMask::Bit(PlayerLayers::Ground), ew::QueryTriggerInteraction::Ignore))
        return point;
    if (point.y >= hit.point.y + kClearance) return point;
    return {point.x, hit.point.y + kClearance, point.z};
}
