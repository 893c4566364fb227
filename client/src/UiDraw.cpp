/*
 * Turns one canvas into batch shapes and glyphs: DrawCanvas visits the canvas nodes and hands each
 * enabled image, slider, toggle, input field and text to its own drawing helper. The helpers share
 * no state; they take the node's rectangle, scale and alpha and add to the UiBatch they are given.
 * Images get their shape from the sprite name through LookOfSprite, while controls pass a base
 * colour through Tint to show their state. Rectangles have y growing upwards, so a larger y is
 * nearer the top of the screen.
 */
#include "UiDraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Icons.h"
#include "engine/SceneObject.h"
#include "engine/UI.h"

namespace ew::client {

namespace {
bool Contains(const std::string& s, const char* w) {
    return s.find(w) != std::string::npos;
}

// Works on a copy, so the caller's name is untouched. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which a plain char can hold for bytes above 127.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Scales brightness only; alpha is kept so that a darker tint does not also become more
// transparent.
Color Mul(Color a, float k) {
    return {a.r * k, a.g * k, a.b * k, a.a};
}

// Tint of a control by its state (the usual colour block: slight darkening when pressed, faded when
// disabled).
Color Tint(const SceneObject* o, Color c) {
    auto* sel = o->GetComponent<Selectable>();
    // Objects without a Selectable, or with a disabled one, are plain graphics and keep their
    // colour.
    if (!sel || !sel->enabled()) return c;
    switch (sel->state()) {
        case Selectable::State::Normal:
            return c;
        case Selectable::State::Highlighted:
        case Selectable::State::Selected:
            // Lifts dark colours slightly without pushing light ones past 1: a channel of 0
            // becomes 0.04, 0.5 becomes 0.52 and 1 stays 1. Alpha drops out of the sum because the
            // added colour has alpha 0.
            return Mul(c, 0.96f) + Color(0.04f, 0.04f, 0.04f, 0);
        case Selectable::State::Pressed:
            return Mul(c, 0.78f);
        case Selectable::State::Disabled:
            return Color(c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a * 0.5f);
    }
    return c;
}

HAlign HOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft:
            return HAlign::Left;
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            return HAlign::Center;
        // Only the three right-hand anchors reach the default, so a new anchor value would
        // silently align right.
        default:
            return HAlign::Right;
    }
}
VAlign VOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::UpperCenter:
        case TextAnchor::UpperRight:
            return VAlign::Top;
        case TextAnchor::MiddleLeft:
        case TextAnchor::MiddleCenter:
        case TextAnchor::MiddleRight:
            return VAlign::Middle;
        default:
            return VAlign::Bottom;
    }
}

// Fits a square into the middle of r and builds the padlock from fractions of its side s. The ring
// spans 0.35s to 0.90s in height and the body 0.05s to 0.55s, so the body, added later, overlaps
// the ring's lower part. The keyhole comes last because it lies on the body.
void DrawLock(UiBatch& b, const Rect& r, Color c) {
    float s = std::min(r.width, r.height);
    Rect sq(r.center().x - s / 2, r.center().y - s / 2, s, s);
    Rect body(sq.x + s * 0.15f, sq.y + s * 0.05f, s * 0.7f, s * 0.5f);
    Rect shackle(sq.x + s * 0.28f, sq.y + s * 0.35f, s * 0.44f, s * 0.55f);
    b.AddRect(shackle, c, Shape::Ring, s * 0.1f);
    b.AddRect(body, c, Shape::Rounded, s * 0.08f);
    Color hole = Color(0, 0, 0, c.a * 0.5f);
    b.AddRect(Rect(sq.x + s * 0.45f, sq.y + s * 0.15f, s * 0.1f, s * 0.2f), hole, Shape::Rounded, s * 0.05f);
}

void DrawImage(UiBatch& b, const Image& img, const UINode& n) {
    Color c = Tint(n.object, img.color);
    // The node's alpha is applied after the tint, so a fading parent also fades disabled or
    // pressed controls. Anything left fully transparent adds nothing to the batch.
    c.a *= n.alpha;
    if (c.a <= 0) return;
    Rect r = n.rect;
    SpriteLook look = LookOfSprite(img.sprite);
    // No picture size is known here, so keeping the aspect means a centred square: 200 by 100
    // becomes 100 by 100. Solid shapes are plain areas and still fill the whole rectangle.
    if (img.preserveAspect && look.shape != Shape::Solid) {
        float s = std::min(r.width, r.height);
        r = Rect(r.center().x - s / 2, r.center().y - s / 2, s, s);
    }
    if (look.lock) {
        DrawLock(b, r, c);
        return;
    }
    // DrawIcon is not given the fill amount, so filled images skip it and are cut to size below.
    // When it returns true the picture is done; otherwise the generic shape is drawn.
    if (img.type != Image::Type::Filled && DrawIcon(b, img.sprite, r, c)) return;
    float radius = look.radius * std::min(r.width, r.height);
    if (img.type == Image::Type::Filled) {
        float f = img.fillAmount();
        switch (img.fillMethod) {
            case Image::FillMethod::Horizontal:
                // Origin 1 keeps the right edge fixed, any other value the left. With x 10, width
                // 100 and f 0.3 the piece starts at 80 and is 30 wide, still ending at 110.
                if (img.fillOrigin == 1)
                    r = Rect(r.x + r.width * (1 - f), r.y, r.width * f, r.height);
                else
                    r.width *= f;
                break;
            case Image::FillMethod::Vertical:
                // The same for height: origin 1 hangs the fill from the top edge, otherwise it
                // rises from the bottom.
                if (img.fillOrigin == 1)
                    r = Rect(r.x, r.y + r.height * (1 - f), r.width, r.height * f);
                else
                    r.height *= f;
                break;
            case Image::FillMethod::Radial360: {
                // Origins: 0 bottom, 1 right, 2 top, 3 left; angles measured from up, clockwise.
                static const float starts[4] = {180, 90, 0, 270};
                // The clamp keeps an out-of-range origin from reading past the table. The pie
                // replaces the ordinary shape, hence the return.
                b.AddPie(r, c, f, starts[std::clamp(img.fillOrigin, 0, 3)], img.fillClockwise);
                return;
            }
        }
        // The radius was taken from the uncut rectangle, so it is limited again once the fill has
        // shrunk it. A 40 by 40 image with radius 7.2 filled to a width of 4 ends up with radius
        // 2.
        if (img.fillMethod == Image::FillMethod::Horizontal || img.fillMethod == Image::FillMethod::Vertical)
            radius = std::min(radius, std::min(r.width, r.height) * 0.5f);
    }
    b.AddRect(r, c, look.shape, radius);
}

TextStyle StyleOf(const Text& t, const UINode& n) {
    TextStyle st;
    // Font sizes follow the vertical scale only, so a node stretched sideways does not get larger
    // letters.
    st.size = t.fontSize * n.scale.y;
    st.unitScale = n.scale.y;
    st.color = t.color;
    st.color.a *= n.alpha;
    st.hAlign = HOf(t.alignment);
    st.vAlign = VOf(t.alignment);
    st.lineSpacing = t.lineSpacing;
    st.bold = t.fontStyle == Text::FontStyle::Bold || t.fontStyle == Text::FontStyle::BoldAndItalic;
    st.italic = t.fontStyle == Text::FontStyle::Italic || t.fontStyle == Text::FontStyle::BoldAndItalic;
    st.richText = t.richText;
    return st;
}

void DrawText(UiBatch& b, const Text& t, const UINode& n) {
    if (t.text.empty() || !b.font()) return;
    TextStyle st = StyleOf(t, n);
    if (t.bestFit) {
        // Best fit only shrinks, starting at the font size, and never goes below this floor. Each
        // round takes off 8 percent but at least 1, so 40 goes to 36.8 and then about 33.9, and
        // the loop is bound to end. Half a pixel of extra height is tolerated.
        float minSize = std::max(1.0f, t.minSize * n.scale.y);
        while (st.size > minSize) {
            Vector2 m = MeasureText(*b.font(), t.text, st, n.rect.width);
            if (m.y <= n.rect.height + 0.5f) break;
            st.size = std::max(minSize, st.size - std::max(1.0f, st.size * 0.08f));
        }
    }
    TextLayout l = LayoutText(*b.font(), t.text, st, n.rect.width, n.rect.height);
    b.AddText(l, n.rect.min());
}

// Looks only below the object, so an image on the control itself does not count, and inactive
// children are passed over. DrawCanvas uses the answer to decide whether a slider or toggle needs
// the built-in look.
bool HasChildGraphics(const SceneObject* o) {
    for (auto* ch : o->transform().children())
        if (ch->gameObject()->activeInHierarchy() && ch->gameObject()->GetComponentInChildren<Graphic>())
            return true;
    return false;
}

// Weighted sum in which green counts most. The weights add up to 1, so white gives 1 and black 0;
// alpha is ignored.
float Brightness(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

void DrawInputField(UiBatch& b, const InputField& f, const UINode& n, double realTime) {
    if (!b.font()) return;
    const Image* bg = n.object->GetComponent<Image>();
    // A field without an image counts as light and therefore gets dark ink.
    bool lightBg = !bg || Brightness(bg->color) > 0.5f;
    Color ink = lightBg ? Color(0.12f, 0.1f, 0.08f) : Color(0.95f, 0.93f, 0.9f);
    float pad = std::max(4.0f, n.rect.height * 0.15f);
    // The padding is taken from both sides; the clamp stops a very narrow field from getting a
    // negative text width.
    Rect inner(n.rect.x + pad, n.rect.y, std::max(0.0f, n.rect.width - 2 * pad), n.rect.height);
    TextStyle st;
    st.size = std::max(8.0f, n.rect.height * 0.5f);
    st.vAlign = VAlign::Middle;
    st.wrap = false;
    std::string shown = f.displayText();
    bool placeholder = shown.empty();
    if (placeholder) shown = f.placeholder;
    // The placeholder uses the same ink at half opacity, which sets it apart from typed text.
    st.color = placeholder ? Color(ink.r, ink.g, ink.b, 0.5f * n.alpha) : Color(ink.r, ink.g, ink.b, n.alpha);
    TextLayout l = LayoutText(*b.font(), shown, st, inner.width, inner.height);
    b.AddText(l, inner.min());
    // The caret shows for the first 0.55 of each second of realTime, and only in the focused
    // field.
    if (f.isFocused() && std::fmod(realTime, 1.0) < 0.55) {
        // The caret follows the measured text, but over a placeholder it stays at the start, since
        // nothing has been typed yet.
        float x = inner.x + (placeholder ? 0 : MeasureText(*b.font(), shown, st, 0).x) + 1;
        b.AddRect(
            Rect(x, n.rect.y + n.rect.height * 0.2f, std::max(1.0f, st.size * 0.08f), n.rect.height * 0.6f),
            Color(ink.r, ink.g, ink.b, n.alpha));
    }
}

// A slider without child graphics of its own draws a track, a fill and a knob.
void DrawSlider(UiBatch& b, const Slider& s, const UINode& n) {
    Rect r = n.rect;
    float t = s.normalizedValue();
    bool vertical =
        s.direction == Slider::Direction::BottomToTop || s.direction == Slider::Direction::TopToBottom;
    bool reversed =
        s.direction == Slider::Direction::RightToLeft || s.direction == Slider::Direction::TopToBottom;
    float a = n.alpha * (s.IsInteractable() ? 1.0f : 0.5f);
    Color track(0.18f, 0.14f, 0.11f, 0.85f * a), fill(0.95f, 0.6f, 0.2f, a), knob(0.98f, 0.95f, 0.9f, a);
    // Thickness comes from the side across the slider: a horizontal one 20 high has a track of 7
    // and a knob of 18.
    float th = (vertical ? r.width : r.height) * 0.35f;
    Rect tr = vertical ? Rect(r.center().x - th / 2, r.y, th, r.height)
                       : Rect(r.x, r.center().y - th / 2, r.width, th);
    b.AddRect(tr, track, Shape::Rounded, th / 2);
    Rect fr = tr;
    if (vertical) {
        fr.height *= t;
        // Reversed sliders keep the fill against the far end, so it grows towards the origin.
        if (reversed) fr.y = tr.yMax() - fr.height;
    } else {
        fr.width *= t;
        if (reversed) fr.x = tr.xMax() - fr.width;
    }
    b.AddRect(fr, fill, Shape::Rounded, th / 2);
    float k = (vertical ? r.width : r.height) * 0.9f;
    // Turns the value into a position from the left or bottom: a value of 0.25 on a reversed
    // slider puts the knob at 0.75.
    float along = reversed ? 1 - t : t;
    Vector2 c = vertical ? Vector2(r.center().x, r.y + r.height * along)
                         : Vector2(r.x + r.width * along, r.center().y);
    b.AddRect(Rect(c.x - k / 2, c.y - k / 2, k, k), Tint(n.object, knob), Shape::Ellipse);
}

// Draws a square box at the left edge, centred in height. The mark is inset by 0.22 of the side
// all round, leaving 0.56 for itself.
void DrawToggle(UiBatch& b, const Toggle& t, const UINode& n) {
    float s = std::min(n.rect.width, n.rect.height);
    Rect box(n.rect.x, n.rect.center().y - s / 2, s, s);
    b.AddRect(box, Tint(n.object, Color(0.98f, 0.95f, 0.9f, n.alpha)), Shape::Rounded, s * 0.2f);
    if (t.isOn())
        b.AddRect(Rect(box.x + s * 0.22f, box.y + s * 0.22f, s * 0.56f, s * 0.56f),
                  Color(0.9f, 0.5f, 0.15f, n.alpha), Shape::Rounded, s * 0.12f);
}
}  // namespace

SpriteLook LookOfSprite(const std::string& name) {
    SpriteLook look;
    if (name.empty()) {
        look.shape = Shape::Solid;
        look.radius = 0;
        return look;
    }
    std::string s = Lower(name);
    // Tests run in order and the first match wins, so a name like "circle_outline" becomes an
    // ellipse and not a ring. Moving a test can change the look of existing sprites.
    if (Contains(s, "lock"))
        look.lock = true;
    else if (Contains(s, "circle") || Contains(s, "knob") || Contains(s, "dot") || Contains(s, "round") ||
             Contains(s, "joystick") || Contains(s, "handle") || Contains(s, "avatar"))
        look.shape = Shape::Ellipse;
    else if (Contains(s, "ring") || Contains(s, "outline")) {
        look.shape = Shape::Ring;
        look.radius = 0.12f;
    } else if (Contains(s, "white") || Contains(s, "solid") || Contains(s, "fill") || Contains(s, "bar") ||
               Contains(s, "background") || Contains(s, "fade"))
        look.shape = Shape::Solid, look.radius = 0;
    return look;
}

void DrawCanvas(UiBatch& b, Canvas& canvas, bool screenSpace, double realTime,
                std::vector<DrawnText>* texts) {
    VisitCanvas(canvas, [&](const UINode& n) {
        if (!n.hasRect || n.alpha <= 0.001f) return;
        // Set for every node, including unclipped ones, because otherwise the previous node's clip
        // would still apply.
        if (screenSpace) b.SetClip(n.clipped ? std::optional<Rect>(n.clip) : std::nullopt);
        const SceneObject* o = n.object;
        // An object may carry several of these components. The image goes first so that it lies
        // behind the control's own drawing and the text.
        if (auto* img = o->GetComponent<Image>(); img && img->enabled()) DrawImage(b, *img, n);
        if (auto* s = o->GetComponent<Slider>(); s && s->enabled() && !HasChildGraphics(o))
            DrawSlider(b, *s, n);
        if (auto* t = o->GetComponent<Toggle>(); t && t->enabled() && !HasChildGraphics(o))
            DrawToggle(b, *t, n);
        if (auto* f = o->GetComponent<InputField>(); f && f->enabled()) DrawInputField(b, *f, n, realTime);
        if (auto* t = o->GetComponent<Text>(); t && t->enabled()) {
            DrawText(b, *t, n);
            // Nearly invisible texts, at 5 percent opacity or less, are drawn but left out of the
            // record.
            if (texts && !t->text.empty() && t->color.a * n.alpha > 0.05f)
                texts->push_back({canvas.gameObject()->name, t->PlainText(), n.rect});
        }
    });
    // Clears the last node's clip so that whatever is added to the batch next is not cut by it.
    if (screenSpace) b.SetClip(std::nullopt);
}

}  // namespace ew::client
