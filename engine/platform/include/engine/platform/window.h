#pragma once
// The window and its GL ES 3.0 context on SDL2. Headless runs use SDL's offscreen video driver
// (EGL on Mesa's software rasteriser), so the same renderer draws with no display at all.
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace jd::platform {

struct WindowOptions {
    bool headless = false;
    int width = 720;   // portrait by default; a window is scaled down to fit the display
    int height = 1280;
    std::string title = "Juicy Dig";
};

class Window {
public:
    // nullptr (and *error) if no window or context could be made.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Presents the frame, then waits as the target frame rate asks (windowed runs only).
    void Present();
    int DrawableWidth() const;
    int DrawableHeight() const;
    bool Headless() const { return headless_; }
    SDL_Window* Handle() const { return window_; }
    // Re-reads the drawable size into jd::screen (done on resize events too).
    void SyncScreenSize();

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool headless_ = false;
    int listener_ = 0;
    uint64_t lastPresent_ = 0;
    int vsync_ = -2;  // the swap interval last applied
};

}  // namespace jd::platform
