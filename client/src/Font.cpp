// FreeType rasterization into a shelf-packed atlas, UTF-8 decoding, rich-text parsing and layout.
#include "client/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace ew::client {

// The characters Load rasterizes, as inclusive ranges. Each range is rendered once per style, so
// adding one enlarges the atlas twice over.
const std::vector<std::pair<char32_t, char32_t>>& FontAtlas::Ranges() {
    static const std::vector<std::pair<char32_t, char32_t>> r = {
        {0x20, 0x7E},      // Basic Latin
        {0xA0, 0xFF},      // Latin-1 Supplement
        {0x100, 0x17F},    // Latin Extended-A
        {0x400, 0x45F},    // Cyrillic (Russian and neighbours)
        {0x2010, 0x2027},  // dashes, quotes, ellipsis, bullet
        {0x20AC, 0x20AC},  // euro
        {0x2116, 0x2116},  // numero
        {0x2190, 0x2193},  // arrows
        {0xFFFD, 0xFFFD},  // replacement character
    };
    return r;
}

std::string FontAtlas::DefaultRegularPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}
std::string FontAtlas::DefaultBoldPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

namespace {
// A rendered glyph waiting for its place in the atlas. The bitmap has to be copied because
// FreeType reuses the face's glyph slot on each load, and places can be given only once all sizes
// are known.
struct Raster {
    char32_t cp;
    int style;
    int w, h, pitch;
    std::vector<uint8_t> bits;
    Glyph g;
};
}  // namespace

// Renders both styles, packs them into one single-channel image and fills the glyph tables. The
// old pixels and glyphs are dropped first, so a failed load leaves the atlas empty. The regular
// font is required, the bold one optional.
bool FontAtlas::Load(const std::string& regularPath, const std::string& boldPath, int pixelSize) {
    pixels_.clear();
    glyphs_[0].clear();
    glyphs_[1].clear();
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return false;
    FT_Face faces[2] = {nullptr, nullptr};
    if (FT_New_Face(lib, regularPath.c_str(), 0, &faces[0]) != 0) {
        FT_Done_FreeType(lib);
        return false;
    }
    if (boldPath.empty() || FT_New_Face(lib, boldPath.c_str(), 0, &faces[1]) != 0) faces[1] = nullptr;
    pixelSize_ = pixelSize;
    std::vector<Raster> rasters;
    for (int s = 0; s < 2; ++s) {
        // Without a bold face the regular one is rendered again under the bold style, so bold text
        // still finds glyphs, only at normal weight.
        FT_Face face = faces[s] ? faces[s] : faces[0];
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
        if (s == 0) {
            // FreeType gives these metrics in 1/64 pixel, so 1216 means 19 pixels. Only the
            // regular face sets them, which gives both styles the same baseline and line height.
            ascent_ = static_cast<float>(face->size->metrics.ascender) / 64.0f;
            lineHeight_ = static_cast<float>(face->size->metrics.height) / 64.0f;
        }
        for (auto [lo, hi] : Ranges())
            for (char32_t cp = lo; cp <= hi; ++cp) {
                // Index 0 means the font has no such character. Skipping it lets Find fall back,
                // instead of storing the font's own missing-glyph box.
                if (FT_Get_Char_Index(face, cp) == 0) continue;
                if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
                FT_GlyphSlot slot = face->glyph;
                Raster r{cp,
                         s,
                         static_cast<int>(slot->bitmap.width),
                         static_cast<int>(slot->bitmap.rows),
                         slot->bitmap.pitch,
                         {},
                         {}};
                // Rows in the FreeType bitmap are pitch bytes apart, which may be more than the
                // width. The copy is packed tightly at w bytes per row.
                for (int y = 0; y < r.h; ++y)
                    for (int x = 0; x < r.w; ++x) r.bits.push_back(slot->bitmap.buffer[y * r.pitch + x]);
                r.g.width = static_cast<float>(r.w);
                r.g.height = static_cast<float>(r.h);
                r.g.bearingX = static_cast<float>(slot->bitmap_left);
                r.g.bearingY = static_cast<float>(slot->bitmap_top);
                r.g.advance = static_cast<float>(slot->advance.x) / 64.0f;
                rasters.push_back(std::move(r));
            }
    }
    for (FT_Face f : faces)
        if (f) FT_Done_Face(f);
    FT_Done_FreeType(lib);

    // Shelf packing, tallest first, with padding so mipmaps do not bleed between glyphs.
    const int pad = 3;
    width_ = 1024;
    std::vector<size_t> order(rasters.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices and leaves the rasters where they are, so at[i] still belongs to rasters[i].
    // Glyphs of similar height share a shelf, which wastes little space above them.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rasters[a].h > rasters[b].h; });
    int x = pad, y = pad, shelf = 0;
    std::vector<std::pair<int, int>> at(rasters.size());
    for (size_t i : order) {
        const Raster& r = rasters[i];
        // With x at 1000, a glyph 30 wide would need 1000 + 30 + 3 = 1033 of 1024 pixels, so it
        // starts a new shelf at the left edge.
        if (x + r.w + pad > width_) {
            x = pad;
            y += shelf + pad;
            shelf = 0;
        }
        at[i] = {x, y};
        x += r.w + pad;
        shelf = std::max(shelf, r.h);
    }
    // The last shelf is not yet part of y, so its height is added here. The 2 extra rows keep the
    // white block clear of the glyphs. The height then doubles from 64 until it fits, so 300
    // needed rows give 512.
    int needed = y + shelf + pad + 2;
    height_ = 64;
    while (height_ < needed) height_ *= 2;
    pixels_.assign(static_cast<size_t>(width_) * height_, 0);
    // A solid white block at the bottom-right corner: UI rectangles sample it so one texture serves all.
    for (int yy = height_ - 2; yy < height_; ++yy)
        for (int xx = width_ - 2; xx < width_; ++xx) pixels_[static_cast<size_t>(yy) * width_ + xx] = 255;
    for (size_t i = 0; i < rasters.size(); ++i) {
        Raster& r = rasters[i];
        auto [gx, gy] = at[i];
        // Stays false for blank glyphs such as the space; LayoutText then advances past them
        // without making a quad.
        bool ink = false;
        for (int yy = 0; yy < r.h; ++yy)
            for (int xx = 0; xx < r.w; ++xx) {
                uint8_t v = r.bits[static_cast<size_t>(yy) * r.w + xx];
                pixels_[static_cast<size_t>(gy + yy) * width_ + gx + xx] = v;
                ink |= v > 0;
            }
        // Texture coordinates can only be worked out now, since they divide by the final atlas
        // height.
        r.g.u0 = static_cast<float>(gx) / width_;
        r.g.v0 = static_cast<float>(gy) / height_;
        r.g.u1 = static_cast<float>(gx + r.w) / width_;
        r.g.v1 = static_cast<float>(gy + r.h) / height_;
        r.g.ink = ink;
        glyphs_[r.style][r.cp] = r.g;
    }
    // The question mark stands in for characters that neither style has.
    auto q = glyphs_[0].find(U'?');
    if (q != glyphs_[0].end()) missing_ = q->second;
    return !glyphs_[0].empty();
}

// Tells whether this exact style holds the character, without the fallbacks that Find goes
// through.
bool FontAtlas::Has(char32_t cp, Style s) const {
    return glyphs_[s].count(cp) > 0;
}

const Glyph& FontAtlas::Find(char32_t cp, Style s) const {
    auto it = glyphs_[s].find(cp);
    if (it != glyphs_[s].end()) return it->second;
    if (s != Regular) return Find(cp, Regular);
    return missing_;
}

uint64_t FontAtlas::InkOf(const Glyph& g) const {
    uint64_t sum = 0;
    // Turns texture coordinates back into pixels. Rounding matters: a product such as 11.9999
    // would lose a column if it were cut off.
    int x0 = static_cast<int>(std::lround(g.u0 * width_)), x1 = static_cast<int>(std::lround(g.u1 * width_));
    int y0 = static_cast<int>(std::lround(g.v0 * height_)),
        y1 = static_cast<int>(std::lround(g.v1 * height_));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += AlphaAt(x, y);
    return sum;
}

// Malformed input never fails the call: a bad byte becomes U+FFFD and decoding resumes at the next
// byte. So 0xC3 followed by the letter A gives U+FFFD and then A, and the letter is not swallowed.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the sequence length. A continuation byte in this
        // place matches none of the patterns and gets 0, as does a lead byte of five bits or more.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. For 0xC3
        // 0xA9 that is 3 shifted by 6, plus 0x29, which makes 0xE9.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// --- layout -----------------------------------------------------------------------------------------

namespace {
// One character with its markup already resolved, so line breaking and placement need not know
// about tags.
struct Char {
    char32_t cp;
    Color color;
    float size;
    bool bold, italic;
};

// Matches names exactly, in lower case, or reads # with 6 or 8 hex digits. It writes out only on
// success.
bool NamedColor(const std::string& name, Color& out) {
    static const std::pair<const char*, Color> names[] = {
        {"white", Color::white()},
        {"black", Color::black()},
        {"red", Color(1, 0, 0)},
        {"green", Color(0, 0.5f, 0)},
        {"lime", Color(0, 1, 0)},
        {"blue", Color(0, 0, 1)},
        {"yellow", Color(1, 0.92f, 0.016f)},
        {"orange", Color(1, 0.65f, 0)},
        {"grey", Color::gray()},
        {"gray", Color::gray()},
        {"cyan", Color(0, 1, 1)},
        {"magenta", Color(1, 0, 1)},
        {"brown", Color(0.65f, 0.16f, 0.16f)},
        {"purple", Color(0.5f, 0, 0.5f)},
    };
    for (auto& [n, c] : names)
        if (name == n) {
            out = c;
            return true;
        }
    if (!name.empty() && name[0] == '#' && (name.size() == 7 || name.size() == 9)) {
        // Reads two digits as 0 to 255 and scales to 0 to 1, so #ff8000 gives 1, 0.502 and 0 with
        // full alpha. stoi throws when it finds no number, which the catch turns into a plain
        // false.
        auto hex = [&](size_t i) { return std::stoi(name.substr(i, 2), nullptr, 16) / 255.0f; };
        try {
            out = Color(hex(1), hex(3), hex(5), name.size() == 9 ? hex(7) : 1.0f);
        } catch (...) {
            return false;
        }
        return true;
    }
    return false;
}

// Decodes the text and applies the tags, giving one styled entry for each character that remains.
// Colours and sizes are stacks, bold and italic are nesting counts, so nested tags return to the
// style around them.
std::vector<Char> Parse(std::string_view utf8, const TextStyle& st) {
    std::u32string text = DecodeUtf8(utf8);
    std::vector<Char> out;
    // The base style sits at the bottom and is never popped, so back() is valid even after surplus
    // closing tags.
    std::vector<Color> colors{st.color};
    std::vector<float> sizes{st.size};
    int bold = st.bold ? 1 : 0, italic = st.italic ? 1 : 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (st.richText && text[i] == U'<') {
            // A < with no > after it is ordinary text.
            size_t close = text.find(U'>', i);
            if (close != std::u32string::npos) {
                std::string tag;
                for (size_t k = i + 1; k < close; ++k)
                    tag.push_back(text[k] < 128 ? static_cast<char>(text[k]) : '?');
                bool known = true;
                Color c;
                if (tag == "b")
                    ++bold;
                else if (tag == "/b")
                    bold = std::max(0, bold - 1);
                else if (tag == "i")
                    ++italic;
                else if (tag == "/i")
                    italic = std::max(0, italic - 1);
                else if (tag.rfind("color=", 0) == 0 && NamedColor(tag.substr(6), c)) {
                    // Alpha is multiplied by that of the base colour, so fading the whole text
                    // also fades its coloured parts.
                    c.a *= st.color.a;
                    colors.push_back(c);
                } else if (tag == "/color") {
                    if (colors.size() > 1) colors.pop_back();
                } else if (tag.rfind("size=", 0) == 0) {
                    try {
                        // The size is held to at least 1 before scaling: size=20 with a unitScale
                        // of 0.5 pushes 10. Text that stof cannot read throws, and the tag is then
                        // shown as written.
                        sizes.push_back(std::max(1.0f, std::stof(tag.substr(5))) * st.unitScale);
                    } catch (...) {
                        known = false;
                    }
                } else if (tag == "/size") {
                    if (sizes.size() > 1) sizes.pop_back();
                } else if (tag.rfind("sprite", 0) == 0) {
                    // Any tag that starts with sprite becomes one placeholder character; the rest
                    // of the tag is not looked at. It takes the current size and colour, and wraps
                    // like a letter.
                    out.push_back({kInlineSprite, colors.back(), sizes.back(), bold > 0, italic > 0});
                } else
                    known = false;
                // An unknown tag or colour falls through, so its < is output as text and the
                // characters after it follow one by one.
                if (known) {
                    i = close;
                    continue;
                }
            }
        }
        // Dropped so that a CR LF pair counts as a single line break.
        if (text[i] == U'\r') continue;
        out.push_back({text[i], colors.back(), sizes.back(), bold > 0, italic > 0});
    }
    return out;
}

struct Line {
    size_t begin, end;  // chars [begin, end)
    float width = 0, size = 0;
};

// Glyph advances are stored at the atlas's pixel size and scaled to the character's: 10 pixels in
// an atlas of 40 become 5 at size 20.
float Advance(const FontAtlas& f, const Char& c) {
    if (c.cp == U'\n') return 0;
    if (c.cp == kInlineSprite) return c.size;  // one em
    return f.Find(c.cp, c.bold ? FontAtlas::Bold : FontAtlas::Regular).advance * c.size / f.pixelSize();
}

// Breaks greedily and returns index ranges into chars. A newline belongs to no line, while the
// space at a wrap stays at the end of the line it closes. There is at least one line, even for
// empty text.
std::vector<Line> BreakLines(const FontAtlas& f, const std::vector<Char>& chars, const TextStyle& st,
                             float w) {
    std::vector<Line> lines;
    bool wrap = st.wrap && w > 0;
    size_t start = 0;
    float x = 0;
    size_t lastSpace = std::string::npos;
    auto finish = [&](size_t end) {
        Line l{start, end};
        // Spaces are held in trail and counted only once something follows them, so trailing
        // spaces do not shift centred or right-aligned lines.
        float lw = 0, trail = 0;
        for (size_t k = start; k < end; ++k) {
            float a = Advance(f, chars[k]);
            if (chars[k].cp == U' ')
                trail += a;
            else {
                lw += trail + a;
                trail = 0;
            }
            l.size = std::max(l.size, chars[k].size);
        }
        // A line without characters takes the base size, so blank lines keep their height.
        if (l.size == 0) l.size = st.size;
        l.width = lw;
        lines.push_back(l);
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].cp == U'\n') {
            finish(i);
            start = i + 1;
            x = 0;
            lastSpace = std::string::npos;
            continue;
        }
        float a = Advance(f, chars[i]);
        // Spaces may hang over the edge and never cause a wrap. The 0.01 absorbs rounding, so text
        // fits a box of its own measured width. The test on start gives a character wider than the
        // box a line of its own, with no empty line before it.
        if (wrap && chars[i].cp != U' ' && x + a > w + 0.01f && i > start) {
            // Breaks after the last space, or before this character if the line has none. With
            // advances of 1 and a width of 4, "ab cd" overflows at d: the line ends at index 3 and
            // c moves down.
            size_t breakAt = (lastSpace != std::string::npos && lastSpace >= start) ? lastSpace + 1 : i;
            finish(breakAt);
            start = breakAt;
            x = 0;
            // Characters carried over to the new line already take up room there, so their width
            // is summed again.
            for (size_t k = start; k < i; ++k) x += Advance(f, chars[k]);
            lastSpace = std::string::npos;
        }
        if (chars[i].cp == U' ') lastSpace = i;
        x += a;
    }
    finish(chars.size());
    return lines;
}

float LineHeight(const FontAtlas& f, float size, const TextStyle& st) {
    return f.lineHeight() * size / f.pixelSize() * st.lineSpacing;
}
}  // namespace

// Places glyph quads in a box of w by h whose origin is the bottom left corner, with y pointing
// up. Text that does not fit is not clipped. With no font loaded the result is empty.
TextLayout LayoutText(const FontAtlas& f, std::string_view utf8, const TextStyle& st, float w, float h) {
    TextLayout out;
    if (!f.loaded()) return out;
    auto chars = Parse(utf8, st);
    auto lines = BreakLines(f, chars, st, w);
    float total = 0;
    for (auto& l : lines) total += LineHeight(f, l.size, st);
    out.height = total;
    out.lines = static_cast<int>(lines.size());
    // The top edge of the first line: for h = 100 and a total of 40 it is 100 at the top, 70 in
    // the middle and 40 at the bottom.
    float top = st.vAlign == VAlign::Top ? h : st.vAlign == VAlign::Middle ? (h + total) * 0.5f : total;
    float y = top;
    for (auto& l : lines) {
        float lh = LineHeight(f, l.size, st);
        // Goes down from the line's top by the ascent plus half of what line spacing adds, so the
        // extra space is split evenly above and below. A height of 30 against a natural 24 moves
        // the baseline by 3.
        float baseline =
            y - f.ascent() * l.size / f.pixelSize() - (lh - f.lineHeight() * l.size / f.pixelSize()) * 0.5f;
        out.width = std::max(out.width, l.width);
        // A line wider than the box gets a negative x when centred or right-aligned.
        float x = st.hAlign == HAlign::Left     ? 0
                  : st.hAlign == HAlign::Center ? (w - l.width) * 0.5f
                                                : w - l.width;
        for (size_t k = l.begin; k < l.end; ++k) {
            const Char& c = chars[k];
            if (c.cp == kInlineSprite) {
                // An em square standing on the baseline, a little below it like a capital's descent.
                GlyphQuad q{};
                q.x0 = x + c.size * 0.08f;
                q.x1 = x + c.size * 0.92f;
                q.y0 = baseline - c.size * 0.08f;
                q.y1 = q.y0 + c.size * 0.84f;
                q.color = c.color;
                q.sprite = true;
                out.quads.push_back(q);
                x += c.size;
                continue;
            }
            const Glyph& g = f.Find(c.cp, c.bold ? FontAtlas::Bold : FontAtlas::Regular);
            float s = c.size / f.pixelSize();
            if (g.ink) {
                GlyphQuad q;
                q.x0 = x + g.bearingX * s;
                q.x1 = q.x0 + g.width * s;
                // bearingY runs from the baseline up to the bitmap's top, so letters with
                // descenders end below the baseline.
                q.y1 = baseline + g.bearingY * s;
                q.y0 = q.y1 - g.height * s;
                q.u0 = g.u0, q.v0 = g.v0, q.u1 = g.u1, q.v1 = g.v1;
                q.color = c.color;
                // The skew grows with the glyph's height, which gives all italic glyphs the same
                // slant. The advance stays that of the upright glyph.
                q.skew = c.italic ? g.height * s * 0.2f : 0;
                out.quads.push_back(q);
            }
            x += g.advance * s;
        }
        y -= lh;
    }
    return out;
}

// Goes through the same parsing and breaking as LayoutText, so both agree on the size for the same
// width. A wrapWidth of 0 or less turns wrapping off.
Vector2 MeasureText(const FontAtlas& f, std::string_view utf8, const TextStyle& st, float wrapWidth) {
    if (!f.loaded()) return {};
    auto chars = Parse(utf8, st);
    auto lines = BreakLines(f, chars, st, wrapWidth);
    Vector2 out;
    for (auto& l : lines) {
        out.x = std::max(out.x, l.width);
        out.y += LineHeight(f, l.size, st);
    }
    return out;
}

}  // namespace ew::client
