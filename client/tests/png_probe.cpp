// Screenshot checker for the smoke test:
//   client_png_probe FILE X Y W H
// Passes (exit 0) when the image is a drawn frame — its brightness varies across the picture rather
// than being one flat colour — and the box X, Y, W, H (pixels from the top-left) holds light text on a
// darker ground: some bright pixels and some dark ones. Prints what it measured.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/Png.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE X Y W H\n", argv[0]);
        return 2;
    }
    auto img = ew::client::ReadPng(argv[1]);
    if (!img) {
        std::fprintf(stderr, "probe: %s is not a readable PNG\n", argv[1]);
        return 1;
    }
    int bx = std::atoi(argv[2]), by = std::atoi(argv[3]), bw = std::atoi(argv[4]), bh = std::atoi(argv[5]);
    auto lum = [&](int x, int y) {
        const uint8_t* p = img->At(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double sum = 0, sq = 0;
    long n = 0;
    for (int y = 0; y < img->height; y += 2)
        for (int x = 0; x < img->width; x += 2) {
            double l = lum(x, y);
            sum += l, sq += l * l, ++n;
        }
    double mean = sum / n, stddev = std::sqrt(std::max(0.0, sq / n - mean * mean));
    long bright = 0, dark = 0, total = 0;
    for (int y = by; y < by + bh && y < img->height; ++y)
        for (int x = bx; x < bx + bw && x < img->width; ++x) {
            double l = lum(x, y);
            bright += l > 190;
            dark += l < 110;
            ++total;
        }
    double fb = total ? static_cast<double>(bright) / total : 0, fd = total ? static_cast<double>(dark) / total : 0;
    std::printf("probe: %dx%d mean %.1f stddev %.1f; text box bright %.3f dark %.3f\n", img->width, img->height, mean,
                stddev, fb, fd);
    bool frame = stddev > 12;
    bool text = fb > 0.02 && fb < 0.7 && fd > 0.1;
    if (!frame) std::printf("probe: FAIL the frame is (nearly) one flat colour\n");
    if (!text) std::printf("probe: FAIL no light text on a dark ground in the box\n");
    return frame && text ? 0 : 1;
}
