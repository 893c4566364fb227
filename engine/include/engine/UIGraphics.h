#pragma once
// User-interface graphics: what the client draws inside an element's rectangle (included by UI.h).
// Graphics are also what the pointer hits: an element is a pointer target only when it has an enabled
// Graphic with raycastTarget set (a Button needs an Image or Text to be clickable, as does a drag area).
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/UIRect.h"

namespace ew {

// Where text sits in its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Graphic : public Component {
  public:
    Color color = Color::white();
    // Whether the pointer can hit this graphic. Graphics that are only decoration (a floating drag icon,
    // a label on a button) switch it off so they do not take hits from what lies under them.
    bool raycastTarget = true;

    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
    Canvas* canvas() const;
};

// A run of text. With richText the client reads <b>, <i>, <color=#rrggbb[aa]> / <color=name>,
// <size=n> and <sprite index=n> tags (the sprite sheet of the text's font); PlainText() strips them.
class Text final : public Graphic {
  public:
    enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

    std::string text;
    int fontSize = 14;  // UI units
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1;
    // Shrink the font (down to minSize) until the text fits its rectangle.
    bool bestFit = false;
    int minSize = 10;

    // The text without rich-text tags (the text unchanged when richText is off). A sprite tag counts as
    // nothing. Unknown or unterminated tags are kept as written.
    std::string PlainText() const;
};

// A sprite, named (the client has a sprite atlas by name; an empty name draws a plain rectangle in
// `color`), optionally filled partially, as health bars and progress rings are.
class Image final : public Graphic {
  public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    std::string sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 fills from the left, 1 from the right. Vertical: 0 from the bottom, 1 from the top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    // Part of the sprite shown when type is Filled; kept in [0, 1].
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);

  private:
    float fillAmount_ = 1;
};

}  // namespace ew
