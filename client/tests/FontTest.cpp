// The font atlas holds real glyphs for every language the game ships, and lays text out in its box.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "client/Font.h"

using namespace ew::client;

namespace {
const FontAtlas* Atlas() {
    static FontAtlas atlas;
    static bool tried = false;
    if (!tried) {
        tried = true;
        atlas.Load(FontAtlas::DefaultRegularPath(), FontAtlas::DefaultBoldPath(), 32);
    }
    return atlas.loaded() ? &atlas : nullptr;
}
#define NEED_FONT()                  \
    const FontAtlas* font = Atlas(); \
    if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
}  // namespace

TEST(Font, CoversTheGameLanguages) {
    NEED_FONT();
    const char* samples[] = {
        "Привет, мир! Ёжик съел щи. ЪЫЬЭЮЯ",  // Russian
        "Größe Übung ÄÖÜ äöü ß",              // German
        "Français: àâæçéèêëîïôœùûüÿ",         // French (œ is Latin Extended-A)
        "Español: ¡¿ñÑáéíóú!",                // Spanish
        "Português: ãõâêôçÃÕ",                // Portuguese
        "ĞğŞşİıŁłŐőŰű",                       // more of Latin Extended-A
        "«…» — “quotes” € №",                 // punctuation the texts use
    };
    for (const char* s : samples) {
        for (char32_t cp : DecodeUtf8(s)) {
            if (cp == U' ') continue;
            for (auto style : {FontAtlas::Regular, FontAtlas::Bold}) {
                EXPECT_TRUE(font->Has(cp, style)) << "U+" << std::hex << static_cast<unsigned>(cp);
                const Glyph& g = font->Find(cp, style);
                EXPECT_TRUE(g.ink);
                EXPECT_GT(font->InkOf(g), 0u)
                    << "U+" << std::hex << static_cast<unsigned>(cp) << " drew nothing";
                EXPECT_GT(g.advance, 0);
            }
        }
    }
}

TEST(Font, DistinctLettersHaveDistinctBitmaps) {
    NEED_FONT();
    // Accented letters must not collapse onto their base letter (or onto the fallback glyph).
    std::set<std::pair<float, float>> seen;
    for (char32_t cp : DecodeUtf8("eéèêëEÉийИЙ?")) {
        const Glyph& g = font->Find(cp);
        EXPECT_TRUE(seen.insert({g.u0, g.v0}).second) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
    // Regular and bold are different glyphs.
    const Glyph &regular = font->Find(U'Ж'), &bold = font->Find(U'Ж', FontAtlas::Bold);
    EXPECT_TRUE(regular.u0 != bold.u0 || regular.v0 != bold.v0);
    EXPECT_GT(bold.advance, regular.advance);
}

TEST(Font, UnknownCharactersUseTheFallback) {
    NEED_FONT();
    EXPECT_FALSE(font->Has(U'漢'));
    EXPECT_EQ(font->Find(U'漢').u0, font->Find(U'?').u0);
    EXPECT_EQ(font->Find(U'漢').v0, font->Find(U'?').v0);
    const Glyph& space = font->Find(U' ');
    EXPECT_FALSE(space.ink);
    EXPECT_GT(space.advance, 0);
}

TEST(Font, DecodesUtf8) {
    EXPECT_EQ(DecodeUtf8("aé€😀"), std::u32string(U"aé€😀"));
    EXPECT_EQ(DecodeUtf8("a\xff"
                         "b"),
              std::u32string(U"a\uFFFDb"));
    EXPECT_EQ(DecodeUtf8("\xd0"), std::u32string(U"\uFFFD"));  // cut sequence
}

TEST(Font, LayoutWrapsAtSpacesAndAligns) {
    NEED_FONT();
    TextStyle st;
    st.size = 20;
    float word = MeasureText(*font, "Костёр", st, 0).x;
    ASSERT_GT(word, 0);
    struct {
        HAlign h;
        float expectLeft;  // where the single short line starts in a 400-wide box
    } aligns[] = {{HAlign::Left, 0}, {HAlign::Center, (400 - word) / 2}, {HAlign::Right, 400 - word}};
    for (auto a : aligns) {
        st.hAlign = a.h;
        TextLayout l = LayoutText(*font, "Костёр", st, 400, 100);
        ASSERT_FALSE(l.quads.empty());
        EXPECT_EQ(l.lines, 1);
        EXPECT_NEAR(l.quads.front().x0, a.expectLeft, 3.0f);  // within a glyph bearing
    }
    st.hAlign = HAlign::Left;
    // Three words in a box that fits about one: three lines, none wider than the box.
    TextLayout l = LayoutText(*font, "Костёр Костёр Костёр", st, word * 1.5f, 200);
    EXPECT_EQ(l.lines, 3);
    EXPECT_LE(l.width, word * 1.5f + 0.01f);
    for (auto& q : l.quads) EXPECT_LE(q.x1, word * 1.5f + 1.0f);
    // Explicit line breaks and no wrapping.
    st.wrap = false;
    EXPECT_EQ(LayoutText(*font, "a\nb\nc", st, 1, 200).lines, 3);
    EXPECT_EQ(LayoutText(*font, "Костёр Костёр Костёр", st, word, 200).lines, 1);
}

TEST(Font, RichTextTagsStyleAndDisappear) {
    NEED_FONT();
    TextStyle st;
    st.size = 20;
    st.richText = true;
    TextLayout tagged =
        LayoutText(*font, "<color=#ff0000>AB</color>C<b>D</b><size=40>E</size>", st, 500, 100);
    ASSERT_EQ(tagged.quads.size(), 5u);  // tags draw nothing
    EXPECT_FLOAT_EQ(tagged.quads[0].color.r, 1);
    EXPECT_FLOAT_EQ(tagged.quads[0].color.g, 0);
    EXPECT_FLOAT_EQ(tagged.quads[2].color.g, 1);  // back to the base colour
    float hC = tagged.quads[2].y1 - tagged.quads[2].y0, hE = tagged.quads[4].y1 - tagged.quads[4].y0;
    EXPECT_NEAR(hE / hC, 2.0f, 0.25f);
    // Unknown tags, or rich text off, are drawn as written.
    EXPECT_EQ(LayoutText(*font, "<wat>x", st, 500, 100).quads.size(), 6u);
    st.richText = false;
    EXPECT_EQ(LayoutText(*font, "<b>x</b>", st, 500, 100).quads.size(), 8u);
}

TEST(Font, VerticalAlignmentPlacesTextInTheBox) {
    NEED_FONT();
    TextStyle st;
    st.size = 20;
    for (auto [v, lo, hi] : {std::tuple{VAlign::Top, 70.0f, 100.0f}, std::tuple{VAlign::Middle, 35.0f, 65.0f},
                             std::tuple{VAlign::Bottom, 0.0f, 30.0f}}) {
        st.vAlign = v;
        TextLayout l = LayoutText(*font, "Hg", st, 200, 100);
        ASSERT_EQ(l.quads.size(), 2u);
        for (auto& q : l.quads) {
            EXPECT_GE(q.y0, lo - 1);
            EXPECT_LE(q.y1, hi + 1);
        }
    }
}

TEST(Font, SpriteTagsBecomeOneInlinePictureInRichTextOnly) {
    NEED_FONT();
    TextStyle st;
    st.size = 20;
    st.richText = true;
    st.wrap = false;
    TextLayout plain = LayoutText(*font, "Room", st, 0, 0);
    TextLayout locked = LayoutText(*font, "Room <sprite index=12>", st, 0, 0);
    int sprites = 0;
    for (const auto& q : locked.quads) sprites += q.sprite;
    ASSERT_EQ(sprites, 1);
    const GlyphQuad& lock = locked.quads.back();
    EXPECT_TRUE(lock.sprite);
    EXPECT_GT(lock.x0, plain.width);  // after the name and the space
    EXPECT_NEAR(lock.x1 - lock.x0, 20 * 0.84f, 0.5f);
    EXPECT_GT(locked.width, plain.width + 20);
    EXPECT_NEAR(MeasureText(*font, "Room <sprite index=12>", st, 0).x, locked.width, 0.5f);
    st.richText = false;  // without rich text the tag is just text
    TextLayout literal = LayoutText(*font, "<sprite index=12>", st, 0, 0);
    for (const auto& q : literal.quads) EXPECT_FALSE(q.sprite);
    EXPECT_GT(literal.quads.size(), 10u);
}
