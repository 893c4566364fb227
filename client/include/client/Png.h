#pragma once
// PNG files for screenshots: an encoder for 8-bit RGB/RGBA images and a decoder for the same kinds
// (all five row filters), used by the tests and the screenshot checker.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ew::client {

struct Image {
    int width = 0, height = 0;
    int channels = 4;             // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;  // rows top to bottom, channels per pixel

    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
};

std::vector<uint8_t> EncodePng(const Image& image);
std::optional<Image> DecodePng(const std::vector<uint8_t>& bytes);

bool WritePng(const std::string& path, const Image& image);
std::optional<Image> ReadPng(const std::string& path);

}  // namespace ew::client
