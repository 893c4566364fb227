#pragma once
// Font atlas: glyphs of DejaVu Sans (regular and bold) rasterized once with FreeType into one alpha
// texture, covering Basic Latin, Latin-1, Latin Extended-A, Cyrillic and common punctuation, so the
// game's Russian, German, French, Spanish and Portuguese texts draw. Also the UTF-8 decoding and the
// text layout the UI and world-space texts share.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"

namespace ew::client {

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas texture coordinates (v down the texture)
    float width = 0, height = 0;           // bitmap size in pixels at the atlas's pixel size
    float bearingX = 0, bearingY = 0;      // pen to bitmap left / baseline to bitmap top
    float advance = 0;
    bool ink = false;  // has visible pixels (space has none)
};

class FontAtlas {
  public:
    enum Style { Regular = 0, Bold = 1 };

    // Rasterizes the character ranges from the regular and bold files (bold falls back to regular when
    // its file is missing). False when the regular file cannot be read.
    bool Load(const std::string& regularPath, const std::string& boldPath, int pixelSize = 32);
    static std::string DefaultRegularPath();
    static std::string DefaultBoldPath();

    bool loaded() const { return !pixels_.empty(); }
    // Whether the font has a glyph of its own for the code point (not the fallback).
    bool Has(char32_t cp, Style s = Regular) const;
    // The glyph of the code point, or of '?' when the font lacks it.
    const Glyph& Find(char32_t cp, Style s = Regular) const;

    int pixelSize() const { return pixelSize_; }
    float ascent() const { return ascent_; }  // pixels above the baseline
    float lineHeight() const { return lineHeight_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }  // width × height alpha, rows top down
    uint8_t AlphaAt(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    size_t glyphCount() const { return glyphs_[0].size() + glyphs_[1].size(); }
    // Sum of alpha over the glyph's rectangle in the atlas (0 for no ink).
    uint64_t InkOf(const Glyph& g) const;

    // The code point ranges rasterized, inclusive.
    static const std::vector<std::pair<char32_t, char32_t>>& Ranges();

  private:
    int pixelSize_ = 0, width_ = 0, height_ = 0;
    float ascent_ = 0, lineHeight_ = 0;
    std::vector<uint8_t> pixels_;
    std::unordered_map<char32_t, Glyph> glyphs_[2];
    Glyph missing_;
};

std::u32string DecodeUtf8(std::string_view s);  // invalid bytes become U+FFFD

// --- layout ---------------------------------------------------------------------------------------

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    float size = 14;  // pixels of the em (font size)
    Color color = Color::white();
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    float lineSpacing = 1;
    bool bold = false;
    bool italic = false;
    bool richText = false;  // <b>, <i>, <color=…>, <size=n>, <sprite …> (an inline picture: the padlock)
    bool wrap = true;       // wrap at the box width (a box width <= 0 never wraps)
    float unitScale = 1;    // pixels per unit of <size=n> tags
};

struct GlyphQuad {
    float x0, y0, x1, y1;  // box coordinates: origin bottom-left of the box, y up
    float u0, v0, u1, v1;
    Color color;
    float skew = 0;       // italic shear: x offset at the top edge
    bool sprite = false;  // an inline picture (<sprite …>) in the box x0..x1, y0..y1, not a glyph
};

// The code point that stands for an inline <sprite …> picture in laid-out text (private use).
constexpr char32_t kInlineSprite = 0xE000;

struct TextLayout {
    std::vector<GlyphQuad> quads;
    float width = 0, height = 0;  // extent of the laid-out text
    int lines = 0;
};

// Lays out UTF-8 text in a box of w × h pixels. Lines break at '\n' and, when wrapping, at spaces
// (a word longer than the line breaks at the box edge).
TextLayout LayoutText(const FontAtlas& font, std::string_view utf8, const TextStyle& style, float w, float h);
// The widest line's width and the total height of the text, with the same rules.
Vector2 MeasureText(const FontAtlas& font, std::string_view utf8, const TextStyle& style, float wrapWidth);

}  // namespace ew::client
