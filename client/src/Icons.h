#pragma once
// The interface's pictures, drawn from shapes: the game names its sprites ("icon_attack", "flag_de",
// "fire_icon", …) and the client paints each from rectangles, rings, pies and triangles, so the game
// ships no image files. Monochrome icons take the image's colour; flags and flames have their own.
#include <string>

#include "UiBatch.h"

namespace ew::client {

// Draws the picture of a sprite name into `r` (a square is used, centred); false when the name is not
// one of the known pictures (the caller then draws its plain shape).
bool DrawIcon(UiBatch& b, const std::string& sprite, const Rect& r, Color tint);
// Whether a sprite name has a picture.
bool HasIcon(const std::string& sprite);

}  // namespace ew::client
