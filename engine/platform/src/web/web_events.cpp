// The event pump of the browser build: the page's touch, mouse, key, focus and visibility events,
// in the platform's neutral form. The browser delivers them between frames, so each is handed on
// as it comes; PumpEvents has nothing left to collect.
#include <emscripten/html5.h>

#include <cctype>
#include <cstring>

#include "engine/core/screen.h"
#include "engine/platform/events.h"
#include "web_platform.h"

namespace jd::platform {
namespace {

constexpr const char* kCanvas = "#canvas";

// Canvas points (CSS pixels from its top-left) to screen pixels, origin bottom-left.
Vector2 ToScreen(double x, double y) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double sx = cssW > 0 ? screen::Width() / cssW : 1.0;
    const double sy = cssH > 0 ? screen::Height() / cssH : 1.0;
    return {static_cast<float>(x * sx), static_cast<float>(screen::Height() - y * sy)};
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        Event ev;
        ev.finger = t.identifier;
        ev.position = ToScreen(t.targetX, t.targetY);
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART: ev.type = Event::Type::FingerDown; break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE: ev.type = Event::Type::FingerMove; break;
            default: ev.type = Event::Type::FingerUp; break;  // ended or cancelled
        }
        DispatchEvent(ev);
    }
    return EM_TRUE;  // no scrolling, no mouse events made up from the touch
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    Event ev;
    ev.position = ToScreen(e->targetX, e->targetY);
    ev.button = e->button == 0 ? 0 : e->button == 2 ? 1 : e->button == 1 ? 2 : e->button;
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN: ev.type = Event::Type::MouseDown; break;
        case EMSCRIPTEN_EVENT_MOUSEUP: ev.type = Event::Type::MouseUp; break;
        default: ev.type = Event::Type::MouseMove; break;
    }
    DispatchEvent(ev);
    return EM_TRUE;
}

int KeyCode(const char* key) {
    if (std::strlen(key) == 1) return std::tolower(static_cast<unsigned char>(key[0]));
    static const struct {
        const char* name;
        int code;
    } kNamed[] = {{"Escape", 27},         {"Enter", 13},         {"Backspace", 8},        {"Tab", 9},
                  {"ArrowRight", 0x4000004F}, {"ArrowLeft", 0x40000050}, {"ArrowDown", 0x40000051},
                  {"ArrowUp", 0x40000052}};
    for (const auto& k : kNamed)
        if (!std::strcmp(key, k.name)) return k.code;
    return 0;
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void*) {
    if (e->repeat) return EM_FALSE;
    const int code = KeyCode(e->key);
    if (code == 0) return EM_FALSE;
    Event ev;
    ev.type = Event::Type::KeyDown;
    ev.key = code;
    DispatchEvent(ev);
    return EM_FALSE;  // the page keeps its own keys (reload, zoom)
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    Event ev;
    ev.type = type == EMSCRIPTEN_EVENT_BLUR ? Event::Type::FocusLost : Event::Type::FocusGained;
    DispatchEvent(ev);
    return EM_FALSE;
}

// A hidden page (another tab, the phone's home screen) is a paused application.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    Event ev;
    ev.type = e->hidden ? Event::Type::FocusLost : Event::Type::FocusGained;
    DispatchEvent(ev);
    return EM_FALSE;
}

}  // namespace

void ListenToPage() {
    static bool listening = false;  // the page has one set of listeners
    if (listening) return;
    listening = true;
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnFocus);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnFocus);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
}

bool PumpEvents() { return !QuitRequested(); }

}  // namespace jd::platform
