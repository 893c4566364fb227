#pragma once
// A hidden window with an OpenGL 3.3 context and the renderer on it, shared by the render tests (Mesa's
// software renderer under Xvfb in the test run). `ok` is false, with `error` saying why, when there is no
// display or no such context: the tests then skip.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Renderer.h"
#include "UiBatch.h"
#include "client/Font.h"
#include "client/GameWindow.h"

namespace ew::client {

struct Gpu {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    FontAtlas font;
    UiBatch ui;
    Renderer renderer;
    std::string error;
    bool ok = false;

    void Open(const char* title, int width, int height) {
        if (!DisplayAvailable(&error)) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(context = SDL_GL_CreateContext(window))) {
            error = SDL_GetError();
            return;
        }
        if (!font.Load(FontAtlas::DefaultRegularPath(), FontAtlas::DefaultBoldPath(), 32)) {
            error = "no font";
            return;
        }
        ok = ui.Init(font, &error) && renderer.Init(ui, &error);
    }
    void Close() {
        if (context) {
            renderer.Shutdown();
            ui.Shutdown();
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
    }
};

// The base of a render test fixture: one Gpu, with a window of the fixture's size, is opened before the
// suite's first test and closed after its last. The fixture's SetUp skips when `gpu->ok` is false.
template <int Width, int Height>
class GpuTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gpu = new Gpu;
        gpu->Open("render test", Width, Height);
    }
    static void TearDownTestSuite() {
        gpu->Close();
        delete gpu;
        gpu = nullptr;
    }
    static inline Gpu* gpu = nullptr;
};

}  // namespace ew::client
