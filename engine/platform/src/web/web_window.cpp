// The window of the browser build: the page's canvas with a WebGL 2 context (GL ES 3.0).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"
#include "web_platform.h"

namespace jd::platform {
namespace {
bool gContextCurrent = false;
// Raised by each successful Create and never lowered, so a value kept from earlier that no longer
// matches means the context has been replaced since.
int gContextGeneration = 0;
constexpr const char* kCanvas = "#canvas";

// clang-format off
EM_JS(double, jd_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });
// clang-format on

void CssSize(double* w, double* h) {
    *w = *h = 0;
    // The sizes are zeroed first because the query can fail without writing them; the drawable
    // sizes then come out as 1.
    emscripten_get_element_css_size(kCanvas, w, h);
}
}  // namespace

bool GlContextCurrent() { return gContextCurrent; }
int GlContextGeneration() { return gContextGeneration; }
double Now() { return emscripten_get_now() / 1000.0; }

std::unique_ptr<Window> Window::Create(const WindowOptions& o, std::string* error) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.depth = true;
    attrs.stencil = false;
    attrs.antialias = true;
    attrs.premultipliedAlpha = false;
    attrs.preserveDrawingBuffer = true;  // pictures of the page read the last frame
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(kCanvas, &attrs);
    // Handles are positive; zero or a negative result code means failure.
    if (ctx <= 0) {
        const std::string line = "GL ES 3.0 context creation failed: this browser has no WebGL 2";
        LogError(line);
        if (error) *error = line;
        return nullptr;
    }
    emscripten_webgl_make_context_current(ctx);
    std::unique_ptr<Window> win(new Window);
    win->headless_ = o.headless;
    // The handle is an integer carried by value in a pointer field; the destructor casts it back,
    // and nothing may dereference it.
    win->context_ = reinterpret_cast<void*>(static_cast<intptr_t>(ctx));
    win->SyncScreenSize();
    ListenToPage();
    gContextCurrent = true;
    ++gContextGeneration;
    return win;
}

// The generation and the page's listeners outlive the window; ListenToPage ignores a second call,
// so a later Create does not register them twice.
Window::~Window() {
    gContextCurrent = false;
    if (context_) emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(context_)));
}

int Window::PointWidth() const {
    double w, h;
    CssSize(&w, &h);
    return static_cast<int>(std::lround(w));
}

int Window::PointHeight() const {
    double w, h;
    CssSize(&w, &h);
    return static_cast<int>(std::lround(h));
}

// The drawing buffer follows the canvas's size on the page times the device's pixel ratio.
int Window::DrawableWidth() const { return std::max(1, static_cast<int>(std::lround(PointWidth() * jd_device_pixel_ratio()))); }
// Rounded twice, points first: a height of 640.4 at ratio 1.5 gives 640, then 960 rather than 961.
// The floor of 1 covers a canvas with no laid-out size.
int Window::DrawableHeight() const { return std::max(1, static_cast<int>(std::lround(PointHeight() * jd_device_pixel_ratio()))); }

void Window::SyncScreenSize() {
    const int w = DrawableWidth(), h = DrawableHeight();
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size(kCanvas, &cw, &ch);
    // Setting a canvas's size clears its drawing buffer even when the value is unchanged, so it is
    // set only on a real difference.
    if (cw != w || ch != h) emscripten_set_canvas_element_size(kCanvas, w, h);
    // The new size is stored before the event goes out, so that listeners reading it do not see
    // the old one.
    if (screen::Width() != w || screen::Height() != h) {
        screen::SetSize(w, h);
        Event e;
        e.type = Event::Type::Resized;
        DispatchEvent(e);
    }
}

uint32_t Window::Id() const { return 1; }

void Window::Finish() {}

// The browser shows the frame when the frame callback returns; the page sets the pace.
void Window::Present() { SyncScreenSize(); }

}  // namespace jd::platform
