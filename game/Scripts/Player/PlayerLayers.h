#pragma once
// Physics layers the player relies on. The engine names layers 0-5; the game names the ones below when
// the player template is registered (content/PlayerContent.cpp), so masks can also be built by name.
//   "Player"  the players' own capsules: never ground for anyone's grounded check, so a player standing
//             in its own sphere test does not count as standing on something.
//   "Ground"  walkable scenery besides the default layer: camp steps, rocks, the watchtower.
//   "Interactable"  what the player's aim can hit or loot: loot objects, trees' chopping colliders,
//             creatures. The interactor sweeps this layer only.
#include <engine/physics/LayerMask.h>

namespace PlayerLayers {
inline constexpr int Player = 8;
inline constexpr int Ground = 9;
inline constexpr const char* PlayerName = "Player";
inline constexpr int Interactable = 10;
inline constexpr const char* GroundName = "Ground";
inline constexpr const char* InteractableName = "Interactable";
inline constexpr int InteractMask = ew::LayerMask::Bit(Interactable);
// What a player stands on and what the step-up assist looks for: default scenery and the ground layer.
inline constexpr int GroundMask = ew::LayerMask::Bit(ew::Layers::Default) | ew::LayerMask::Bit(Ground);
}  // namespace PlayerLayers
