/*
 * Opens an SDL window with an OpenGL 3.3 core context and runs the game's main loop in it. Open
 * builds the window, font, batch, renderer, input router and optional sound into one Impl, and Run
 * then needs that Impl to exist. Each turn of the loop feeds SDL events to the router, steps the
 * world, syncs sound, prepares and draws a frame, and sleeps until the next deadline. Positions
 * handed to the router are in drawable pixels with the origin at the bottom left, while SDL counts
 * from the top left. A frame is shown one turn after it was drawn, so the order of Prepare, swap
 * and Draw matters.
 */
#include "client/GameWindow.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unordered_map>

#include "AdaptiveResolution.h"
#include "Gl.h"
#include "Renderer.h"
#include "SdlKeys.h"
#include "TouchDraw.h"
#include "UiBatch.h"
#include "client/Font.h"
#include "client/InputRouter.h"
#include "client/Png.h"
#include "client/SoundOutput.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace ew::client {

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool VideoInit(std::string* why) {
    // The early return keeps SDL's per-subsystem count at one when DisplayAvailable has already
    // started video before Open, which matches the single quit in Impl's destructor.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset for the two display names. SDL_VIDEODRIVER skips this
    // test, because a driver chosen by hand may need neither of them.
    if ((!x || !*x) && (!wl || !*wl) && !std::getenv("SDL_VIDEODRIVER")) {
        if (why) *why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    // Hints go in before the subsystem starts. These two stop SDL from turning touches into mouse
    // events and the reverse; otherwise one finger press would reach the router both as a finger
    // and as a mouse button.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (why) *why = std::string("no display: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Builds one tab-separated line per drawn text: the word text, the canvas, the rectangle rounded
// to whole numbers, then the text itself.
std::string CanvasList(const std::vector<DrawnText>& texts) {
    std::string out;
    for (const auto& t : texts) {
        std::string line = t.text;
        // Tabs separate the fields and a newline ends the record, so both become spaces inside the
        // text and a two-line label still takes one line.
        for (auto& c : line)
            if (c == '\n' || c == '\t') c = ' ';
        char buf[96];
        std::snprintf(buf, sizeof buf, "\t%.0f %.0f %.0f %.0f\t", t.rect.x, t.rect.y, t.rect.width,
                      t.rect.height);
        out += "text\t" + t.canvas + buf + line + "\n";
    }
    return out;
}
}  // namespace

bool DisplayAvailable(std::string* why) {
    return VideoInit(why);
}

// Owns everything that lives as long as the window. The world is only borrowed and has to outlive
// it.
struct GameWindow::Impl {
    World* world = nullptr;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    FontAtlas font;
    UiBatch ui;
    Renderer renderer;
    // Stays null when no audio backend could be made, so users have to test it first.
    std::unique_ptr<SoundOutput> sound;
    std::unique_ptr<InputRouter> router;
    // How far each player object has moved while this window showed it (for the screenshot's record).
    struct Track {
        Vector3 last;
        float travelled = 0;
    };
    std::unordered_map<unsigned long, Track> tracks;
    int width = 1, height = 1;     // drawable pixels
    float scaleX = 1, scaleY = 1;  // drawable pixels per window coordinate
    // The mouse mode last given to SDL; Run compares against it and also uses it to decide whether
    // to draw the centre dot.
    bool relative = false;
    double startedAt = -1;  // real time of MarkStarted
    double now = 0;         // real time of the current frame

    // Teardown runs in reverse order of dependence: GL objects are released while their context
    // still exists, then the context goes, then its window. Open's failure paths also come through
    // here with only some parts built, hence the tests on context and window.
    ~Impl() {
        sound.reset();
        if (context) {
            renderer.Shutdown();
            ui.Shutdown();
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // Rereads both sizes, because on a high-DPI display they differ: an 800-wide window with 1600
    // drawable pixels gives scaleX 2. The lower bound of 1 keeps the divisions valid for a zero
    // size. The router must already exist when this is called.
    void UpdateSize() {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &width, &height);
        width = std::max(1, width);
        height = std::max(1, height);
        scaleX = static_cast<float>(width) / std::max(1, ww);
        scaleY = static_cast<float>(height) / std::max(1, wh);
        Screen::Of(*world).SetSize(width, height);
        router->SetScreen(width, height);
    }
    // Scales window coordinates to pixels and flips y. With height 1200 and scaleY 2, a y of 100
    // from the top becomes 1000 from the bottom.
    Vector2 ToScreen(float x, float y) const { return Vector2(x * scaleX, height - y * scaleY); }

    bool HandleEvents();
    void Draw(double realTime, std::vector<DrawnText>* texts, bool crosshair);
    bool Screenshot(const std::string& file, const std::vector<DrawnText>& texts);
};

GameWindow::GameWindow() = default;
GameWindow::~GameWindow() = default;

// Returns false with a message in error, if given, when any required part fails. Failures after
// the Impl is made reset it, which releases whatever was built so far.
bool GameWindow::Open(World& world, const WindowOptions& o, std::string* error) {
    if (!VideoInit(error)) return false;
    impl_ = std::make_unique<Impl>();
    Impl& m = *impl_;
    m.world = &world;
    m.options = o;
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before either exists.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(64, o.width), std::max(64, o.height), flags);
    if (!m.window) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        impl_.reset();
        return false;
    }
    m.context = SDL_GL_CreateContext(m.window);
    if (!m.context) {
        if (error) *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        impl_.reset();
        return false;
    }
    // The version query, the loading of shaders and every later GL call work on the current
    // context, so this comes before them.
    SDL_GL_MakeCurrent(m.window, m.context);
    SDL_GL_SetSwapInterval(0);  // the loop paces itself
    // epoxy gives the version as ten times the major number plus the minor: 31 means 3.1, and the
    // message splits it back with / 10 and % 10.
    if (epoxy_gl_version() < 33) {
        if (error)
            *error = "OpenGL 3.3 is needed; the driver offers " + std::to_string(epoxy_gl_version() / 10) +
                     "." + std::to_string(epoxy_gl_version() % 10);
        impl_.reset();
        return false;
    }
    if (!m.font.Load(FontAtlas::DefaultRegularPath(), FontAtlas::DefaultBoldPath(), 32)) {
        if (error)
            *error = "cannot read the DejaVu Sans font at " + FontAtlas::DefaultRegularPath() +
                     " (install fonts-dejavu-core)";
        impl_.reset();
        return false;
    }
    std::string why;
    // The order is a chain: the batch is initialised with the loaded font and the renderer with
    // the batch. If the batch fails, the renderer is not tried, and why holds the message of the
    // one that failed.
    if (!m.ui.Init(m.font, &why) || !m.renderer.Init(m.ui, &why)) {
        if (error) *error = "shaders failed: " + why;
        impl_.reset();
        return false;
    }
    m.router = std::make_unique<InputRouter>(world, o.touch);
    // Comes after the router is made, because it passes the first screen size to it as well as to
    // the world.
    m.UpdateSize();
    // Missing audio is not an error: a warning is logged, sound stays null and Open still
    // succeeds.
    if (auto backend = MakeOpenAlBackend(&why)) {
        world.logger.Write(LogLevel::Info, "audio: playing through " + backend->Describe());
        m.sound = std::make_unique<SoundOutput>(std::move(backend));
    } else {
        world.logger.Write(LogLevel::Warning, "audio: " + why + "; the game runs silent");
    }
    // Asks SDL for the SDL_TEXTINPUT events that HandleEvents passes on as typed text.
    SDL_StartTextInput();
    world.logger.Write(LogLevel::Info, std::string("window: ") + std::to_string(m.width) + "x" +
                                           std::to_string(m.height) + ", OpenGL " +
                                           reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " (" +
                                           reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ")");
    return true;
}

// Drains the whole event queue for one frame. A quit event returns false at once and leaves the
// later events unread, which is fine as Run then ends.
bool GameWindow::Impl::HandleEvents() {
    SDL_Event e;
    InputRouter& r = *router;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        // One resize by the user can bring both events. UpdateSize derives
                        // everything from the current sizes, so running it twice gives the same
                        // result.
                        UpdateSize();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        r.FocusChanged(false);
                        world->SetApplicationFocus(false);
                        break;
                    case SDL_WINDOWEVENT_LEAVE:
                        r.MouseLeft();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        r.FocusChanged(true);
                        world->SetApplicationFocus(true);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Scancodes name the physical key, not the letter printed on it, so bindings keep
                // their place on other keyboard layouts. Typed characters come separately through
                // SDL_TEXTINPUT.
                Key k = KeyFromScancode(e.key.keysym.scancode);
                if (k != Key::None) r.KeyEvent(k, e.type == SDL_KEYDOWN, e.key.repeat != 0);
                break;
            }
            case SDL_TEXTINPUT:
                r.TextEvent(e.text.text);
                break;
            case SDL_MOUSEMOTION:
                // Mouse events that SDL made from a touch are dropped here too, since the finger
                // cases below already report that touch.
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                // The position is flipped with the height, but the relative movement only changes
                // sign: moving up is negative in SDL and positive for the router.
                r.MouseMotion(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                              Vector2(e.motion.xrel * scaleX, -e.motion.yrel * scaleY));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                                : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                       : MouseButton::Left;
                // The choice above turns unknown buttons into Left, so extra side buttons,
                // numbered above the right one, must leave before the router is called or they
                // would act as left clicks.
                if (e.button.button > SDL_BUTTON_RIGHT) break;
                r.MouseButtonEvent(b, e.type == SDL_MOUSEBUTTONDOWN,
                                   ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                // With natural scrolling SDL reports flipped values; multiplying by -1 restores
                // the usual direction.
                float k = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                r.MouseWheel(Vector2(e.wheel.x * k, e.wheel.y * k));
                break;
            }
            case SDL_FINGERDOWN:
                // Finger positions run from 0 to 1 across the window, so they are multiplied by
                // the drawable size and need no scaleX or scaleY. On 1600x1200, (0.25, 0.25)
                // becomes (400, 900).
                r.FingerDown(static_cast<long long>(e.tfinger.fingerId),
                             Vector2(e.tfinger.x * width, height - e.tfinger.y * height));
                break;
            case SDL_FINGERMOTION:
                r.FingerMotion(static_cast<long long>(e.tfinger.fingerId),
                               Vector2(e.tfinger.x * width, height - e.tfinger.y * height));
                break;
            case SDL_FINGERUP:
                r.FingerUp(static_cast<long long>(e.tfinger.fingerId),
                           Vector2(e.tfinger.x * width, height - e.tfinger.y * height));
                break;
            default:
                break;
        }
    }
    return true;
}

// Layers go from back to front: world, interface, then touch controls and the centre dot. A null
// texts means that no list of drawn texts is wanted.
void GameWindow::Impl::Draw(double realTime, std::vector<DrawnText>* texts, bool crosshair) {
    renderer.Render(*world, width, height, realTime, world->time.deltaTime);
    renderer.DrawInterface(*world, width, height, realTime, texts);
    if (router->touchMode() || crosshair) {
        // Maps one unit to one pixel with the origin at the bottom left, the same space as
        // ToScreen, so the controls are drawn in the coordinates in which touches arrive.
        Matrix4x4 ortho =
            Matrix4x4::Orthographic(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ui.Begin(ortho, height);
        if (router->touchMode()) DrawTouchControls(ui, router->touchControls());
        if (crosshair) {
            // The hidden mouse pointer sits at the centre while looking around: a small dot shows it.
            float r = std::max(2.0f, std::min(width, height) / 260.0f);
            Vector2 c(width * 0.5f, height * 0.5f);
            // A translucent black disc one pixel larger goes first and leaves a dark rim, which
            // keeps the light dot visible on bright ground.
            ui.AddRect(Rect(c.x - r - 1, c.y - r - 1, 2 * r + 2, 2 * r + 2), Color(0, 0, 0, 0.45f),
                       Shape::Ellipse);
            ui.AddRect(Rect(c.x - r, c.y - r, 2 * r, 2 * r), Color(1, 0.97f, 0.9f, 0.9f), Shape::Ellipse);
        }
        ui.End();
        glDisable(GL_BLEND);
    }
}

// Writes the picture, then a text record beside it with the scene, size, players and drawn texts.
// If the picture fails, the record is not attempted.
bool GameWindow::Impl::Screenshot(const std::string& file, const std::vector<DrawnText>& texts) {
    ew::client::Image img;
    img.width = width;
    img.height = height;
    img.channels = 3;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 3);
    // The default alignment pads each row to a multiple of 4 bytes. A width of 101 needs 303 bytes
    // but would take 304, so the rows would shift and run past the end of raw.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The frame is read from the back buffer, so this has to run before the swap, after which that
    // buffer's content is undefined.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    img.pixels.resize(raw.size());
    size_t row = static_cast<size_t>(width) * 3;
    // GL returns the bottom row first and the image wants the top row first, so output row 0 takes
    // raw row height - 1.
    for (int y = 0; y < height; ++y)
        std::copy(raw.begin() + static_cast<long>((height - 1 - y) * row),
                  raw.begin() + static_cast<long>((height - y) * row),
                  img.pixels.begin() + static_cast<long>(y * row));
    if (!WritePng(file, img)) return false;
    std::ofstream side(file + ".txt");
    auto players = world->FindObjectsWithTag("Player");
    side << "scene\t" << world->activeSceneName() << "\n"
         << "size\t" << width << " " << height << "\n"
         << "players\t" << players.size() << "\n";
    for (SceneObject* p : players) {
        Vector3 at = p->transform().position();
        char buf[160];
        std::snprintf(buf, sizeof buf, "\t%.2f %.2f %.2f\t%.2f\n", at.x, at.y, at.z,
                      tracks[p->instanceId()].travelled);
        side << "player\t" << p->name << buf;
    }
    side << CanvasList(texts);
    return static_cast<bool>(side);
}

void GameWindow::MarkStarted() {
    // Only the first call counts, as a negative startedAt means not started. The time is that of
    // the current frame, which Run sets just before beforeStep.
    if (impl_ && impl_->startedAt < 0) impl_->startedAt = impl_->now;
}

// Runs until the world or the user quits, a screenshot is taken or the time limit passes. Returns
// 1 only when the screenshot could not be written, otherwise 0.
int GameWindow::Run(const std::function<void()>& beforeStep) {
    Impl& m = *impl_;
    World& world = *m.world;
    World::Scope scope(world);
    auto start = Clock::now();
    auto next = start;
    auto lastReport = start;
    long reportFrames = 0;
    double reportRender = 0;
    double busyFrom = 0;
    std::vector<double> busy;
    int rc = 0;
    stats_ = {};
    // The last frame drawn is shown (swapped) only after the next step of the world and the renderer's
    // collection of the next frame: a software renderer's threads still draw it meanwhile, and showing
    // it waits for them, so the game's own work runs beside theirs instead of after it.
    bool swapDue = false;
    for (;;) {
        auto frameStart = Clock::now();
        if (!m.HandleEvents()) {
            world.Quit();
            break;
        }
        m.router->FrameStart();
        bool changed = false;
        bool capture = m.router->UpdateCapture(&changed);
        // Comparing with relative as well as testing changed brings SDL back in line if the two
        // ever differ. On release the pointer is put in the middle; the warp takes window
        // coordinates, so 1600 pixels at scale 2 give x = 400.
        if (changed || capture != m.relative) {
            SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
            if (!capture)
                SDL_WarpMouseInWindow(m.window, static_cast<int>(m.width / m.scaleX / 2),
                                      static_cast<int>(m.height / m.scaleY / 2));
            m.relative = capture;
        }
        m.now = Seconds(Clock::now() - start);
        if (beforeStep) beforeStep();
        world.Step();
        // A quit asked for during the step ends the loop before anything more is drawn or swapped.
        if (world.quitRequested()) break;
        if (m.sound) m.sound->Sync(world);
        for (SceneObject* p : world.FindObjectsWithTag("Player")) {
            Vector3 at = p->transform().position();
            // The first sighting only stores the position, so the spawn point adds no distance.
            // After that each frame adds the straight step: from (0, 0, 0) to (3, 0, 4) adds 5.
            // The sum is the path walked, not the distance from the start.
            auto [it, fresh] = m.tracks.try_emplace(p->instanceId(), Impl::Track{at, 0});
            if (!fresh) {
                it->second.travelled += Vector3::Distance(at, it->second.last);
                it->second.last = at;
            }
        }

        double realTime = Seconds(Clock::now() - start);
        // With screenshotAfterStart the clock is -1 until MarkStarted, so no shot can fall due.
        // Started at 12 s with a delay of 3, it fires at the first frame from 15 s on. A negative
        // screenshotAfter turns shots off.
        double shotClock =
            m.options.screenshotAfterStart ? (m.startedAt >= 0 ? realTime - m.startedAt : -1) : realTime;
        bool shot = m.options.screenshotAfter >= 0 && shotClock >= m.options.screenshotAfter;
        auto r0 = Clock::now();
        m.renderer.Prepare(world, world.time.deltaTime);
        // Must stay between Prepare and Draw: Draw writes the next frame into the back buffer, so
        // the previous one has to be shown first. The first turn has nothing to show yet.
        if (swapDue) SDL_GL_SwapWindow(m.window);
        std::vector<DrawnText> texts;
        m.Draw(realTime, shot ? &texts : nullptr, m.relative);
        if (shot) {
            glFinish();
            if (m.Screenshot(m.options.screenshotFile, texts)) {
                std::printf("screenshot: %s (scene %s)\n", m.options.screenshotFile.c_str(),
                            world.activeSceneName().c_str());
            } else {
                std::fprintf(stderr, "emberwood: cannot write the screenshot %s\n",
                             m.options.screenshotFile.c_str());
                rc = 1;
            }
        }
        glFlush();  // the driver starts drawing it now
        swapDue = true;
        // This covers Prepare, the wait in the swap for the previous frame, and the issuing of
        // this one. It is time spent on this thread, not the graphics driver's own drawing time.
        double renderTime = Seconds(Clock::now() - r0);
        ++stats_.frames;
        stats_.renderSeconds += renderTime;
        ++reportFrames;
        reportRender += renderTime;
        auto now = Clock::now();
        stats_.seconds = Seconds(now - start);
        // The rate divides frames by real time, sleep included, while the draw figure averages
        // only renderTime: 120 frames in 2 s with 0.6 s of rendering print 60.0 fps and 5.0 ms.
        if (m.options.fpsReport > 0 && Seconds(now - lastReport) >= m.options.fpsReport) {
            double span = Seconds(now - lastReport);
            const RenderStats& rs = m.renderer.stats();
            std::printf(
                "fps: %.1f (draw %.1f ms/frame, %d meshes, %d culled, %d draw calls, %d particles, %d shadow "
                "casters)\n",
                reportFrames / span, 1000 * reportRender / std::max(1L, reportFrames), rs.meshesDrawn,
                rs.meshesCulled, rs.drawCalls, rs.particles, rs.shadowCasters);
            std::fflush(stdout);
            lastReport = now;
            reportFrames = 0;
            reportRender = 0;
        }
        if (shot) {
            world.Quit();
            break;
        }
        if (m.options.quitAfter >= 0 && stats_.seconds >= m.options.quitAfter) {
            world.Quit();
            break;
        }
        // Pacing: the world's target frame rate, or the default.
        if (!m.options.uncapped) {
            double fps =
                world.time.targetFrameRate > 0 ? world.time.targetFrameRate : m.options.defaultFrameRate;
            if (m.options.adaptiveResolution) {
                // The load of a frame runs from the top of the loop to here and leaves out the
                // pacing sleep, so it can be compared with the frame's time budget.
                busy.push_back(Seconds(now - frameStart));
                if (stats_.seconds - busyFrom >= 1.0) {
                    float scale = m.renderer.resolutionScale();
                    // This next is a scale and hides the deadline of the same name inside the
                    // block. About one second of samples goes into each decision.
                    float next = NextResolutionScale(scale, busy, 1.0 / std::max(1.0, fps));
                    if (next != scale) {
                        m.renderer.SetResolutionScale(next);
                        char line[96];
                        std::snprintf(line, sizeof line,
                                      "render: the world at %.0f %% resolution to keep %.0f fps", next * 100,
                                      fps);
                        world.logger.Write(LogLevel::Info, line);
                    }
                    // Cleared even when the scale stays, so each decision rests only on frames
                    // from its own second.
                    busy.clear();
                    busyFrom = stats_.seconds;
                }
            }
            auto period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / std::max(1.0, fps)));
            // The deadline advances from the previous deadline, not from now, so small delays even
            // out. With a 20 ms period and a deadline of 100, a frame done at 130 keeps 120 and
            // starts the next at once; one done at 150 is more than a period late, so the deadline
            // becomes 150.
            next += period;
            if (next < now - period) next = now;  // fell behind: do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }
    // Taken again because a quit at the top of the loop leaves before the figure inside it is
    // updated.
    stats_.seconds = Seconds(Clock::now() - start);
    return rc;
}

}  // namespace ew::client
