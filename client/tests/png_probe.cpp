// Screenshot checker for the smoke tests:
//   client_png_probe FILE.png [--scene NAME] [--min-players N] [--min-travelled METRES]
// Reads the frame and its record FILE.png.txt (written by the game beside the screenshot: the scene, the
// players seen and every interface text drawn with its rectangle). Passes (exit 0) when
//   * the frame is drawn: its brightness varies across the picture and it has many distinct colours,
//     rather than one flat clear colour;
//   * at least one interface text on screen shows as text in the picture: inside its rectangle some
//     pixels stand out from the ground around them (glyph strokes), neither none nor most of them;
//   * the scene (and the number of player objects, when asked) is what was expected;
//   * when asked, some player object was seen moving at least that far (another peer's player walking).
// Prints what it measured, one line per check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/Png.h"

namespace {
struct TextRec {
    std::string canvas, text;
    float x, y, w, h;
};
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.png [--scene NAME] [--min-players N] [--min-travelled METRES]\n",
                     argv[0]);
        return 2;
    }
    std::string file = argv[1], wantScene;
    int minPlayers = -1;
    double minTravelled = -1, travelled = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--scene")
            wantScene = argv[i + 1];
        else if (a == "--min-players")
            minPlayers = std::atoi(argv[i + 1]);
        else if (a == "--min-travelled")
            minTravelled = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "probe: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    auto img = ew::client::ReadPng(file);
    if (!img) {
        std::printf("probe: FAIL %s is not a readable PNG\n", file.c_str());
        return 1;
    }
    std::ifstream rec(file + ".txt");
    if (!rec) {
        std::printf("probe: FAIL no record %s.txt beside the screenshot\n", file.c_str());
        return 1;
    }
    std::string scene;
    int players = -1;
    std::vector<TextRec> texts;
    for (std::string line; std::getline(rec, line);) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
        if (f.size() >= 2 && f[0] == "scene")
            scene = f[1];
        else if (f.size() >= 2 && f[0] == "players")
            players = std::atoi(f[1].c_str());
        else if (f.size() >= 4 && f[0] == "player")
            travelled = std::max(travelled, std::atof(f[3].c_str()));
        else if (f.size() >= 4 && f[0] == "text") {
            TextRec t;
            t.canvas = f[1];
            t.text = f[3];
            if (std::sscanf(f[2].c_str(), "%f %f %f %f", &t.x, &t.y, &t.w, &t.h) == 4) texts.push_back(t);
        }
    }

    auto lum = [&](int x, int y) {
        const uint8_t* p = img->At(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double sum = 0, sq = 0;
    long n = 0;
    std::set<uint32_t> colours;
    for (int y = 0; y < img->height; y += 2)
        for (int x = 0; x < img->width; x += 2) {
            double l = lum(x, y);
            sum += l, sq += l * l, ++n;
            const uint8_t* p = img->At(x, y);
            colours.insert((p[0] >> 2) << 12 | (p[1] >> 2) << 6 | (p[2] >> 2));
        }
    double mean = sum / std::max(1L, n),
           stddev = std::sqrt(std::max(0.0, sq / std::max(1L, n) - mean * mean));
    bool frame = stddev > 8 && colours.size() > 200;
    std::printf("probe: %dx%d frame: mean %.1f stddev %.1f, %zu colours: %s\n", img->width, img->height, mean,
                stddev, colours.size(), frame ? "drawn" : "FAIL one flat colour");

    // A text shows when, inside its rectangle, some pixels differ clearly from the rectangle's median.
    int shown = 0;
    for (const auto& t : texts) {
        // Record rectangles count from the bottom-left; image rows from the top.
        int x0 = std::max(0, static_cast<int>(t.x)), x1 = std::min(img->width, static_cast<int>(t.x + t.w));
        int y0 = std::max(0, static_cast<int>(img->height - (t.y + t.h)));
        int y1 = std::min(img->height, static_cast<int>(img->height - t.y));
        if (x1 - x0 < 4 || y1 - y0 < 4) continue;  // off screen
        std::vector<double> ls;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ls.push_back(lum(x, y));
        std::vector<double> sorted = ls;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        double median = sorted[sorted.size() / 2];
        long ink = 0;
        for (double l : ls) ink += std::abs(l - median) > 60;
        double frac = static_cast<double>(ink) / ls.size();
        bool ok = frac > 0.01 && frac < 0.6;
        shown += ok;
        std::printf("probe: text \"%s\" on %s at %.0f,%.0f %.0fx%.0f: ink %.3f %s\n", t.text.c_str(),
                    t.canvas.c_str(), t.x, t.y, t.w, t.h, frac, ok ? "shows" : "not visible");
    }
    bool text = shown > 0;
    if (!text) std::printf("probe: FAIL no interface text shows on screen\n");
    bool sceneOk = wantScene.empty() || scene == wantScene;
    std::printf("probe: scene \"%s\"%s\n", scene.c_str(),
                sceneOk ? "" : (" FAIL expected \"" + wantScene + "\"").c_str());
    bool playersOk = minPlayers < 0 || players >= minPlayers;
    if (minPlayers >= 0)
        std::printf("probe: %d player object(s)%s\n", players,
                    playersOk ? "" : (" FAIL expected at least " + std::to_string(minPlayers)).c_str());
    bool movedOk = minTravelled < 0 || travelled >= minTravelled;
    if (minTravelled >= 0)
        std::printf("probe: a player moved %.1f m while shown%s\n", travelled,
                    movedOk ? "" : (" FAIL expected at least " + std::to_string(minTravelled)).c_str());
    return frame && text && sceneOk && playersOk && movedOk ? 0 : 1;
}
