/*
 * Draws the joystick and the buttons that the interface does not draw itself into the caller's
 * batch, reading layout, knob offset and pressed state from TouchControls without changing them.
 * Later shapes cover earlier ones, so the order is base, rim, knob, then each button's fill, rim
 * and label.
 */
#include "TouchDraw.h"

#include <algorithm>

namespace ew::client {

void DrawTouchControls(UiBatch& b, const TouchControls& tc) {
    const TouchLayout& l = tc.layout();
    float r = l.joystickRadius;
    Vector2 c = l.joystickCentre;
    b.AddRect(Rect(c.x - r, c.y - r, 2 * r, 2 * r), Color(0.08f, 0.06f, 0.05f, 0.35f), Shape::Ellipse);
    b.AddRect(Rect(c.x - r, c.y - r, 2 * r, 2 * r), Color(1, 0.95f, 0.85f, 0.55f), Shape::Ring,
              std::max(2.0f, r * 0.05f));
    // The offset is at most r long, so the knob's centre stays within the rim while its edge may
    // reach 0.45 r beyond it.
    Vector2 k = c + tc.knobOffset();
    float kr = r * 0.45f;
    b.AddRect(Rect(k.x - kr, k.y - kr, 2 * kr, 2 * kr), Color(1, 0.95f, 0.88f, 0.75f), Shape::Ellipse);

    const FontAtlas* font = b.font();
    for (const auto& btn : l.buttons) {
        if (btn.adopted) continue;  // the interface draws it
        bool down = tc.ButtonDown(btn.name);
        float br = btn.radius;
        Rect rr(btn.centre.x - br, btn.centre.y - br, 2 * br, 2 * br);
        Color fill = btn.name == "Attack" ? Color(0.85f, 0.38f, 0.16f, down ? 0.85f : 0.6f)
                                          : Color(0.12f, 0.1f, 0.08f, down ? 0.7f : 0.45f);
        b.AddRect(rr, fill, Shape::Ellipse);
        b.AddRect(rr, Color(1, 0.95f, 0.85f, down ? 0.9f : 0.6f), Shape::Ring, std::max(2.0f, br * 0.06f));
        if (font) {
            TextStyle st;
            // Radius 70 gives size 26.6; small buttons stop at 10.
            st.size = std::max(10.0f, br * 0.38f);
            st.hAlign = HAlign::Center;
            st.vAlign = VAlign::Middle;
            st.bold = true;
            st.wrap = false;
            st.color = Color(1, 0.97f, 0.92f, 0.95f);
            // The text is laid out in a box of the button's size and placed at its lower-left
            // corner, which centres it on the button.
            b.AddText(LayoutText(*font, btn.label, st, rr.width, rr.height), rr.min());
        }
    }
}

}  // namespace ew::client
