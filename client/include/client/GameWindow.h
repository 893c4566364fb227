#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, the frame loop that feeds device
// input into the world, steps it, plays its sound and draws it, paced to the world's target frame rate.
#include <functional>
#include <memory>
#include <string>

namespace ew {
class World;
}

namespace ew::client {

struct WindowOptions {
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool touch = false;  // draw and use the on-screen touch controls
    std::string title = "Emberwood";
    // Frames per second when the world asks for none (Time::targetFrameRate <= 0).
    int defaultFrameRate = 30;
    bool uncapped = false;  // ignore the target (measuring)
    // When frames take longer than the target allows, draw the world at a lower resolution (down to
    // half) and scale it up; back up when there is time to spare. Off while uncapped.
    bool adaptiveResolution = true;
    // After this many seconds of real time: save the frame as a PNG (and, beside it, FILE.txt with the
    // scene, the player objects with where they are and how far they moved while shown, and the
    // interface texts drawn), then close.
    double screenshotAfter = -1;
    std::string screenshotFile;
    // Count screenshotAfter from MarkStarted() (the automation got into the game) instead of the start.
    bool screenshotAfterStart = false;
    // Log the frame rate every this many seconds (0: never); printed on stdout as "fps: …".
    double fpsReport = 0;
    // Close after this many seconds of real time (measuring); < 0: never.
    double quitAfter = -1;
};

struct FrameStats {
    long frames = 0;
    double seconds = 0;        // real time the loop ran
    double renderSeconds = 0;  // of which drawing and swapping
    double averageFps() const { return seconds > 0 ? frames / seconds : 0; }
};

// Whether a display can be opened; the reason when not.
bool DisplayAvailable(std::string* why);

class GameWindow {
  public:
    GameWindow();
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Opens the window, the GL context, the font and the sound device (silent, and said once in the
    // log, without one). False with the reason when there is no display or no usable OpenGL 3.3.
    bool Open(World& world, const WindowOptions& options, std::string* error);
    // Runs frames until the window is closed, the world quits, or a screenshot / quitAfter ends it.
    // `beforeStep` runs before each world step (the app's automation). Returns 0, or 1 when a
    // requested screenshot could not be written.
    int Run(const std::function<void()>& beforeStep = {});
    const FrameStats& stats() const { return stats_; }
    // The game proper has begun (see WindowOptions::screenshotAfterStart).
    void MarkStarted();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    FrameStats stats_;
};

}  // namespace ew::client
