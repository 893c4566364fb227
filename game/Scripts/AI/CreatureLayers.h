#pragma once
// The physics layer the creatures add: "LightZone", the colliders of light that frighten the night moose
// (a lit flashlight's glow). Its colliders are triggers that meet nothing (no contacts, no trigger
// events: a flashlight's glow must not count as its carrier entering a pond's or a child's trigger); the
// moose finds them with an overlap test.
#include <engine/physics/LayerMask.h>

namespace CreatureLayers {
inline constexpr int LightZone = 13;
inline constexpr const char* LightZoneName = "LightZone";
inline constexpr int LightZoneMask = ew::LayerMask::Bit(LightZone);
}  // namespace CreatureLayers
