// PNG files: what the encoder writes decodes to the same pixels, and the decoder refuses damage.
#include <gtest/gtest.h>

#include <zlib.h>

#include "client/Png.h"

using namespace ew::client;

namespace {
// Exercises EncodePng and DecodePng against each other, against fixed header bytes, and against a
// file built by hand with zlib. Pattern supplies a repeatable image whose bytes vary with column,
// row and channel, so swapped or shifted pixels show up as a mismatch. Put32 writes the big-endian
// numbers PNG chunks need, and the filter test uses both to produce a file without calling the
// encoder.
Image Pattern(int w, int h, int channels) {
    Image img{w, h, channels, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                img.pixels.push_back(static_cast<uint8_t>((x * 37 + y * 11 + c * 71) ^ (x * y)));
    return img;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
}  // namespace

TEST(Png, RoundTripsRgbAndRgba) {
    struct {
        int w, h, channels;
    } cases[] = {{1, 1, 4}, {7, 3, 3}, {64, 48, 4}, {333, 2, 3}};
    for (auto c : cases) {
        Image img = Pattern(c.w, c.h, c.channels);
        auto bytes = EncodePng(img);
        ASSERT_FALSE(bytes.empty());
        auto back = DecodePng(bytes);
        ASSERT_TRUE(back.has_value()) << c.w << "x" << c.h;
        EXPECT_EQ(back->width, c.w);
        EXPECT_EQ(back->height, c.h);
        EXPECT_EQ(back->channels, c.channels);
        EXPECT_EQ(back->pixels, img.pixels);
    }
}

TEST(Png, StartsWithTheSignatureAndHeader) {
    auto bytes = EncodePng(Pattern(300, 200, 3));
    // Signature, a data length of 13, then IHDR: width 300 as 1 × 256 + 44, height 200, 8 bits per
    // channel, colour type 2 (RGB).
    const uint8_t head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,   0, 0, 13, 'I', 'H', 'D',
                            'R',  0,   0,   1,   44,   0,    0,    0,    200, 8, 2, 0,  0,   0};
    ASSERT_GE(bytes.size(), sizeof head);
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
}

TEST(Png, RejectsBadInput) {
    EXPECT_TRUE(EncodePng(Image{2, 2, 4, std::vector<uint8_t>(3)}).empty()) << "pixel count does not match";
    EXPECT_TRUE(EncodePng(Image{0, 2, 4, {}}).empty());
    auto good = EncodePng(Pattern(8, 8, 4));
    auto flipped = good;
    flipped[40] ^= 0x10;  // inside the image data: the CRC no longer matches
    EXPECT_FALSE(DecodePng(flipped).has_value());
    auto cut = std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2);
    EXPECT_FALSE(DecodePng(cut).has_value());
    EXPECT_FALSE(DecodePng({1, 2, 3}).has_value());
}

// Other writers use the Sub, Up, Average and Paeth filters; the screenshot checker must read them.
TEST(Png, DecodesEveryRowFilter) {
    const int w = 5, h = 5, ch = 3;
    Image want = Pattern(w, h, ch);
    std::vector<uint8_t> raw;
    size_t stride = w * ch;
    for (int y = 0; y < h; ++y) {
        int filter = y;  // row y uses filter y (0..4)
        raw.push_back(static_cast<uint8_t>(filter));
        for (size_t i = 0; i < stride; ++i) {
            int x = want.pixels[y * stride + i];
            // The neighbours are the same channel one pixel left, above, and above left; those
            // outside the image count as 0.
            int a = i >= ch ? want.pixels[y * stride + i - ch] : 0;
            int b = y > 0 ? want.pixels[(y - 1) * stride + i] : 0;
            int c = (y > 0 && i >= ch) ? want.pixels[(y - 1) * stride + i - ch] : 0;
            int pred = 0;
            if (filter == 1) pred = a;
            if (filter == 2) pred = b;
            // The sum is kept in int: 200 and 100 give 150, where a byte sum would wrap to 44 and
            // give 22.
            if (filter == 3) pred = (a + b) / 2;
            if (filter == 4) {
                // Paeth picks the neighbour closest to a + b - c, ties going to a, then b: 50, 60
                // and 40 give 70, so b is taken.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            }
            // Differences wrap modulo 256: 5 - 250 is stored as 11, and 250 + 11 wraps back to 5.
            raw.push_back(static_cast<uint8_t>(x - pred));
        }
    }
    uLongf zsize = compressBound(raw.size());
    std::vector<uint8_t> z(zsize);
    ASSERT_EQ(compress(z.data(), &zsize, raw.data(), raw.size()), Z_OK);
    // compress replaces the worst-case bound in zsize with the real length, so the unused tail
    // must go.
    z.resize(zsize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, std::vector<uint8_t> data) {
        // The length counts the data alone, while the CRC below also covers the four type bytes.
        Put32(png, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        Put32(png, static_cast<uint32_t>(crc32(0, body.data(), body.size())));
    };
    std::vector<uint8_t> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    auto got = DecodePng(png);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->pixels, want.pixels);
}
