#pragma once
// The forest's layout numbers, shared by the forest builder and the checks of the built world.
#include <engine/Math.h>

namespace content::forest {

inline constexpr int kTreeCount = 150;         // grown trees in the scene
inline constexpr float kInnerRadius = 12;      // the camp clearing around the fire
inline constexpr float kOuterRadius = 95;      // inside the 200 m square, clear of its edge
inline constexpr float kMinSpacing = 8;        // Poisson-disc distance between two trunks
inline constexpr unsigned kSeed = 0x7EE5u;     // the same forest on every peer
inline constexpr int kFirstViewId = 400;       // scene view ids kFirstViewId .. kFirstViewId + kTreeCount - 1
inline constexpr float kTimeToNextStage = 60;  // seconds a planted tree takes per level

// A spot kept free of trees: nothing grows within `clearance` metres of `center` (on the ground plane).
struct Clearing {
    ew::Vector3 center;
    float clearance;
};

}  // namespace content::forest
