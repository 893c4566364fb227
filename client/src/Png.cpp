// Minimal PNG writer and reader on zlib: one IDAT chunk, filter 0 when writing.
#include "client/Png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ew::client {

namespace {
// Written at the start of each encoded image and required by DecodePng.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// PNG stores integers with the most significant byte first, whatever the order of the machine.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
// Reads four bytes, so the caller must have checked that they exist. Widening before the shift
// keeps the top byte out of a sign bit.
uint32_t Get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Appends length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, which is why `start` is taken after the length. An empty IEND thus takes
// 12 bytes.
void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    Put32(out, static_cast<uint32_t>(crc));
}

// Picks the neighbour closest to a + b - c, where a is left, b above and c above left. Ties go to
// a, then b, as the decoder must match the encoder exactly. For 10, 20 and 15 the estimate is 15,
// so c wins.
int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}
}  // namespace

// Returns an empty vector when the image is not 3 or 4 channels, its pixel count does not match
// its size, or compression fails.
std::vector<uint8_t> EncodePng(const Image& img) {
    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
    if (img.width <= 0 || img.height <= 0 || (img.channels != 3 && img.channels != 4) ||
        img.pixels.size() != static_cast<size_t>(img.width) * img.height * img.channels)
        return {};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, static_cast<uint32_t>(img.width));
    Put32(ihdr, static_cast<uint32_t>(img.height));
    // Eight bits per channel, colour type 6 for RGBA or 2 for RGB, then standard compression,
    // standard filtering and no interlacing.
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(img.channels == 4 ? 6 : 2), 0, 0, 0});
    Chunk(out, "IHDR", ihdr);

    size_t stride = static_cast<size_t>(img.width) * img.channels;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * img.height);
    for (int y = 0; y < img.height; ++y) {
        // Each row starts with its filter type; 0 means the bytes are stored as they are.
        raw.push_back(0);
        raw.insert(raw.end(), img.pixels.begin() + y * stride, img.pixels.begin() + (y + 1) * stride);
    }
    // compressBound gives the worst case, so the output fits. compress2 then sets `size` to the
    // length used, and the vector is cut to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(size);
    if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
    z.resize(size);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

// Accepts the 8-bit RGB and RGBA images without interlacing that EncodePng writes, but with any of
// the five row filters. Anything else, or damaged data, gives nullopt.
std::optional<Image> DecodePng(const std::vector<uint8_t>& b) {
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return std::nullopt;
    Image img;
    std::vector<uint8_t> idat;
    bool header = false, end = false;
    size_t p = 8;
    // Twelve bytes are the length, type and checksum around the data. This test also keeps the
    // subtraction below from wrapping when a chunk's length is compared with what is left.
    while (p + 12 <= b.size() && !end) {
        uint32_t len = Get32(&b[p]);
        if (len > b.size() - p - 12) return std::nullopt;
        const uint8_t* type = &b[p + 4];
        const uint8_t* data = &b[p + 8];
        uLong crc = crc32(crc32(0L, Z_NULL, 0), type, len + 4);
        if (crc != Get32(data + len)) return std::nullopt;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (len != 13) return std::nullopt;
            img.width = static_cast<int>(Get32(data));
            img.height = static_cast<int>(Get32(data + 4));
            if (data[8] != 8 || data[12] != 0 || data[10] != 0 || data[11] != 0) return std::nullopt;
            if (data[9] == 6)
                img.channels = 4;
            else if (data[9] == 2)
                img.channels = 3;
            else
                return std::nullopt;
            // Checked before memory is reserved for the pixels, so a header cannot ask for an
            // arbitrarily large image.
            if (img.width <= 0 || img.height <= 0 || img.width > 16384 || img.height > 16384)
                return std::nullopt;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The compressed stream may be split over several IDAT chunks at any byte, so they are
            // joined before inflating. Chunks of other types are skipped once their checksum
            // matches.
            idat.insert(idat.end(), data, data + len);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        }
        p += 12 + len;
    }
    // A file that ends before IEND counts as truncated.
    if (!header || !end) return std::nullopt;
    size_t stride = static_cast<size_t>(img.width) * img.channels;
    std::vector<uint8_t> raw((stride + 1) * img.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // The data must inflate to exactly one filter byte plus one stride per row; both more and less
    // are refused.
    if (uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
        rawSize != raw.size())
        return std::nullopt;
    img.pixels.resize(stride * img.height);
    int bpp = img.channels;
    for (int y = 0; y < img.height; ++y) {
        uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* src = &raw[y * (stride + 1) + 1];
        uint8_t* row = &img.pixels[y * stride];
        // Filters refer to decoded bytes, so rows are rebuilt from top to bottom and `prev` points
        // into the finished output.
        const uint8_t* prev = y > 0 ? &img.pixels[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // The same channel of the pixel to the left. Neighbours outside the image count as
            // zero.
            int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
            int up = prev ? prev[i] : 0;
            int c = prev && i >= static_cast<size_t>(bpp) ? prev[i - bpp] : 0;
            int v;
            switch (filter) {
                case 0:
                    v = src[i];
                    break;
                case 1:
                    v = src[i] + a;
                    break;
                case 2:
                    v = src[i] + up;
                    break;
                case 3:
                    // The sum is taken as int, so it does not wrap before halving: 200 and 101
                    // average to 150.
                    v = src[i] + (a + up) / 2;
                    break;
                case 4:
                    v = src[i] + Paeth(a, up, c);
                    break;
                default:
                    return std::nullopt;
            }
            // Filters work modulo 256, so the cast is part of the decoding: 200 + 100 gives 44.
            row[i] = static_cast<uint8_t>(v);
        }
    }
    return img;
}

bool WritePng(const std::string& path, const Image& image) {
    auto bytes = EncodePng(image);
    // Returning before the file is opened leaves an existing file as it was when encoding fails.
    if (bytes.empty()) return false;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// A file that cannot be opened and one that cannot be decoded both give nullopt.
std::optional<Image> ReadPng(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return DecodePng(bytes);
}

}  // namespace ew::client
