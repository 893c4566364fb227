#pragma once
// Draws the engine's interface model (canvases, images, texts, controls) into a UiBatch.
#include "UiBatch.h"

namespace ew {
class Canvas;
}

namespace ew::client {

// Sprite names the client knows: their shape (the rest draw as softly rounded rectangles; "" is a plain
// rectangle).
struct SpriteLook {
    Shape shape = Shape::Rounded;
    float radius = 0.18f;  // fraction of the smaller side
    bool lock = false;     // the padlock of the room list
};
SpriteLook LookOfSprite(const std::string& name);

// Draws one canvas layer. `screenSpace` enables the clipping of masks (scissor in window pixels).
// `realTime` drives the caret blink of focused input fields.
void DrawCanvas(UiBatch& batch, Canvas& canvas, bool screenSpace, double realTime);

}  // namespace ew::client
