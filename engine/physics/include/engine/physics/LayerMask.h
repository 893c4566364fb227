#pragma once
// Layers and layer masks.
//
// Every scene object has a layer 0..31 (SceneObject::layer); a mask is a 32-bit set of layers, bit i for
// layer i. Layer names live in a per-world table (PhysicsWorld::SetLayerName); the engine names
// 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water" and 5 "UI", the game names the rest.
// The static helpers below read the table of the current world (World::Current()), or the engine's
// default names when no world is current.
#include <initializer_list>
#include <string>
#include <string_view>

namespace ew {

struct LayerMask {
    int value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int v) : value(v) {}
    constexpr operator int() const { return value; }

    static constexpr int Bit(int layer) { return (layer >= 0 && layer < 32) ? int(1u << layer) : 0; }
    static constexpr bool Contains(int mask, int layer) { return (mask & Bit(layer)) != 0; }

    // Layer index of a name, or -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    // Name of a layer ("" for unnamed or out-of-range layers).
    static std::string LayerToName(int layer);
    // Mask of the named layers; unknown names are skipped.
    static int GetMask(std::initializer_list<std::string_view> names);
};

namespace Layers {
inline constexpr int Default = 0;
inline constexpr int TransparentFX = 1;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Water = 4;
inline constexpr int UI = 5;
}  // namespace Layers

}  // namespace ew
