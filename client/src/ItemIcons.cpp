// The items' pictures and the slot widget's and HUD panels' pictures, painted from shapes in the warm
// palette of the forest: readable at slot size (about 90 pixels), with a dark edge under light shapes so
// they stand out on any background.
#include <cctype>

#include "IconPen.h"

namespace ew::client {

namespace {

// Channels are bytes from 0 to 255, and the cast wraps larger values (256 becomes 0); alpha is a
// separate fraction from 0 to 1.
Color C(int r, int g, int b, float a = 1) {
    Color c = Color::FromBytes(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    c.a = a;
    return c;
}

// Palette.
const Color kWood = C(160, 102, 58), kWoodDark = C(98, 60, 34), kWoodLight = C(214, 170, 112),
            kWoodRing = C(170, 118, 70);
// The painters read these colours when they draw, so changing one here changes every picture that
// uses it.
const Color kSteel = C(196, 200, 206), kSteelDark = C(104, 110, 122), kGold = C(242, 190, 72),
            kGoldDark = C(180, 124, 40);
const Color kEmber = C(240, 110, 40), kEmberLight = C(255, 214, 100);
const Color kMeat = C(200, 70, 66), kMeatDark = C(140, 40, 40), kFat = C(246, 214, 196),
            kBone = C(246, 238, 220);
const Color kFried = C(170, 94, 44), kFriedDark = C(104, 52, 24);
const Color kLeaf = C(96, 160, 64), kLeafDark = C(52, 108, 48), kSoil = C(112, 74, 44),
            kSoilDark = C(78, 50, 30);
const Color kCream = C(246, 234, 210), kPaper = C(236, 214, 168), kRed = C(206, 58, 50),
            kWhite = C(255, 255, 255);

// A child's portrait: shirt, face and hair.
void ChildPortrait(UiBatch& b, const Rect& r, Color t, Color shirt, Color hair) {
    // Sizes are fractions of the shorter side, so a 200 by 100 rectangle gets a 100 pixel portrait
    // in its middle. The y axis points up: the shirt starts at the bottom edge, and each later
    // shape covers the earlier ones.
    float s = std::min(r.width, r.height);
    Vector2 c = r.center();
    b.AddRect(Rect(c.x - s * 0.36f, c.y - s * 0.5f, s * 0.72f, s * 0.36f), Mul(shirt, t), Shape::Rounded,
              s * 0.12f);
    b.AddRect(Rect(c.x - s * 0.26f, c.y - s * 0.22f, s * 0.52f, s * 0.56f), Mul(C(235, 195, 160), t),
              Shape::Ellipse);
    // The hair spans 0.14 to 0.40 above the centre while the face ends at 0.34, so it covers the
    // forehead and stands 0.06 above the head.
    b.AddRect(Rect(c.x - s * 0.28f, c.y + s * 0.14f, s * 0.56f, s * 0.26f), Mul(hair, t), Shape::Ellipse);
    // The eyes mirror each other about the centre line: -0.12 to -0.05 on the left, 0.05 to 0.12
    // on the right.
    b.AddRect(Rect(c.x - s * 0.12f, c.y, s * 0.07f, s * 0.07f), Mul(C(45, 30, 20), t), Shape::Ellipse);
    b.AddRect(Rect(c.x + s * 0.05f, c.y, s * 0.07f, s * 0.07f), Mul(C(45, 30, 20), t), Shape::Ellipse);
}

// A child's face in its mood bubble (skin and eyes, the mouth is the mood's); returns its centre.
Vector2 ChildFace(UiBatch& b, const Rect& r, Color t) {
    // The callers take the same shorter side and add the mouth relative to the returned centre, so
    // a change of scale here must be made in them too.
    float s = std::min(r.width, r.height);
    Vector2 c = r.center();
    b.AddRect(Rect(c.x - s * 0.4f, c.y - s * 0.4f, s * 0.8f, s * 0.8f), Mul(C(235, 195, 160), t),
              Shape::Ellipse);
    b.AddRect(Rect(c.x - s * 0.2f, c.y + s * 0.05f, s * 0.1f, s * 0.1f), Mul(kWoodDark, t), Shape::Ellipse);
    b.AddRect(Rect(c.x + s * 0.1f, c.y + s * 0.05f, s * 0.1f, s * 0.1f), Mul(kWoodDark, t), Shape::Ellipse);
    return c;
}
const Color kBrass = C(222, 176, 80), kCopper = C(196, 110, 60), kBlue = C(90, 172, 236),
            kBlueLight = C(200, 232, 255);
// Mostly drawn first and slightly larger than the shape it backs, so that a dark translucent rim
// shows around it.
const Color kShade = C(30, 20, 14, 0.55f);
const Color kFur = C(150, 112, 80), kFurLight = C(196, 160, 120), kOrange = C(246, 150, 50),
            kBerry = C(170, 40, 80);

// A log seen from the side: bark body, light cut end with its ring.
void Log(Pen& p, float x, float y, float w, float h, Color bark = kWood) {
    // x and y are the lower left corner in a unit square with y pointing up. The shade sticks out
    // by 0.01 at the ends and 0.015 above and below.
    p.Rect_(x - 0.01f, y - 0.015f, w + 0.02f, h + 0.03f, kShade, Shape::Rounded, h * 0.5f);
    p.Rect_(x, y, w, h, bark, Shape::Rounded, h * 0.45f);
    p.Line({x + w * 0.15f, y + h * 0.62f}, {x + w * 0.7f, y + h * 0.62f}, h * 0.08f, kWoodDark);
    // The cut end is a full-height disc touching the right end: for x 0.08, w 0.8 and h 0.26 its
    // centre is at x = 0.75 with radius 0.13.
    p.Circle(x + w - h * 0.5f, y + h * 0.5f, h * 0.5f, kWoodLight);
    p.Ring(x + w - h * 0.5f, y + h * 0.5f, h * 0.3f, h * 0.07f, kWoodRing);
}

// A log's cut end (the woodpile's stack).
void LogEnd(Pen& p, float cx, float cy, float r) {
    // The discs go from large to small; the first is 8% wider than the next and leaves a thin rim
    // of bark.
    p.Circle(cx, cy, r * 1.08f, kWoodDark);
    p.Circle(cx, cy, r, kWoodLight);
    p.Ring(cx, cy, r * 0.6f, r * 0.14f, kWoodRing);
    p.Circle(cx, cy, r * 0.14f, kWoodRing);
}

// An axe: the handle across the square and the blade at its head. `blade`, `edge` colour the head.
void Axe(Pen& p, Color handle, Color blade, Color edge, bool bands) {
    p.Line({0.22f, 0.08f}, {0.68f, 0.9f}, 0.13f, kShade);
    p.Line({0.24f, 0.1f}, {0.66f, 0.86f}, 0.09f, handle);
    // Each band sits at fraction t of the handle, which runs from (0.24, 0.1) by (0.42, 0.76): t =
    // 0.18 gives about (0.316, 0.237). The offsets of 0.04 across and 0.02 down are nearly at
    // right angles to the handle.
    if (bands)
        for (float t : {0.18f, 0.26f})
            p.Line({0.24f + 0.42f * t - 0.04f, 0.1f + 0.76f * t + 0.02f},
                   {0.24f + 0.42f * t + 0.04f, 0.1f + 0.76f * t - 0.02f}, 0.05f, kRed);
    // The shade repeats the blade's centre and angle settings with a radius larger by 0.03, so the
    // two calls have to change together.
    p.Pie(0.62f, 0.72f, 0.3f, 0.5f, 28, kShade);
    p.Pie(0.62f, 0.72f, 0.27f, 0.5f, 28, blade);
    p.Arc(0.62f, 0.72f, 0.25f, 62, -180, 0.05f, edge);
    // Covers the place where the handle passes under the head. The unique axe paints its gem over
    // this disc with the same centre and radius.
    p.Circle(0.6f, 0.74f, 0.06f, kSteelDark);
}

// A drumstick: meat on a bone.
void Drumstick(Pen& p, Color meat, Color dark) {
    // The bone comes first so that the meat hides its upper end.
    p.Line({0.24f, 0.22f}, {0.5f, 0.48f}, 0.1f, kBone);
    p.Circle(0.2f, 0.26f, 0.07f, kBone);
    p.Circle(0.26f, 0.18f, 0.07f, kBone);
    p.Circle(0.6f, 0.6f, 0.3f, kShade);
    // `dark` is simply the rim's colour: the raw drumstick passes the light kFat. The meat disc is
    // smaller by 0.04 and shifted 0.02 up and right, so the rim is thickest at the lower left.
    p.Circle(0.6f, 0.6f, 0.27f, dark);
    p.Circle(0.62f, 0.62f, 0.23f, meat);
    p.Circle(0.68f, 0.7f, 0.07f, Color(1, 1, 1, 0.35f));
}

// A steak: a rounded slab with a rim of fat or a crust, and streaks or grill marks.
void Steak(Pen& p, Color rim, Color meat, Color marks, bool grill) {
    p.Rect_(0.1f, 0.2f, 0.82f, 0.62f, kShade, Shape::Rounded, 0.3f);
    p.Rect_(0.12f, 0.22f, 0.78f, 0.58f, rim, Shape::Rounded, 0.28f);
    // Inset by 0.06 on all four sides, which is the width of the visible rim.
    p.Rect_(0.18f, 0.28f, 0.66f, 0.46f, meat, Shape::Rounded, 0.22f);
    // Grilled meat gets three steep bars, raw meat two nearly level streaks.
    if (grill)
        for (float x : {0.3f, 0.48f, 0.66f}) p.Line({x - 0.08f, 0.34f}, {x + 0.08f, 0.68f}, 0.05f, marks);
    else
        for (float y : {0.4f, 0.58f}) p.Line({0.26f, y}, {0.74f, y + 0.04f}, 0.035f, marks);
}

// A seed pack: a paper packet with its crimped top and a picture on the front.
void SeedPack(Pen& p, const std::function<void(Pen&)>& picture) {
    // The callback draws with the same pen, so its coordinates are those of the whole icon, not of
    // the front panel. The panel spans 0.25 to 0.75 across and 0.2 to 0.7 up, and a picture has to
    // stay inside it.
    p.Rect_(0.17f, 0.06f, 0.68f, 0.86f, kShade, Shape::Rounded, 0.06f);
    p.Rect_(0.19f, 0.08f, 0.62f, 0.8f, kPaper, Shape::Rounded, 0.05f);
    // Six teeth of 0.1033 fill the packet's width of 0.62. Their base at 0.86 lies 0.02 below the
    // packet's top edge at 0.88, so no gap shows between them.
    for (int i = 0; i < 6; ++i)
        p.Tri({0.19f + i * 0.1033f, 0.86f}, {0.19f + (i + 1) * 0.1033f, 0.86f},
              {0.19f + (i + 0.5f) * 0.1033f, 0.92f}, kPaper);
    p.Rect_(0.19f, 0.78f, 0.62f, 0.05f, kGoldDark);
    p.Rect_(0.25f, 0.2f, 0.5f, 0.5f, kCream, Shape::Rounded, 0.06f);
    picture(p);
    for (float x : {0.3f, 0.42f, 0.54f}) p.Circle(x + 0.06f, 0.14f, 0.025f, kWoodDark);  // seeds
}

// Everything scales with r, so the same cluster serves as the berry icon (0.17) and as the small
// picture on a seed pack (0.08). The leaf comes first and the berries cover its base.
void BerryCluster(Pen& p, float cx, float cy, float r) {
    p.Tri({cx - r * 0.2f, cy + r * 1.2f}, {cx + r * 1.6f, cy + r * 2.0f}, {cx + r * 0.4f, cy + r * 0.8f},
          kLeaf);
    // The lower berries are centred one radius to either side and so touch exactly at cx; the
    // third rests above them in the middle.
    p.Circle(cx - r, cy, r, kBerry);
    p.Circle(cx + r, cy, r, kBerry);
    p.Circle(cx, cy + r * 1.2f, r, C(200, 50, 90));
    for (float dx : {-r, r}) p.Circle(cx + dx + r * 0.3f, cy + r * 0.35f, r * 0.25f, Color(1, 1, 1, 0.5f));
}

void Blossom(Pen& p, float cx, float cy, float r, Color petal) {
    // The stem runs right up to the centre, where the petals and the heart drawn later hide its
    // end.
    p.Line({cx, cy - r * 2.2f}, {cx, cy}, r * 0.35f, kLeafDark);
    for (int i = 0; i < 5; ++i) {
        // Five petals at steps of 72 degrees, starting at 90 so that one points straight up. With
        // centres at 0.8 r and a radius of 0.6 r they reach 1.4 r from the middle.
        float a = i * 2 * Mathf::PI / 5 + Mathf::PI / 2;
        p.Circle(cx + std::cos(a) * r * 0.8f, cy + std::sin(a) * r * 0.8f, r * 0.6f, petal);
    }
    p.Circle(cx, cy, r * 0.45f, kGold);
}

// A key: bow ring, shaft and bit, in its door's colour.
void Key(Pen& p, Color metal, Color dark) {
    // The shade of the shaft and of the bow goes down before any metal, so that it does not darken
    // the finished parts.
    p.Line({0.42f, 0.52f}, {0.86f, 0.16f}, 0.14f, kShade);
    p.Ring(0.3f, 0.64f, 0.2f, 0.08f, kShade);
    p.Ring(0.3f, 0.64f, 0.18f, 0.07f, metal);
    p.Line({0.42f, 0.52f}, {0.84f, 0.18f}, 0.09f, metal);
    // Both teeth start on the shaft's own line: at x = 0.72 the shaft is at about y = 0.28, at x =
    // 0.62 at about 0.36. Moving the shaft means moving these points.
    p.Line({0.72f, 0.28f}, {0.82f, 0.4f}, 0.07f, metal);
    p.Line({0.62f, 0.36f}, {0.7f, 0.46f}, 0.07f, metal);
    p.Circle(0.3f, 0.64f, 0.05f, dark);
}

// A flashlight lying across the square, its beam to the upper right.
void Flashlight(Pen& p, Color body, Color head, float size, float beam) {
    // The corners mirror each other about the diagonal, and a larger `beam` pulls them apart: 0.2
    // puts them at (0.98, 0.78) and (0.78, 0.98). It is painted first so that the head covers its
    // tip.
    p.Tri({0.6f, 0.6f}, {0.98f, 0.98f - beam}, {0.98f - beam, 0.98f}, C(255, 240, 150, 0.55f));
    // `size` changes only the thickness, not the length: 0.8 gives a body 0.176 thick, 1.1 gives
    // 0.242.
    float w = 0.11f * size;
    p.Line({0.12f, 0.12f}, {0.58f, 0.58f}, w * 2.3f, kShade);
    p.Line({0.14f, 0.14f}, {0.5f, 0.5f}, w * 2, body);
    p.Line({0.48f, 0.48f}, {0.62f, 0.62f}, w * 2.8f, head);
    p.Line({0.6f, 0.6f}, {0.64f, 0.64f}, w * 2.4f, kEmberLight);
    p.Line({0.26f, 0.26f}, {0.3f, 0.3f}, w * 2.05f, kSteelDark);  // the switch band
}

// A backpack: body, flap, pocket and straps.
void Backpack(Pen& p, Color cloth, Color dark, float scale) {
    // The width stays centred on 0.5 while the bottom stays at 0.08, so a smaller scale shrinks
    // the pack down towards its base. At scale 1 the body spans 0.16 to 0.84 across and 0.08 to
    // 0.82 up.
    float x = 0.5f - 0.34f * scale, w = 0.68f * scale, y = 0.08f, h = 0.74f * scale;
    // Painted before the body, which then covers the lower part of the ring and leaves a loop on
    // top.
    p.Ring(0.5f, y + h + 0.02f, 0.1f * scale, 0.04f, dark);  // the handle loop
    p.Rect_(x - 0.02f, y - 0.02f, w + 0.04f, h + 0.04f, kShade, Shape::Rounded, 0.14f * scale);
    p.Rect_(x, y, w, h, cloth, Shape::Rounded, 0.13f * scale);
    p.Rect_(x, y + h * 0.55f, w, h * 0.45f, dark, Shape::Rounded, 0.13f * scale);              // the flap
    p.Rect_(x + w * 0.22f, y + h * 0.08f, w * 0.56f, h * 0.32f, dark, Shape::Rounded, 0.05f);  // the pocket
    p.Rect_(x + w * 0.44f, y + h * 0.5f, w * 0.12f, h * 0.16f, kGold, Shape::Rounded, 0.02f);  // the buckle
}

// r is half the length of a bar and the bars are 0.6 r thick. The shade disc reaches 1.15 r, which
// limits how near the edge the sign can go: at 0.8 with r = 0.13 it ends just under 0.95.
void Plus(Pen& p, float cx, float cy, float r, Color c) {
    p.Circle(cx, cy, r * 1.15f, kShade);
    p.Rect_(cx - r, cy - r * 0.3f, 2 * r, r * 0.6f, c);
    p.Rect_(cx - r * 0.3f, cy - r, r * 0.6f, 2 * r, c);
}

}  // namespace

// Built at the first call and shared afterwards. Keep the keys in lower case: IconAlias lowers a
// sprite name before it looks it up here.
const std::map<std::string, Painter>& ItemPainters() {
    static const std::map<std::string, Painter> m = {
        // --- tools and weapons -------------------------------------------------------------------
        {"icon_axe", [](Pen& p) { Axe(p, kWood, kSteel, kWhite, false); }},
        {"icon_axe_good", [](Pen& p) { Axe(p, kWoodDark, C(220, 226, 236), C(120, 200, 255), true); }},
        {"icon_axe_unique",
         [](Pen& p) {
             Axe(p, C(60, 40, 30), kEmber, kEmberLight, true);
             p.Circle(0.6f, 0.74f, 0.06f, C(120, 230, 160));  // the gem
         }},
        {"icon_revolver",
         [](Pen& p) {
             p.Rect_(0.1f, 0.52f, 0.62f, 0.16f, kShade, Shape::Rounded, 0.04f);
             p.Rect_(0.12f, 0.54f, 0.58f, 0.12f, kSteelDark, Shape::Rounded, 0.03f);  // the barrel
             p.Rect_(0.12f, 0.62f, 0.06f, 0.08f, kSteelDark);                         // the sight
             p.Circle(0.66f, 0.56f, 0.14f, kSteel);                                   // the cylinder
             p.Circle(0.66f, 0.56f, 0.05f, kSteelDark);
             // Two triangles share the edge from (0.62, 0.48) to (0.9, 0.12) and form one
             // four-sided grip with a dark and a light half.
             p.Tri({0.62f, 0.48f}, {0.86f, 0.48f}, {0.9f, 0.12f}, kWoodDark);  // the grip
             p.Tri({0.62f, 0.48f}, {0.9f, 0.12f}, {0.72f, 0.1f}, kWood);
             p.Ring(0.6f, 0.4f, 0.07f, 0.025f, kSteelDark);  // the trigger guard
         }},
        {"icon_spear",
         [](Pen& p) {
             p.Line({0.08f, 0.08f}, {0.7f, 0.7f}, 0.1f, kShade);
             p.Line({0.1f, 0.1f}, {0.68f, 0.68f}, 0.065f, kWood);
             // The whole tip is painted light, then its lower right half dark. The dividing line
             // starts at (0.68, 0.68), the midpoint of the tip's base.
             p.Tri({0.62f, 0.74f}, {0.74f, 0.62f}, {0.94f, 0.94f}, kSteel);
             p.Tri({0.68f, 0.68f}, {0.74f, 0.62f}, {0.94f, 0.94f}, kSteelDark);
             // Two bindings across the shaft: adding to one coordinate what is taken from the
             // other puts them at right angles to the diagonal.
             for (float t : {0.6f, 0.64f})
                 p.Line({t - 0.05f, t + 0.05f}, {t + 0.05f, t - 0.05f}, 0.03f, kRed);
         }},
        {"icon_bow",
         [](Pen& p) {
             // The arc starts at -62 degrees and sweeps 124, so it ends at +62. Its ends lie near
             // x = 0.52 and y = 0.13 and 0.87, which is where the string is tied; a new radius or
             // angle needs a new string.
             p.Arc(0.32f, 0.5f, 0.42f, -62, 124, 0.1f, kShade);
             p.Arc(0.32f, 0.5f, 0.42f, -62, 124, 0.07f, kWood);
             p.Line({0.52f, 0.13f}, {0.52f, 0.87f}, 0.02f, kCream);
             p.Line({0.1f, 0.5f}, {0.86f, 0.5f}, 0.04f, kWoodLight);  // the arrow
             p.Tri({0.84f, 0.44f}, {0.84f, 0.56f}, {0.96f, 0.5f}, kSteel);
             // The two feathers mirror each other about the arrow's line at y = 0.5.
             p.Tri({0.08f, 0.5f}, {0.16f, 0.58f}, {0.2f, 0.5f}, kRed);
             p.Tri({0.08f, 0.5f}, {0.16f, 0.42f}, {0.2f, 0.5f}, kRed);
         }},
        {"icon_old_flashlight", [](Pen& p) { Flashlight(p, C(110, 124, 90), C(140, 150, 120), 0.8f, 0.2f); }},
        {"icon_big_flashlight", [](Pen& p) { Flashlight(p, C(60, 60, 70), kRed, 1.1f, 0.34f); }},
        // --- resources ---------------------------------------------------------------------------
        {"icon_firewood",
         [](Pen& p) {
             Log(p, 0.08f, 0.16f, 0.8f, 0.26f);
             // The upper log is a little darker and shifted by 0.08 so that the two remain
             // distinct.
             Log(p, 0.16f, 0.46f, 0.76f, 0.26f, C(144, 92, 52));
         }},
        {"icon_scrap",
         [](Pen& p) {
             p.Tri({0.08f, 0.2f}, {0.62f, 0.12f}, {0.4f, 0.66f}, kShade);
             p.Tri({0.1f, 0.22f}, {0.6f, 0.14f}, {0.4f, 0.62f}, kSteelDark);
             p.Rect_(0.4f, 0.36f, 0.46f, 0.4f, kSteel, Shape::Rounded, 0.04f);
             p.Line({0.46f, 0.5f}, {0.8f, 0.62f}, 0.03f, kSteelDark);
             // The first element names std::pair and fixes the list's element type; the plain
             // braces after it are converted to that type.
             for (auto [x, y] : {std::pair{0.48f, 0.68f}, {0.78f, 0.44f}}) p.Circle(x, y, 0.04f, kCopper);
             p.Line({0.2f, 0.7f}, {0.36f, 0.88f}, 0.08f, kCopper);  // a bent bolt
         }},
        {"icon_treesprout",
         [](Pen& p) {
             p.Rect_(0.18f, 0.08f, 0.64f, 0.2f, kSoilDark, Shape::Rounded, 0.1f);
             p.Rect_(0.2f, 0.1f, 0.6f, 0.16f, kSoil, Shape::Rounded, 0.08f);
             p.Line({0.5f, 0.2f}, {0.5f, 0.62f}, 0.06f, kWood);
             p.Tri({0.5f, 0.5f}, {0.18f, 0.62f}, {0.3f, 0.8f}, kLeaf);
             p.Tri({0.5f, 0.58f}, {0.84f, 0.74f}, {0.66f, 0.9f}, kLeafDark);
             // The top shoot is wider at its base than the stem and starts 0.02 below the stem's
             // end, so the two join without a gap.
             p.Tri({0.45f, 0.6f}, {0.55f, 0.6f}, {0.5f, 0.94f}, kLeaf);
         }},
        {"icon_farmplot",
         [](Pen& p) {
             p.Rect_(0.06f, 0.12f, 0.88f, 0.62f, kWoodDark, Shape::Rounded, 0.06f);
             p.Rect_(0.1f, 0.16f, 0.8f, 0.54f, kSoil, Shape::Rounded, 0.04f);
             // Each furrow is drawn before its three plants, which start just above its middle
             // line. The top row's plants end at 0.7, exactly the upper edge of the soil.
             for (float y : {0.28f, 0.44f, 0.6f}) {
                 p.Line({0.14f, y}, {0.86f, y}, 0.03f, kSoilDark);
                 for (float x : {0.26f, 0.5f, 0.74f})
                     p.Tri({x - 0.05f, y + 0.01f}, {x + 0.05f, y + 0.01f}, {x, y + 0.1f}, kLeaf);
             }
         }},
        {"icon_fur",
         [](Pen& p) {
             p.Rect_(0.12f, 0.16f, 0.76f, 0.66f, kShade, Shape::Rounded, 0.3f);
             // The legs go under the body drawn next, so only their outer parts show at the
             // corners.
             for (auto [x, y] : {std::pair{0.14f, 0.18f}, {0.72f, 0.18f}, {0.14f, 0.66f}, {0.72f, 0.66f}})
                 p.Rect_(x, y, 0.14f, 0.14f, kFur, Shape::Ellipse);  // the legs of the pelt
             p.Rect_(0.2f, 0.2f, 0.6f, 0.58f, kFur, Shape::Rounded, 0.26f);
             p.Rect_(0.3f, 0.3f, 0.4f, 0.38f, kFurLight, Shape::Rounded, 0.18f);
             for (float x : {0.36f, 0.5f, 0.64f}) p.Line({x, 0.36f}, {x - 0.04f, 0.6f}, 0.025f, kFur);
         }},
        {"icon_foot",
         [](Pen& p) {  // a duck's webbed foot
             p.Line({0.5f, 0.9f}, {0.5f, 0.5f}, 0.1f, kShade);
             p.Line({0.5f, 0.9f}, {0.5f, 0.52f}, 0.07f, kOrange);
             p.Tri({0.5f, 0.56f}, {0.1f, 0.14f}, {0.9f, 0.14f}, kShade);
             p.Tri({0.5f, 0.54f}, {0.13f, 0.16f}, {0.87f, 0.16f}, kOrange);
             // The toes fan out from one point near the top of the web to its lower edge, over the
             // web's colour.
             for (float x : {0.16f, 0.5f, 0.84f}) p.Line({0.5f, 0.52f}, {x, 0.14f}, 0.04f, C(200, 100, 30));
         }},
        // --- food --------------------------------------------------------------------------------
        {"icon_meatraw", [](Pen& p) { Drumstick(p, kMeat, kFat); }},
        {"icon_meatfried", [](Pen& p) { Drumstick(p, kFried, kFriedDark); }},
        {"icon_steakraw", [](Pen& p) { Steak(p, kFat, kMeat, kFat, false); }},
        {"icon_steakfried", [](Pen& p) { Steak(p, kFriedDark, kFried, kFriedDark, true); }},
        {"icon_berry", [](Pen& p) { BerryCluster(p, 0.48f, 0.34f, 0.17f); }},
        {"icon_carrot",
         [](Pen& p) {
             p.Tri({0.5f, 0.06f}, {0.28f, 0.7f}, {0.72f, 0.7f}, kShade);
             p.Tri({0.5f, 0.1f}, {0.3f, 0.68f}, {0.7f, 0.68f}, kOrange);
             // A rounded bar over the broad end of the triangle softens its two sharp shoulders.
             p.Rect_(0.3f, 0.6f, 0.4f, 0.1f, kOrange, Shape::Rounded, 0.05f);
             for (float y : {0.3f, 0.44f, 0.56f})
                 p.Line({0.5f - (0.7f - y) * 0.25f, y}, {0.5f, y + 0.02f}, 0.025f, C(200, 100, 30));
             // The three leaves share the point (0.5, 0.68), the carrot's upper edge, and spread
             // from there.
             p.Tri({0.5f, 0.68f}, {0.3f, 0.94f}, {0.44f, 0.96f}, kLeaf);
             p.Tri({0.5f, 0.68f}, {0.46f, 0.98f}, {0.58f, 0.98f}, kLeafDark);
             p.Tri({0.5f, 0.68f}, {0.62f, 0.96f}, {0.74f, 0.9f}, kLeaf);
         }},
        // --- healing and ammunition --------------------------------------------------------------
        {"icon_bandage",
         [](Pen& p) {
             p.Line({0.12f, 0.22f}, {0.88f, 0.78f}, 0.34f, kShade);
             p.Line({0.14f, 0.24f}, {0.86f, 0.76f}, 0.3f, kCream);
             p.Line({0.36f, 0.4f}, {0.64f, 0.6f}, 0.2f, C(250, 246, 236));
             // The dots lie on the strip's centre line at fraction t: 0.2 gives (0.284, 0.344).
             // The values leave out the middle, where the pad runs from about 0.31 to 0.69.
             for (float t : {0.2f, 0.3f, 0.7f, 0.8f})
                 p.Circle(0.14f + 0.72f * t, 0.24f + 0.52f * t, 0.018f, C(200, 184, 160));
             p.Rect_(0.46f, 0.42f, 0.08f, 0.16f, kRed);
             p.Rect_(0.42f, 0.46f, 0.16f, 0.08f, kRed);
         }},
        {"icon_heathkit",
         [](Pen& p) {
             // Painted before the case, which hides the lower half of the ring.
             p.Ring(0.5f, 0.76f, 0.14f, 0.05f, kSteelDark);  // the handle
             p.Rect_(0.08f, 0.12f, 0.84f, 0.62f, kShade, Shape::Rounded, 0.1f);
             p.Rect_(0.1f, 0.14f, 0.8f, 0.58f, kRed, Shape::Rounded, 0.09f);
             // Both bars are centred on (0.5, 0.43), the middle of the case, so moving the case
             // means moving them too.
             p.Rect_(0.42f, 0.24f, 0.16f, 0.38f, kWhite);
             p.Rect_(0.31f, 0.35f, 0.38f, 0.16f, kWhite);
         }},
        {"icon_ammo",
         [](Pen& p) {
             // x is the left edge of a cartridge: each is 0.18 wide with 0.04 between neighbours.
             for (float x : {0.18f, 0.4f, 0.62f}) {
                 p.Rect_(x - 0.01f, 0.1f, 0.2f, 0.5f, kShade, Shape::Rounded, 0.04f);
                 p.Rect_(x, 0.12f, 0.18f, 0.44f, kBrass, Shape::Rounded, 0.03f);
                 p.Rect_(x, 0.14f, 0.18f, 0.05f, kGoldDark);
                 p.Rect_(x, 0.5f, 0.18f, 0.3f, kCopper, Shape::Rounded, 0.09f);
                 // Squares off the lower corners of the rounded bullet, so that only its nose
                 // stays round where it leaves the case.
                 p.Rect_(x, 0.5f, 0.18f, 0.12f, kCopper);
             }
         }},
        // --- what the workbench makes --------------------------------------------------------------
        {"icon_map",
         [](Pen& p) {
             p.Rect_(0.08f, 0.14f, 0.84f, 0.7f, kShade, Shape::Rounded, 0.04f);
             // Three strips of 0.2667 make up the sheet's width of 0.8; the darker middle one
             // reads as a fold.
             for (int i = 0; i < 3; ++i)
                 p.Rect_(0.1f + i * 0.2667f, 0.16f, 0.2667f, 0.66f, i == 1 ? C(222, 198, 150) : kPaper);
             // Three dashes climb to the right towards the cross, whose centre is at (0.74, 0.67).
             p.Line({0.2f, 0.3f}, {0.34f, 0.42f}, 0.025f, kWoodDark);
             p.Line({0.4f, 0.46f}, {0.54f, 0.58f}, 0.025f, kWoodDark);
             p.Line({0.62f, 0.6f}, {0.68f, 0.64f}, 0.025f, kWoodDark);
             p.Line({0.68f, 0.6f}, {0.8f, 0.74f}, 0.05f, kRed);  // the X
             p.Line({0.68f, 0.74f}, {0.8f, 0.6f}, 0.05f, kRed);
             p.Tri({0.18f, 0.6f}, {0.3f, 0.6f}, {0.24f, 0.74f}, kLeafDark);  // a tree
         }},
        {"icon_woodpile",
         [](Pen& p) {
             p.Rect_(0.06f, 0.08f, 0.88f, 0.06f, kWoodDark);
             // Each row has one log fewer and starts 0.13 further right, half the spacing of 0.26,
             // so a log rests over the gap below it. The top one lands at (0.5, 0.7), and there
             // are 3 + 2 + 1 = 6 in all.
             for (int row = 0; row < 3; ++row)
                 for (int i = 0; i < 3 - row; ++i)
                     LogEnd(p, 0.24f + i * 0.26f + row * 0.13f, 0.26f + row * 0.22f, 0.12f);
         }},
        {"icon_bed",
         [](Pen& p) {
             p.Rect_(0.06f, 0.14f, 0.08f, 0.56f, kWoodDark);  // the head board
             p.Rect_(0.86f, 0.14f, 0.08f, 0.36f, kWoodDark);
             p.Rect_(0.06f, 0.26f, 0.88f, 0.14f, kWood);
             p.Rect_(0.12f, 0.38f, 0.78f, 0.12f, kCream, Shape::Rounded, 0.04f);  // the mattress
             p.Rect_(0.14f, 0.48f, 0.2f, 0.12f, kWhite, Shape::Rounded, 0.05f);   // the pillow
             // Drawn over the mattress, and it starts at 0.36, just past the pillow's end at 0.34.
             p.Rect_(0.36f, 0.4f, 0.56f, 0.16f, kRed, Shape::Rounded, 0.05f);     // the blanket
             p.Line({0.36f, 0.47f}, {0.92f, 0.47f}, 0.02f, C(240, 120, 100));
         }},
        {"icon_trap",
         [](Pen& p) {  // an open trap: two jaws with teeth on a plate
             p.Rect_(0.1f, 0.16f, 0.8f, 0.16f, kSteelDark, Shape::Rounded, 0.06f);
             p.Circle(0.5f, 0.24f, 0.08f, kGold);
             p.Arc(0.5f, 0.24f, 0.36f, 0, 180, 0.06f, kSteel);
             // Seven teeth from 20 to about 160 degrees, evenly placed around the top of the arc.
             for (int i = 0; i < 7; ++i) {
                 float a = (20 + i * 23.3f) * Mathf::Deg2Rad;
                 // The base lies at radius 0.34, close to the jaw's 0.36, and the point at 0.22,
                 // so the teeth look inwards. `side` runs along the circle and makes each base
                 // 0.08 wide.
                 Vector2 o(0.5f + std::cos(a) * 0.34f, 0.24f + std::sin(a) * 0.34f);
                 Vector2 in(0.5f + std::cos(a) * 0.22f, 0.24f + std::sin(a) * 0.22f);
                 Vector2 side(-std::sin(a) * 0.04f, std::cos(a) * 0.04f);
                 p.Tri(o + side, o - side, in, kSteel);
             }
             p.Line({0.12f, 0.12f}, {0.02f, 0.04f}, 0.03f, kSteelDark);  // the chain
         }},
        // --- seed packs and keys -----------------------------------------------------------------
        {"icon_berryseeds",
         [](Pen& p) { SeedPack(p, [](Pen& q) { BerryCluster(q, 0.48f, 0.38f, 0.08f); }); }},
        {"icon_flowerseeds",
         [](Pen& p) { SeedPack(p, [](Pen& q) { Blossom(q, 0.5f, 0.5f, 0.09f, C(240, 150, 190)); }); }},
        {"icon_key_1", [](Pen& p) { Key(p, kGold, kGoldDark); }},
        {"icon_key_2", [](Pen& p) { Key(p, kSteel, kSteelDark); }},
        {"icon_key_3", [](Pen& p) { Key(p, kCopper, C(120, 60, 30)); }},
        {"icon_key_4", [](Pen& p) { Key(p, C(110, 200, 140), C(40, 110, 70)); }},
        // --- the backpack and the trader's rewards -----------------------------------------------
        {"icon_backpack", [](Pen& p) { Backpack(p, C(120, 140, 80), C(84, 100, 56), 1.0f); }},
        {"icon_large_backpack",
         [](Pen& p) {
             // Same size as the ordinary backpack: only the colours and the plus sign tell the two
             // apart.
             Backpack(p, C(150, 110, 70), C(110, 76, 46), 1.0f);
             Plus(p, 0.8f, 0.8f, 0.13f, kGold);
         }},
        {"icon_armor",
         [](Pen& p) {
             p.Tri({0.12f, 0.84f}, {0.88f, 0.84f}, {0.5f, 0.04f}, kShade);
             p.Rect_(0.14f, 0.46f, 0.72f, 0.38f, kSteel, Shape::Rounded, 0.06f);
             // Overlaps the chest plate by 0.04, so no seam shows between the square upper part
             // and the point.
             p.Tri({0.14f, 0.5f}, {0.86f, 0.5f}, {0.5f, 0.08f}, kSteel);
             p.Line({0.5f, 0.14f}, {0.5f, 0.8f}, 0.05f, kSteelDark);
             p.Circle(0.5f, 0.56f, 0.1f, kGold);
         }},
        // The water-drop mark of a wet item.
        {"icon_water_drop",
         [](Pen& p) {
             p.Circle(0.5f, 0.36f, 0.3f, kShade);
             p.Tri({0.22f, 0.44f}, {0.78f, 0.44f}, {0.5f, 0.98f}, kShade);
             // At y = 0.45 the disc is about 0.26 wide on either side and the triangle's base
             // 0.25, so the sides run almost smoothly into the round part.
             p.Circle(0.5f, 0.37f, 0.27f, kBlue);
             p.Tri({0.25f, 0.45f}, {0.75f, 0.45f}, {0.5f, 0.94f}, kBlue);
             p.Circle(0.4f, 0.34f, 0.08f, kBlueLight);
         }},
    };
    return m;
}

// These painters receive the batch and the real rectangle instead of a pen, so they can fill a
// wide panel edge to edge. In return each one has to multiply the tint into its colours itself.
const std::map<std::string, WidePainter>& HudPainters() {
    static const std::map<std::string, WidePainter> m = {
        // The frame around the equipped item's slot: a warm golden border with a soft glow outside.
        {"slot_highlight",
         [](UiBatch& b, const Rect& r, Color t) {
             // For a 90 pixel slot the border is 6.3 pixels and the glow 5.67; the minimum of 2
             // keeps the border visible on very small slots.
             float s = std::min(r.width, r.height), w = std::max(2.0f, s * 0.07f), g = w * 0.9f;
             Color glow = Mul(C(255, 190, 80, 0.35f), t), gold = Mul(kGold, t), light = Mul(kEmberLight, t);
             // The side strips leave out the corners that the top and bottom strips already cover.
             // With the translucent glow an overlap would show as brighter corners.
             auto frame = [&](Rect q, float width, Color c) {
                 b.AddRect(Rect(q.x, q.y, q.width, width), c);
                 b.AddRect(Rect(q.x, q.yMax() - width, q.width, width), c);
                 b.AddRect(Rect(q.x, q.y + width, width, q.height - 2 * width), c);
                 b.AddRect(Rect(q.xMax() - width, q.y + width, width, q.height - 2 * width), c);
             };
             // The glow lies wholly outside r, so the picture reaches g pixels beyond the
             // rectangle it was given.
             frame(Rect(r.x - g, r.y - g, r.width + 2 * g, r.height + 2 * g), g, glow);
             frame(r, w, gold);
             // A fine bright line directly inside the gold border, at least 1 pixel wide.
             frame(Rect(r.x + w, r.y + w, r.width - 2 * w, r.height - 2 * w), std::max(1.0f, w * 0.3f),
                   light);
         }},
        // The tile under a slot's icon.
        {"slot_background",
         [](UiBatch& b, const Rect& r, Color t) {
             float s = std::min(r.width, r.height);
             b.AddRect(r, Mul(C(34, 24, 18, 0.72f), t), Shape::Rounded, s * 0.14f);
             // Inset by 5% of the shorter side all round. Both layers are translucent, so the
             // middle blends the two browns while the edge stays darker.
             b.AddRect(Rect(r.x + s * 0.05f, r.y + s * 0.05f, r.width - s * 0.1f, r.height - s * 0.1f),
                       Mul(C(70, 50, 36, 0.5f), t), Shape::Rounded, s * 0.1f);
         }},
        // An opening seed pack (the overlay over the screen): the paper packet with its crimped top.
        {"seed_pack",
         [](UiBatch& b, const Rect& r, Color t) {
             // The top strip of this height is kept for the teeth; the packet's body ends below
             // it.
             float s = std::min(r.width, r.height), crimp = s * 0.08f;
             b.AddRect(
                 Rect(r.x - s * 0.02f, r.y - s * 0.02f, r.width + s * 0.04f, r.height + s * 0.02f - crimp),
                 Mul(kShade, t), Shape::Rounded, s * 0.05f);
             Rect body(r.x, r.y, r.width, r.height - crimp);
             b.AddRect(body, Mul(kPaper, t), Shape::Rounded, s * 0.04f);
             // Teeth are about 1.2 crimps wide, then stretched so that a whole number fits: a 300
             // by 400 packet has a crimp of 24, room for 10.4 teeth, and so gets 10 of 30 pixels.
             // There are at least 4.
             int teeth = std::max(4, static_cast<int>(r.width / (crimp * 1.2f)));
             float tw = r.width / teeth;
             for (int i = 0; i < teeth; ++i)
                 b.AddTriangle(Vector2(r.x + i * tw, body.yMax()), Vector2(r.x + (i + 1) * tw, body.yMax()),
                               Vector2(r.x + (i + 0.5f) * tw, r.yMax()), Mul(kPaper, t));
             b.AddRect(Rect(r.x, body.yMax() - crimp * 1.4f, r.width, crimp * 0.5f), Mul(kGoldDark, t));
         }},
        // The map board's display: parchment with the forest's trees, the camp's ring and a path.
        {"map_forest",
         [](UiBatch& b, const Rect& r, Color t) {
             float s = std::min(r.width, r.height);
             b.AddRect(r, Mul(kPaper, t), Shape::Rounded, s * 0.03f);
             // Each step adds a fixed amount to u and to v and keeps the fraction, so the scatter
             // needs no random numbers: i = 1 gives about (0.255, 0.070). i = 0 gives the exact
             // middle and is dropped by the clearing test.
             for (int i = 0; i < 36; ++i) {
                 // A fixed scatter of trees (the same picture on every board).
                 float u = std::fmod(0.5f + i * 0.7548777f, 1.0f), v = std::fmod(0.5f + i * 0.5698403f, 1.0f);
                 if (std::abs(u - 0.5f) < 0.14f && std::abs(v - 0.5f) < 0.14f) continue;  // the clearing
                 // Maps 0..1 to 6%..94% of the board, which leaves a margin for the tree's own
                 // size.
                 Vector2 c(r.x + r.width * (0.06f + 0.88f * u), r.y + r.height * (0.06f + 0.88f * v));
                 float h = s * 0.05f;
                 b.AddTriangle(Vector2(c.x - h * 0.6f, c.y - h * 0.5f),
                               Vector2(c.x + h * 0.6f, c.y - h * 0.5f), Vector2(c.x, c.y + h),
                               Mul(kLeafDark, t));
             }
             // The camp comes after the trees, so its ring and fire lie on top of them.
             Vector2 mid = r.center();
             b.AddRect(Rect(mid.x - s * 0.08f, mid.y - s * 0.08f, s * 0.16f, s * 0.16f), Mul(kWoodDark, t),
                       Shape::Ring, s * 0.015f);
             b.AddRect(Rect(mid.x - s * 0.025f, mid.y - s * 0.025f, s * 0.05f, s * 0.05f), Mul(kEmber, t),
                       Shape::Ellipse);
         }},
        // The child's speech bubble: a round cloud with its tail at the lower left.
        {"bubble",
         [](UiBatch& b, const Rect& r, Color t) {
             float s = std::min(r.width, r.height);
             Vector2 c = r.center();
             // Drawn in the cloud's own colour; the ellipse covers the wide end and leaves only
             // the point showing.
             b.AddTriangle(Vector2(c.x - s * 0.3f, c.y - s * 0.2f), Vector2(c.x - s * 0.05f, c.y - s * 0.3f),
                           Vector2(c.x - s * 0.45f, c.y - s * 0.5f), Mul(kCream, t));
             b.AddRect(Rect(c.x - s * 0.48f, c.y - s * 0.36f, s * 0.96f, s * 0.8f), Mul(kCream, t),
                       Shape::Ellipse);
         }},
        // A child's mood in the bubble: crying (a frown with a tear) or happy (a wide smile).
        {"child_cry",
         [](UiBatch& b, const Rect& r, Color t) {
             const float s = std::min(r.width, r.height);
             const Vector2 c = ChildFace(b, r, t);
             // The mouth is a short straight bar, centred below the eyes.
             b.AddRect(Rect(c.x - s * 0.15f, c.y - s * 0.25f, s * 0.3f, s * 0.06f), Mul(kWoodDark, t),
                       Shape::Rounded, s * 0.03f);
             // The tear hangs beneath the left eye: the eye's lower edge is 0.05 above the centre
             // and the tear runs from the centre down to -0.12.
             b.AddRect(Rect(c.x - s * 0.22f, c.y - s * 0.12f, s * 0.07f, s * 0.12f), Mul(C(90, 160, 230), t),
                       Shape::Ellipse);
         }},
        {"child_happy",
         [](UiBatch& b, const Rect& r, Color t) {
             const float s = std::min(r.width, r.height);
             const Vector2 c = ChildFace(b, r, t);
             b.AddRect(Rect(c.x - s * 0.2f, c.y - s * 0.3f, s * 0.4f, s * 0.2f), Mul(kRed, t),
                       Shape::Ellipse);
         }},
        // The children's portraits on the board: shirt and hair in each child's own colours.
        {"child_gari",
         [](UiBatch& b, const Rect& r, Color t) { ChildPortrait(b, r, t, C(200, 60, 50), C(70, 45, 25)); }},
        {"child_pepi", [](UiBatch& b, const Rect& r,
                          Color t) { ChildPortrait(b, r, t, C(235, 190, 50), C(180, 120, 50)); }},
        {"child_jony",
         [](UiBatch& b, const Rect& r, Color t) { ChildPortrait(b, r, t, C(60, 110, 210), C(30, 25, 20)); }},
        {"child_stepan", [](UiBatch& b, const Rect& r,
                            Color t) { ChildPortrait(b, r, t, C(70, 160, 80), C(210, 200, 150)); }},
        // Map markers: the local player (an ember dot in a light ring) and everyone else (a leaf-green dot).
        {"map_self",
         [](UiBatch& b, const Rect& r, Color t) {
             float s = std::min(r.width, r.height);
             Vector2 c = r.center();
             // The disc underneath is 0.14 of the side larger in radius, and that difference is
             // the visible ring.
             b.AddRect(Rect(c.x - s * 0.5f, c.y - s * 0.5f, s, s), Mul(kPaper, t), Shape::Ellipse);
             b.AddRect(Rect(c.x - s * 0.36f, c.y - s * 0.36f, s * 0.72f, s * 0.72f), Mul(kEmber, t),
                       Shape::Ellipse);
         }},
        {"map_other",
         [](UiBatch& b, const Rect& r, Color t) {
             float s = std::min(r.width, r.height);
             Vector2 c = r.center();
             // Slightly smaller than the local player's marker (0.45 against 0.5 in radius) and
             // with a dark rim.
             b.AddRect(Rect(c.x - s * 0.45f, c.y - s * 0.45f, s * 0.9f, s * 0.9f), Mul(kWoodDark, t),
                       Shape::Ellipse);
             b.AddRect(Rect(c.x - s * 0.32f, c.y - s * 0.32f, s * 0.64f, s * 0.64f), Mul(kLeafDark, t),
                       Shape::Ellipse);
         }},
        // The background of a hint: a dark warm panel with an ember-coloured edge.
        {"hint_panel",
         [](UiBatch& b, const Rect& r, Color t) {
             // The edge is a larger panel behind the real one and lies outside r. Its corner
             // radius grows by the same e, which keeps the rim evenly thick around the corners:
             // for a shorter side of 100, e is 4 and the radii are 24 and 20.
             float s = std::min(r.width, r.height), e = std::max(2.0f, s * 0.04f);
             b.AddRect(Rect(r.x - e, r.y - e, r.width + 2 * e, r.height + 2 * e),
                       Mul(C(240, 130, 50, 0.9f), t), Shape::Rounded, s * 0.2f + e);
             b.AddRect(r, Mul(C(38, 26, 18, 0.92f), t), Shape::Rounded, s * 0.2f);
             // A faint light layer over the upper 45% gives the panel a soft sheen.
             b.AddRect(Rect(r.x, r.y + r.height * 0.55f, r.width, r.height * 0.45f),
                       Mul(C(255, 220, 170, 0.06f), t), Shape::Rounded, s * 0.2f);
         }},
    };
    return m;
}

namespace {
std::string LowerCase(std::string s) {
    // Works byte by byte. The cast to unsigned char matters because tolower is undefined for
    // negative values, which a plain char can hold.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool Has(const std::string& s, const char* w) {
    // Matches anywhere in the name, also inside a longer word: "back" is found in "backpack".
    return s.find(w) != std::string::npos;
}
}  // namespace

// Maps a sprite name to the name of a known picture by a list of rules, or to an empty string when
// none fits. The first matching rule wins, so the order counts: exact names come before word
// searches and special cases before general ones.
std::string IconAlias(const std::string& sprite) {
    std::string s = LowerCase(sprite);
    if (s.empty()) return "";
    // The trader's rewards by their item ids, and the axe variants by their numbers.
    if (s == "icon_good_axe" || s == "icon_axe_1") return "icon_axe_good";
    if (s == "icon_unique_axe" || s == "icon_axe_2") return "icon_axe_unique";
    if (s == "icon_axe_0") return "icon_axe";
    // "highlight" counts in any name, but "frame" only in one without "icon". Standing before the
    // slot rule, it turns "slot_frame_bg" into the highlight rather than the background.
    if (Has(s, "highlight") || (Has(s, "frame") && !Has(s, "icon"))) return "slot_highlight";
    // "drop" alone is not enough, since it can mean other things: "icon_raindrop" matches and
    // "icon_airdrop" does not.
    if (Has(s, "drop") && (Has(s, "water") || Has(s, "wet") || Has(s, "rain"))) return "icon_water_drop";
    if (s == "icon_wet" || s == "icon_drop") return "icon_water_drop";
    if ((Has(s, "hint") || Has(s, "helper") || Has(s, "tooltip")) && !Has(s, "icon")) return "hint_panel";
    // Has to stay ahead of the backpack rule: "backpack_slot" contains both "slot" and "back" and
    // gets the tile, not the picture of a backpack.
    if (Has(s, "slot") && (Has(s, "back") || Has(s, "bg") || Has(s, "tile"))) return "slot_background";
    // Comes after the slot rule, so a slot's background with "panel" in its name still gets the
    // tile.
    if (Has(s, "panel") && !Has(s, "icon")) return "hint_panel";
    // Must precede the next rule, which would also match these names and give them the ordinary
    // backpack.
    if (Has(s, "large") && Has(s, "backpack")) return "icon_large_backpack";
    // The parts of a fill gauge, such as "backpack_bar" or "backpack_fill", are left out so that
    // they do not turn into a backpack.
    if (Has(s, "backpack") && !Has(s, "bar") && !Has(s, "fill")) return "icon_backpack";
    // "Icon_Ammo" becomes "icon_ammo", while "icon_ammo" itself gets the empty string because
    // there is nothing to translate. Only the item pictures are searched, so "Bubble" finds
    // nothing here.
    if (s != sprite && ItemPainters().count(s)) return s;  // the same name in other letter case
    return "";
}

}  // namespace ew::client
