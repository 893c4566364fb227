/*
 * Paints the interface's icons from simple shapes, found by sprite name, into a UiBatch. A name is
 * looked up first among the wide pictures, which fill the given rectangle, then among the square
 * ones, and if neither has it the same search runs once more with its alias. Square painters draw
 * through a Pen in unit coordinates with y upwards, and the Pen scales them to the box and
 * multiplies in the tint. HasIcon and DrawIcon follow the same search, so they agree on which
 * names are known.
 */
#include "Icons.h"

#include "IconPen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>

namespace ew::client {

namespace {

// White times the tint is the tint itself, so shapes in this colour take exactly the colour the
// caller asks for. Other colours are only shaded by it and show unchanged under a white tint.
const Color kInk(1, 1, 1, 1);
const Color kFlameOuter = Color::FromBytes(240, 120, 40);
const Color kFlameInner = Color::FromBytes(255, 210, 90);

// Each layer is a disc with a triangle on it whose base is as wide as the disc: centre 0.5 and
// radius 0.26 match the corners at 0.24 and 0.76. The inner layer is added second, so it lies over
// the outer one.
void Flame(Pen& p, Color outer, Color inner) {
    p.Circle(0.5f, 0.36f, 0.26f, outer);
    p.Tri({0.24f, 0.38f}, {0.76f, 0.38f}, {0.5f, 0.95f}, outer);
    p.Circle(0.5f, 0.3f, 0.14f, inner);
    p.Tri({0.36f, 0.32f}, {0.64f, 0.32f}, {0.5f, 0.68f}, inner);
}

// Bands run left to right when vertical and top to bottom otherwise. Their fractions should add up
// to 1, or part of the flag stays empty or is overrun.
void Stripes(Pen& p, bool vertical, std::initializer_list<std::pair<float, Color>> bands) {
    // A 3:2 flag centred in the square.
    float y0 = 1.0f / 6, h = 2.0f / 3, pos = 0;
    // Since y grows upwards, horizontal bands are measured down from the top edge at 5/6. A first
    // band of 1/3 is 2/9 high and starts at about 0.61.
    for (auto& [frac, c] : bands) {
        if (vertical)
            p.Rect_(pos, y0, frac, h, c);
        else
            p.Rect_(0, y0 + h - (pos + frac) * h, 1, frac * h, c);
        pos += frac;
    }
}

// The table is built on the first call and never changes afterwards, so the pointers that
// FindSquare takes into it stay valid.
const std::map<std::string, Painter>& Painters() {
    static const std::map<std::string, Painter> m = {
        {"icon_attack",
         [](Pen& p) {  // an axe: handle and blade
             p.Line({0.22f, 0.12f}, {0.7f, 0.86f}, 0.1f, kInk);
             p.Pie(0.66f, 0.72f, 0.26f, 0.5f, 20, kInk);
         }},
        {"icon_hand",
         [](Pen& p) {
             p.Rect_(0.28f, 0.12f, 0.46f, 0.46f, kInk, Shape::Rounded, 0.12f);
             // Fingers are 0.09 wide and 0.115 apart, which leaves narrow gaps. They start at
             // 0.45, below the palm's top at 0.58, so they join it, and the middle two are longer.
             for (int i = 0; i < 4; ++i)
                 p.Rect_(0.29f + i * 0.115f, 0.45f, 0.09f, 0.36f + (i == 1 || i == 2 ? 0.06f : 0), kInk,
                         Shape::Rounded, 0.045f);
             p.Line({0.3f, 0.35f}, {0.14f, 0.55f}, 0.1f, kInk);
         }},
        {"icon_camera",
         [](Pen& p) {
             p.Rect_(0.12f, 0.25f, 0.76f, 0.5f, kInk, Shape::Rounded, 0.08f);
             p.Rect_(0.34f, 0.7f, 0.3f, 0.12f, kInk, Shape::Rounded, 0.04f);
             p.Circle(0.5f, 0.5f, 0.17f, Color(0.15f, 0.12f, 0.1f, 0.8f));
             p.Ring(0.5f, 0.5f, 0.12f, 0.05f, kInk);
         }},
        {"icon_settings",
         [](Pen& p) {
             for (int i = 0; i < 8; ++i) {
                 // Eight teeth stand 45 degrees apart. They reach out to 0.4, past the ring's
                 // radius of 0.3, and so show as bumps around it.
                 float a = i * Mathf::PI / 4;
                 p.Line({0.5f + std::cos(a) * 0.2f, 0.5f + std::sin(a) * 0.2f},
                        {0.5f + std::cos(a) * 0.4f, 0.5f + std::sin(a) * 0.4f}, 0.13f, kInk);
             }
             p.Ring(0.5f, 0.5f, 0.3f, 0.12f, kInk);
         }},
        {"icon_rotate_left",
         [](Pen& p) {
             // A negative sweep runs clockwise: from the left, over the top and the right, to the
             // bottom. The arrowhead sits at the start, x = 0.5 - 0.32 = 0.18, and points down, so
             // the whole reads as a turn to the left.
             p.Arc(0.5f, 0.5f, 0.32f, 180, -270, 0.09f, kInk);
             p.Tri({0.05f, 0.56f}, {0.31f, 0.56f}, {0.18f, 0.34f}, kInk);
         }},
        {"icon_rotate_right",
         [](Pen& p) {
             // The mirror image: the arc starts at the right and sweeps counter-clockwise, with
             // the arrowhead at its start, x = 0.82.
             p.Arc(0.5f, 0.5f, 0.32f, 0, 270, 0.09f, kInk);
             p.Tri({0.69f, 0.56f}, {0.95f, 0.56f}, {0.82f, 0.34f}, kInk);
         }},
        {"icon_sound_on",
         [](Pen& p) {
             p.Rect_(0.12f, 0.38f, 0.16f, 0.24f, kInk);
             p.Tri({0.2f, 0.5f}, {0.5f, 0.82f}, {0.5f, 0.18f}, kInk);
             // Both waves span -45 to 45 degrees around the same centre, so they open to the
             // right, away from the cone.
             p.Arc(0.5f, 0.5f, 0.18f, -45, 90, 0.07f, kInk);
             p.Arc(0.5f, 0.5f, 0.33f, -45, 90, 0.07f, kInk);
         }},
        {"icon_sound_off",
         [](Pen& p) {
             p.Rect_(0.12f, 0.38f, 0.16f, 0.24f, kInk);
             p.Tri({0.2f, 0.5f}, {0.5f, 0.82f}, {0.5f, 0.18f}, kInk);
             p.Line({0.6f, 0.36f}, {0.88f, 0.64f}, 0.08f, kInk);
             p.Line({0.6f, 0.64f}, {0.88f, 0.36f}, 0.08f, kInk);
         }},
        {"icon_vibro",
         [](Pen& p) {
             p.Rect_(0.34f, 0.15f, 0.32f, 0.7f, kInk, Shape::Rounded, 0.06f);
             p.Rect_(0.39f, 0.24f, 0.22f, 0.52f, Color(0.15f, 0.12f, 0.1f, 0.7f), Shape::Rounded, 0.03f);
             // One loop draws both sides: the middle of each bent line moves outwards, from 0.2 to
             // 0.14 on the left and from 0.8 to 0.86 on the right.
             for (float x : {0.2f, 0.8f}) {
                 p.Line({x, 0.3f}, {x + (x < 0.5f ? -0.06f : 0.06f), 0.5f}, 0.05f, kInk);
                 p.Line({x + (x < 0.5f ? -0.06f : 0.06f), 0.5f}, {x, 0.7f}, 0.05f, kInk);
             }
         }},
        {"icon_figure",
         [](Pen& p) {  // a character seen from the front, in the tint: the skin slots' picture
             Color skin = Color(1, 0.86f, 0.72f, 1), dark = Color(0.25f, 0.22f, 0.2f, 1);
             p.Rect_(0.36f, 0.06f, 0.12f, 0.36f, dark);  // legs
             p.Rect_(0.52f, 0.06f, 0.12f, 0.36f, dark);
             p.Rect_(0.31f, 0.4f, 0.38f, 0.34f, kInk, Shape::Rounded, 0.04f);  // body
             p.Rect_(0.2f, 0.42f, 0.1f, 0.3f, kInk, Shape::Rounded, 0.04f);    // arms
             p.Rect_(0.7f, 0.42f, 0.1f, 0.3f, kInk, Shape::Rounded, 0.04f);
             // Head and eyes go straight to the batch instead of through Rect_, which would
             // multiply in the tint. The skin keeps its colour whatever colour the clothes take;
             // p.R and p.S still do the scaling.
             p.b.AddRect(p.R(0.39f, 0.75f, 0.22f, 0.2f), skin, Shape::Rounded, p.S(0.04f));  // head
             p.b.AddRect(p.R(0.43f, 0.84f, 0.04f, 0.035f), dark, Shape::Solid, 0);
             p.b.AddRect(p.R(0.53f, 0.84f, 0.04f, 0.035f), dark, Shape::Solid, 0);
         }},
        {"icon_check",
         [](Pen& p) {
             // The two strokes overlap between x = 0.38 and 0.42, because lines have square ends
             // and would leave a notch if they only met at a point.
             p.Line({0.16f, 0.52f}, {0.42f, 0.24f}, 0.14f, kInk);
             p.Line({0.38f, 0.24f}, {0.86f, 0.78f}, 0.14f, kInk);
         }},
        {"icon_flower",
         [](Pen& p) {
             p.Line({0.5f, 0.08f}, {0.5f, 0.5f}, 0.07f, Color::FromBytes(80, 150, 60));
             for (int i = 0; i < 5; ++i) {
                 // Petals are 72 degrees apart, and the added quarter turn puts the first one
                 // straight up at (0.5, 0.78). The yellow centre comes last to cover the place
                 // where they meet.
                 float a = i * 2 * Mathf::PI / 5 + Mathf::PI / 2;
                 p.Circle(0.5f + std::cos(a) * 0.18f, 0.6f + std::sin(a) * 0.18f, 0.13f,
                          Color::FromBytes(240, 150, 190));
             }
             p.Circle(0.5f, 0.6f, 0.1f, Color::FromBytes(250, 210, 80));
         }},
        {"fire_icon", [](Pen& p) { Flame(p, kFlameOuter, kFlameInner); }},
        {"fireplace",
         [](Pen& p) {
             Flame(p, kFlameOuter, kFlameInner);
             // The crossed logs are added after the flame so that they lie over its foot.
             p.Line({0.18f, 0.1f}, {0.82f, 0.22f}, 0.09f, Color::FromBytes(120, 80, 50));
             p.Line({0.18f, 0.22f}, {0.82f, 0.1f}, 0.09f, Color::FromBytes(100, 66, 40));
         }},
        {"fire_out",
         [](Pen& p) {
             Flame(p, Color(0.55f, 0.55f, 0.55f), Color(0.75f, 0.75f, 0.75f));
             p.Line({0.15f, 0.15f}, {0.85f, 0.85f}, 0.09f, Color::FromBytes(200, 60, 50));
         }},
        {"fire_levelup",
         [](Pen& p) {
             Flame(p, kFlameOuter, kFlameInner);
             // The shaft reaches up to 0.72, slightly past the arrowhead's base at 0.7, so no seam
             // shows between them.
             p.Tri({0.62f, 0.7f}, {0.94f, 0.7f}, {0.78f, 0.95f}, Color::FromBytes(120, 220, 100));
             p.Rect_(0.73f, 0.5f, 0.1f, 0.22f, Color::FromBytes(120, 220, 100));
         }},
        {"flag_ru",
         [](Pen& p) {
             Stripes(p, false,
                     {{1.f / 3, Color(1, 1, 1)},
                      {1.f / 3, Color::FromBytes(0, 57, 166)},
                      {1.f / 3, Color::FromBytes(213, 43, 30)}});
         }},
        {"flag_de",
         [](Pen& p) {
             Stripes(p, false,
                     {{1.f / 3, Color(0, 0, 0)},
                      {1.f / 3, Color::FromBytes(221, 0, 0)},
                      {1.f / 3, Color::FromBytes(255, 206, 0)}});
         }},
        {"flag_fr",
         [](Pen& p) {
             Stripes(p, true,
                     {{1.f / 3, Color::FromBytes(0, 85, 164)},
                      {1.f / 3, Color(1, 1, 1)},
                      {1.f / 3, Color::FromBytes(239, 65, 53)}});
         }},
        {"flag_es",
         [](Pen& p) {
             Stripes(p, false,
                     {{0.25f, Color::FromBytes(170, 21, 27)},
                      {0.5f, Color::FromBytes(241, 191, 0)},
                      {0.25f, Color::FromBytes(170, 21, 27)}});
         }},
        {"flag_pt",
         [](Pen& p) {
             Stripes(p, true, {{0.4f, Color::FromBytes(0, 102, 0)}, {0.6f, Color::FromBytes(255, 0, 0)}});
             // The disc is centred at x = 0.4, exactly on the border between the two bands.
             p.Circle(0.4f, 0.5f, 0.13f, Color::FromBytes(255, 220, 0));
         }},
        {"flag_en",
         [](Pen& p) {
             // A single full band serves as the field. The crosses go on top in order: white
             // diagonals, narrower red ones, then the upright white cross and the red one, whose
             // 0.08 within 0.14 leaves a white edge of 0.03 on each side.
             Stripes(p, false, {{1.0f, Color::FromBytes(1, 33, 105)}});
             Color w(1, 1, 1), red = Color::FromBytes(200, 16, 46);
             p.Line({0, 1.f / 6}, {1, 5.f / 6}, 0.1f, w);
             p.Line({0, 5.f / 6}, {1, 1.f / 6}, 0.1f, w);
             p.Line({0, 1.f / 6}, {1, 5.f / 6}, 0.035f, red);
             p.Line({0, 5.f / 6}, {1, 1.f / 6}, 0.035f, red);
             p.Rect_(0, 0.43f, 1, 0.14f, w);
             p.Rect_(0.43f, 1.f / 6, 0.14f, 2.f / 3, w);
             p.Rect_(0, 0.46f, 1, 0.08f, red);
             p.Rect_(0.46f, 1.f / 6, 0.08f, 2.f / 3, red);
         }},
    };
    return m;
}

// Pictures that fill their whole rectangle (buttons), painted in the rectangle's own proportions.
const std::map<std::string, WidePainter>& WidePainters() {
    static const std::map<std::string, WidePainter> m = {
        {"button_ad",
         [](UiBatch& b, const Rect& r, Color t) {
             // Everything but the plate's width is sized from the height, so a longer button
             // stretches only the plate and the sign stays round. At 200x40 the corner radius is
             // 10 and the sign's centre is 20 from the left.
             float h = r.height;
             b.AddRect(r, Mul(Color::FromBytes(70, 150, 80), t), Shape::Rounded, h * 0.25f);
             // A "play" sign: rewarded videos.
             Vector2 c(r.x + h * 0.5f, r.center().y);
             b.AddRect(Rect(c.x - h * 0.3f, c.y - h * 0.3f, h * 0.6f, h * 0.6f), Mul(Color(1, 1, 1, 0.9f), t),
                       Shape::Ellipse);
             // The triangle repeats the plate's colour, so it looks cut out of the white disc.
             b.AddTriangle(Vector2(c.x - h * 0.1f, c.y - h * 0.15f), Vector2(c.x - h * 0.1f, c.y + h * 0.15f),
                           Vector2(c.x + h * 0.16f, c.y), Mul(Color::FromBytes(70, 150, 80), t));
         }},
        {"button_ad_heal",
         [](UiBatch& b, const Rect& r, Color t) {
             float h = r.height;
             b.AddRect(r, Mul(Color::FromBytes(190, 60, 55), t), Shape::Rounded, h * 0.25f);
             Vector2 c(r.x + h * 0.5f, r.center().y);
             Color w = Mul(Color(1, 1, 1, 0.95f), t);
             // Two crossing bars, each half the height long, form the plus sign: at a height of 40
             // they measure 6.4 by 20.
             b.AddRect(Rect(c.x - h * 0.08f, c.y - h * 0.25f, h * 0.16f, h * 0.5f), w);
             b.AddRect(Rect(c.x - h * 0.25f, c.y - h * 0.08f, h * 0.5f, h * 0.16f), w);
         }},
    };
    return m;
}

}  // namespace

namespace {
// The painter of a sprite name: its own, else the one of its alias.
const WidePainter* FindWide(const std::string& sprite) {
    // Looks for the exact name only and gives null when it is missing; trying the alias is left to
    // the callers. The first table wins if both hold the name.
    for (const auto* table : {&WidePainters(), &HudPainters()})
        if (auto w = table->find(sprite); w != table->end()) return &w->second;
    return nullptr;
}
// Works as FindWide does, for the pictures painted in a square.
const Painter* FindSquare(const std::string& sprite) {
    for (const auto* table : {&Painters(), &ItemPainters()})
        if (auto it = table->find(sprite); it != table->end()) return &it->second;
    return nullptr;
}
}  // namespace

// An alias is resolved once, not repeatedly, so it has to name a picture that is really in a
// table.
bool HasIcon(const std::string& sprite) {
    if (FindWide(sprite) || FindSquare(sprite)) return true;
    std::string alias = IconAlias(sprite);
    return !alias.empty() && (FindWide(alias) || FindSquare(alias));
}

// Returns false and adds nothing to the batch when neither the name nor its alias is known, so the
// caller can draw something else instead.
bool DrawIcon(UiBatch& b, const std::string& sprite, const Rect& r, Color tint) {
    const WidePainter* wide = FindWide(sprite);
    // At most one of the two pointers is set, and a wide picture takes precedence over a square
    // one of the same name.
    const Painter* square = wide ? nullptr : FindSquare(sprite);
    if (!wide && !square) {
        std::string alias = IconAlias(sprite);
        if (alias.empty()) return false;
        wide = FindWide(alias);
        square = wide ? nullptr : FindSquare(alias);
        if (!wide && !square) return false;
    }
    if (wide) {
        (*wide)(b, r, tint);
        return true;
    }
    // Square pictures are centred in the largest square that fits, so they are not distorted: a
    // 200x100 rectangle at the origin gives a box of 100x100 starting at x = 50. Pen also relies
    // on this, since it scales line widths and radii by the box's width alone.
    float s = std::min(r.width, r.height);
    Pen p{b, Rect(r.center().x - s / 2, r.center().y - s / 2, s, s), tint};
    (*square)(p);
    return true;
}

}  // namespace ew::client
