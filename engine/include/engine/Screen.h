#pragma once
// Screen: the size of the window the world is drawn into, as a world service.
//
//   ew::Screen& s = world.Service<ew::Screen>();   // or ew::Screen::Current()
//
// Screen space is in pixels with the origin at the BOTTOM-LEFT corner, x to the right and y up (the
// mouse position, touches, Camera::WorldToScreenPoint and ScreenPointToRay all use it). The client, whose
// window system counts y down from the top, converts: y = height − 1 − windowY (or height − windowY for
// sub-pixel positions).
//
// Headless (tests, the simulator, the server) the screen is a fixed 1280 × 720; the client calls SetSize
// when its window is created or resized.
#include <algorithm>

#include "engine/World.h"

namespace ew {

struct Screen {
    static constexpr int kHeadlessWidth = 1280;
    static constexpr int kHeadlessHeight = 720;

    int width = kHeadlessWidth;
    int height = kHeadlessHeight;
    // Dots per inch of the display; 0 when unknown (headless).
    float dpi = 0;

    // Sizes below 1 pixel are raised to 1, so aspect ratios stay finite.
    void SetSize(int w, int h) {
        width = std::max(1, w);
        height = std::max(1, h);
    }
    float aspect() const { return static_cast<float>(width) / static_cast<float>(height); }

    // The screen of a world / of the current world.
    static Screen& Of(World& world) { return world.Service<Screen>(); }
    static Screen& Current() { return World::Current().Service<Screen>(); }
};

}  // namespace ew
