// Touch, mouse and key events of the page, fed to the platform's input source.
#include <emscripten/html5.h>

#include <cctype>
#include <cstring>

#include "engine/core/screen.h"
#include "engine/input/platform_input.h"
#include "engine/web/browser.h"

namespace jd::web {
namespace {

// Canvas points (CSS pixels from the top-left) to screen pixels, origin bottom-left.
Vector2 ToScreen(double x, double y) {
    // The canvas may be shown at another size than it is drawn. With 400 x 300 CSS pixels for an
    // 800 x 600 screen, (100, 50) scales to (200, 100) and flips to (200, 500). The sizes start at
    // 0, and a size of 0 gives scale 1 instead of a division by zero.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const double sx = cssW > 0 ? screen::Width() / cssW : 1.0;
    const double sy = cssH > 0 ? screen::Height() / cssH : 1.0;
    return {static_cast<float>(x * sx), static_cast<float>(screen::Height() - y * sy)};
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    PlatformInput& in = PlatformInput::Get();
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The list also holds fingers that did nothing in this event; reporting those would repeat
        // their last action.
        if (!t.isChanged) continue;
        const Vector2 p = ToScreen(t.targetX, t.targetY);
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART: in.FingerDown(t.identifier, p); break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE: in.FingerMove(t.identifier, p); break;
            case EMSCRIPTEN_EVENT_TOUCHEND: in.FingerUp(t.identifier, p); break;
            // A touchcancel ends here and drops all input, not just the finger that changed.
            default: in.CancelAll(); break;
        }
    }
    return EM_TRUE;  // no scrolling, no synthesised mouse events
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    PlatformInput& in = PlatformInput::Get();
    const Vector2 p = ToScreen(e->targetX, e->targetY);
    // The browser numbers buttons 0 left, 1 middle, 2 right; extra buttons count as middle too.
    const int button = e->button == 0 ? kMouseLeft : e->button == 2 ? kMouseRight : kMouseMiddle;
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN: in.MouseButton(button, true, p); break;
        case EMSCRIPTEN_EVENT_MOUSEUP: in.MouseButton(button, false, p); break;
        case EMSCRIPTEN_EVENT_MOUSEMOVE: in.MouseMove(p); break;
        default: break;
    }
    return EM_TRUE;
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void*) {
    // A held key repeats its keydown event; this keeps it to one KeyDown per press.
    if (e->repeat) return EM_FALSE;
    int code = 0;
    // The length is in bytes, so this takes single ASCII characters: "A" and "a" both give 'a',
    // while "é" is two bytes and falls through to code 0.
    if (std::strlen(e->key) == 1) {
        code = std::tolower(static_cast<unsigned char>(e->key[0]));
    } else if (!std::strcmp(e->key, "Escape")) {
        code = key::Escape;
    } else if (!std::strcmp(e->key, "Enter")) {
        code = key::Return;
    } else if (!std::strcmp(e->key, "Backspace")) {
        code = key::Backspace;
    } else if (!std::strcmp(e->key, "Tab")) {
        code = key::Tab;
    } else if (!std::strcmp(e->key, "ArrowRight")) {
        code = key::Right;
    } else if (!std::strcmp(e->key, "ArrowLeft")) {
        code = key::Left;
    } else if (!std::strcmp(e->key, "ArrowDown")) {
        code = key::Down;
    } else if (!std::strcmp(e->key, "ArrowUp")) {
        code = key::Up;
    }
    // Code 0 means a key with no mapping, such as "Shift".
    if (code == 0) return EM_FALSE;
    PlatformInput::Get().KeyDown(code);
    return EM_FALSE;  // the page keeps its own keys (reload, zoom)
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    // A release that happens while the window lacks focus may not reach the page, so whatever is
    // held is dropped now.
    PlatformInput::Get().CancelAll();
    return EM_FALSE;
}

}  // namespace

void ListenForInput() {
    const char* canvas = "#canvas";
    emscripten_set_touchstart_callback(canvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(canvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(canvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(canvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(canvas, nullptr, EM_TRUE, OnMouse);
    // Releases are heard on the window, so a drag that starts on the canvas and ends outside it
    // still lets go of the button. Keys are heard there too, so the canvas need not have focus.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnBlur);
}

}  // namespace jd::web
