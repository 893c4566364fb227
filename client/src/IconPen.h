#pragma once
// Drawing of the interface's pictures in a unit square (used by Icons.cpp and ItemIcons.cpp).
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "UiBatch.h"

namespace ew::client {

inline Color Mul(Color a, Color b) {
    return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Drawing in a unit square: (0, 0) bottom-left to (1, 1) top-right of the icon's box.
struct Pen {
    UiBatch& b;
    Rect box;
    Color tint;
    Vector2 P(float x, float y) const { return Vector2(box.x + x * box.width, box.y + y * box.height); }
    Rect R(float x, float y, float w, float h) const {
        return Rect(box.x + x * box.width, box.y + y * box.height, w * box.width, h * box.height);
    }
    float S(float v) const { return v * box.width; }
    void Rect_(float x, float y, float w, float h, Color c, Shape s = Shape::Solid, float radius = 0) {
        b.AddRect(R(x, y, w, h), Mul(c, tint), s, S(radius));
    }
    void Tri(Vector2 p, Vector2 q, Vector2 r, Color c) {
        b.AddTriangle(P(p.x, p.y), P(q.x, q.y), P(r.x, r.y), Mul(c, tint));
    }
    void Line(Vector2 p, Vector2 q, float width, Color c) {
        Vector2 a = P(p.x, p.y), e = P(q.x, q.y);
        Vector2 d = e - a;
        float len = d.magnitude();
        if (len <= 0) return;
        Vector2 n(-d.y / len * S(width) * 0.5f, d.x / len * S(width) * 0.5f);
        Color k = Mul(c, tint);
        b.AddTriangle(a + n, e + n, e - n, k);
        b.AddTriangle(a + n, e - n, a - n, k);
    }
    void Circle(float cx, float cy, float rad, Color c) {
        Rect_(cx - rad, cy - rad, 2 * rad, 2 * rad, c, Shape::Ellipse);
    }
    void Ring(float cx, float cy, float rad, float width, Color c) {
        Rect_(cx - rad, cy - rad, 2 * rad, 2 * rad, c, Shape::Ring, width);
    }
    // An arc from `fromDeg` sweeping `sweepDeg` (0 = right, counter-clockwise positive).
    void Arc(float cx, float cy, float rad, float fromDeg, float sweepDeg, float width, Color c) {
        int n = std::max(4, static_cast<int>(std::abs(sweepDeg) / 12));
        for (int i = 0; i < n; ++i) {
            float a0 = (fromDeg + sweepDeg * i / n) * Mathf::Deg2Rad,
                  a1 = (fromDeg + sweepDeg * (i + 1) / n) * Mathf::Deg2Rad;
            Line({cx + std::cos(a0) * rad, cy + std::sin(a0) * rad},
                 {cx + std::cos(a1) * rad, cy + std::sin(a1) * rad}, width, c);
        }
    }
    void Pie(float cx, float cy, float rad, float amount, float startDeg, Color c) {
        b.AddPie(R(cx - rad, cy - rad, 2 * rad, 2 * rad), Mul(c, tint), amount, startDeg, true);
    }
};

using Painter = std::function<void(Pen&)>;
// Pictures that fill their whole rectangle (frames, panels), painted in the rectangle's own proportions.
using WidePainter = std::function<void(UiBatch&, const Rect&, Color)>;

// The pictures of the items (one per item id of the game's table, "icon_" + lower-case id with spaces as
// underscores), the axe's variants, the backpack and the seed packs.
const std::map<std::string, Painter>& ItemPainters();
// The slot widget's and the HUD panels' pictures: highlight frame, slot tile, hint panel.
const std::map<std::string, WidePainter>& HudPainters();
// Another name for a known picture, by the words in a sprite name (e.g. "slot_highlight_frame" → the
// frame, "wet_drop" → the water drop); empty when none fits.
std::string IconAlias(const std::string& sprite);

}  // namespace ew::client
