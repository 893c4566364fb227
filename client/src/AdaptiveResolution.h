#pragma once
// The capped game loop's choice of the world's resolution: once a second, from the busy time of each
// frame of that second (its work without the wait for the next frame's turn).
#include <vector>

namespace ew::client {

constexpr float kLowestResolutionScale = 0.5f;

// The scale for the next second. It goes down a tenth when the typical (median) frame missed the
// budget, and up a tenth when the typical frame would still fit at the higher scale even if all its
// work grew with the pixels drawn. Single slow frames (a world loading, a save) move it neither way.
// `busy` is reordered.
float NextResolutionScale(float scale, std::vector<double>& busy, double budget);

}  // namespace ew::client
