#include "engine/platform/window.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/platform/events.h"

namespace jd::platform {

namespace {
// The process has one GL context at most; its state is the platform's to keep.
bool gContextCurrent = false;
int gContextGeneration = 0;
SDL_Window* Sdl(void* w) {
    return static_cast<SDL_Window*>(w);
}
}  // namespace

bool GlContextCurrent() {
    return gContextCurrent;
}
int GlContextGeneration() {
    return gContextGeneration;
}

double Now() {
    return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency());
}

std::unique_ptr<Window> Window::Create(const WindowOptions& o, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
        const std::string line = what + ": " + SDL_GetError();
        LogError(line);
        if (error) *error = line;
        return nullptr;
    };
    if (o.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The ES context comes from EGL. Without this, on X11 the video layer first opens a desktop
    // GL context only to read its extension list, which loads and starts the GL driver a second
    // time (tens of milliseconds of the start).
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail("video start-up failed");
    if (!o.headless) {
        // With no display to reach (none, or a stale DISPLAY) the video layer quietly falls back
        // to a driver without windows; a window that nobody can see is a failure, not a run.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        const bool invisible =
            driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        if (invisible && !(asked && std::strcmp(asked, driver) == 0)) {
            const char* display = std::getenv("DISPLAY");
            const std::string line = std::string("cannot open a window: no display can be reached") +
                                     (display && *display ? std::string(" (DISPLAY=") + display + ")"
                                                          : std::string(" (DISPLAY is not set)")) +
                                     "; use --headless to run without one";
            LogError(line);
            if (error) *error = line;
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return nullptr;
        }
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");

    int w = o.width, h = o.height;
    if (!o.headless) {
        // Fit a portrait window inside the usable display, keeping its shape.
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            const float k = std::min({1.f, usable.w * 0.95f / w, usable.h * 0.92f / h});
            w = std::max(1, static_cast<int>(w * k));
            h = std::max(1, static_cast<int>(h * k));
        }
    }
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!o.headless) flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    std::unique_ptr<Window> win(new Window);
    win->headless_ = o.headless;
    win->window_ =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!win->window_) return fail("window creation failed");
    win->context_ = SDL_GL_CreateContext(Sdl(win->window_));
    if (!win->context_) return fail("GL ES 3.0 context creation failed");
    SDL_GL_MakeCurrent(Sdl(win->window_), win->context_);
    if (o.headless) SDL_GL_SetSwapInterval(0);
    win->SyncScreenSize();
    Window* self = win.get();
    win->listener_ = AddEventListener([self](const Event& e) {
        if (e.type == Event::Type::Resized) self->SyncScreenSize();
    });
    gContextCurrent = true;
    ++gContextGeneration;
    return win;
}

Window::~Window() {
    RemoveEventListener(listener_);
    gContextCurrent = false;
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(Sdl(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::DrawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Sdl(window_), &w, &h);
    return w;
}

int Window::DrawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Sdl(window_), &w, &h);
    return h;
}

void Window::SyncScreenSize() {
    screen::SetSize(std::max(1, DrawableWidth()), std::max(1, DrawableHeight()));
}

int Window::PointWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(Sdl(window_), &w, &h);
    return w;
}

int Window::PointHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(Sdl(window_), &w, &h);
    return h;
}

uint32_t Window::Id() const {
    return SDL_GetWindowID(Sdl(window_));
}

void Window::Finish() {
    glFinish();
}

void Window::Present() {
    SDL_GL_SwapWindow(Sdl(window_));
    if (headless_) {
        // The software rasteriser queues whole frames; without waiting, a run that draws faster
        // than it rasterises keeps every queued frame in memory and its timings lie.
        glFinish();
        return;
    }
    // Vsync: 0 off, N waits N display refreshes, -1 the platform's default (on).
    if (const int vsync = app::VSyncCount(); vsync != vsync_) {
        vsync_ = vsync;
        SDL_GL_SetSwapInterval(vsync == 0 ? 0 : (vsync < 0 ? 1 : vsync));
    }
    // With vsync off (or a rate below the display's), hold each frame to the target rate.
    const int fps = app::TargetFrameRate();
    const int target = fps > 0 ? fps : (app::VSyncCount() == 0 ? 60 : 0);
    const uint64_t freq = SDL_GetPerformanceFrequency();
    if (target > 0 && lastPresent_) {
        const uint64_t frameTicks = freq / static_cast<uint64_t>(target);
        for (;;) {
            const uint64_t now = SDL_GetPerformanceCounter();
            if (now - lastPresent_ >= frameTicks) break;
            const uint64_t leftMs = (frameTicks - (now - lastPresent_)) * 1000 / freq;
            if (leftMs > 1) SDL_Delay(static_cast<Uint32>(leftMs - 1));
        }
    }
    lastPresent_ = SDL_GetPerformanceCounter();
}

}  // namespace jd::platform
