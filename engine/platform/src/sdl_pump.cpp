// The event pump on the window system: its events translated into the platform's own and handed
// to the listeners (engine/platform/src/events.cpp).
#include <SDL2/SDL.h>

#include "engine/core/screen.h"
#include "engine/platform/events.h"
#include "sdl_events.h"

namespace jd::platform {
namespace {
// Window points to screen pixels, origin bottom-left.
Vector2 WindowToScreen(uint32_t windowId, float x, float y) {
    float sx = 1, sy = 1;
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        if (ww > 0 && wh > 0 && screen::Width() > 0) {
            sx = float(screen::Width()) / ww;
            sy = float(screen::Height()) / wh;
        }
    }
    return {x * sx, float(screen::Height()) - y * sy};
}

int MouseIndex(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return sdlButton - 1;
    }
}

}  // namespace

namespace detail {

void Translate(const SDL_Event& e, Event* out) {
    Event& o = *out;
    o = Event{};
    o.native = e.type;
    const float w = float(screen::Width()), h = float(screen::Height());
    switch (e.type) {
        case SDL_QUIT: o.type = Event::Type::Quit; break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            o.type = e.type == SDL_FINGERDOWN ? Event::Type::FingerDown
                     : e.type == SDL_FINGERUP ? Event::Type::FingerUp
                                              : Event::Type::FingerMove;
            o.finger = e.tfinger.fingerId;
            o.position = {e.tfinger.x * w, (1 - e.tfinger.y) * h};
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // made up from a finger
            o.type = Event::Type::MouseMove;
            o.position = WindowToScreen(e.motion.windowID, float(e.motion.x), float(e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            o.type = e.type == SDL_MOUSEBUTTONDOWN ? Event::Type::MouseDown : Event::Type::MouseUp;
            o.button = MouseIndex(e.button.button);
            o.position = WindowToScreen(e.button.windowID, float(e.button.x), float(e.button.y));
            break;
        case SDL_KEYDOWN:
            if (e.key.repeat) break;
            o.type = Event::Type::KeyDown;
            o.key = e.key.keysym.sym;
            break;
        case SDL_KEYUP:
            o.type = Event::Type::KeyUp;
            o.key = e.key.keysym.sym;
            break;
        case SDL_WINDOWEVENT:
            o.nativeDetail = e.window.event;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) o.type = Event::Type::FocusLost;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) o.type = Event::Type::FocusGained;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                o.type = Event::Type::Resized;
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) o.type = Event::Type::Minimised;
            if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
                o.type = Event::Type::Restored;
            if (e.window.event == SDL_WINDOWEVENT_HIDDEN) o.type = Event::Type::Hidden;
            if (e.window.event == SDL_WINDOWEVENT_SHOWN) o.type = Event::Type::Shown;
            break;
        case SDL_APP_WILLENTERBACKGROUND: o.type = Event::Type::EnterBackground; break;
        case SDL_APP_DIDENTERFOREGROUND: o.type = Event::Type::EnterForeground; break;
        default: break;
    }
}

}  // namespace detail

bool PumpEvents() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event e;
        Event ours;
        while (SDL_PollEvent(&e)) {
            detail::Translate(e, &ours);
            DispatchEvent(ours);
        }
    }
    return !QuitRequested();
}

}  // namespace jd::platform
