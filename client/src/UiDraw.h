#pragma once
// Draws the engine's interface model (canvases, images, texts, controls) into a UiBatch.
#include <string>
#include <vector>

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

// A text that was drawn, for the screenshot's record of what the interface showed.
struct DrawnText {
    std::string canvas;  // name of the canvas object
    std::string text;    // as drawn (rich-text tags removed)
    Rect rect;           // the element's rectangle, screen pixels from the bottom-left
};

// Draws one canvas layer. `screenSpace` enables the clipping of masks (scissor in window pixels).
// `realTime` drives the caret blink of focused input fields. Texts drawn are added to `texts` if given.
void DrawCanvas(UiBatch& batch, Canvas& canvas, bool screenSpace, double realTime,
                std::vector<DrawnText>* texts = nullptr);

}  // namespace ew::client
