#pragma once
// The window and its GL ES 3.0 context. Headless runs use an offscreen video driver (EGL on
// Mesa's software rasteriser), so the same renderer draws with no display at all.
//
// There is one window and one GL context per process: the context's state (current or not, and
// a generation that changes with every new context) is kept here, where the renderer reads it.
#include <cstdint>
#include <memory>
#include <string>

namespace jd::platform {

struct WindowOptions {
    bool headless = false;
    int width = 720;  // portrait by default; a window is scaled down to fit the display
    int height = 1280;
    std::string title = "Juicy Dig";
};

class Window {
  public:
    // nullptr (and *error, one line) if no window or context could be made.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Presents the frame; a window then waits as the target frame rate asks. Headless: waits
    // until the frame's drawing is finished (so a slow rasteriser cannot fall behind).
    void Present();
    // Waits until every drawing command given so far has finished.
    void Finish();
    int DrawableWidth() const;
    int DrawableHeight() const;
    // The window's size in window points (differs from the drawable size on dense displays).
    int PointWidth() const;
    int PointHeight() const;
    // The window system's id of this window (events name their window by it).
    uint32_t Id() const;
    bool Headless() const { return headless_; }
    // The window system's window and GL context, for the development interface layer's backend.
    void* NativeWindow() const { return window_; }
    void* NativeContext() const { return context_; }
    // Re-reads the drawable size into jd::screen (done on resize events too).
    void SyncScreenSize();

  private:
    Window() = default;
    void* window_ = nullptr;
    void* context_ = nullptr;
    bool headless_ = false;
    int listener_ = 0;
    uint64_t lastPresent_ = 0;
    int vsync_ = -2;  // the swap interval last applied
};

// Whether a GL ES 3.0 context is current, and the generation of the current one (it changes with
// every new context, so GL names made under an older one are known to be gone).
bool GlContextCurrent();
int GlContextGeneration();

// Seconds since an arbitrary start, from the platform's high-resolution clock.
double Now();

}  // namespace jd::platform
