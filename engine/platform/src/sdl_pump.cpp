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
    // With no such window or an empty size the scale stays 1 and only y is flipped. Example: a
    // 360x640 window on a 720x1280 screen scales by 2, so point (90, 160) becomes pixel (180, 1280
    // - 320 = 960).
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

// SDL numbers the buttons left 1, middle 2, right 3, so right and middle swap places here; later
// ones just shift down by one, the first side button 4 becoming 3.
int MouseIndex(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return sdlButton - 1;
    }
}

}  // namespace

namespace detail {

void Translate(const SDL_Event& e, Event* out) {
    Event& o = *out;
    // The caller reuses one Event for the whole queue, so everything is reset first. Cases that
    // break early leave the type at Other: the event still reaches the listeners, carrying its
    // native kind.
    o = Event{};
    o.native = e.type;
    const float w = float(screen::Width()), h = float(screen::Height());
    switch (e.type) {
        case SDL_QUIT:
            o.type = Event::Type::Quit;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            o.type = e.type == SDL_FINGERDOWN ? Event::Type::FingerDown
                     : e.type == SDL_FINGERUP ? Event::Type::FingerUp
                                              : Event::Type::FingerMove;
            o.finger = e.tfinger.fingerId;
            // SDL gives finger positions as fractions of the window from the top left, so no
            // window lookup is needed: (0.25, 0.25) on a 720x1280 screen becomes (180, 960).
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
            // A held key's repeats go out as Other, so listeners see one KeyDown until the KeyUp.
            if (e.key.repeat) break;
            o.type = Event::Type::KeyDown;
            o.key = e.key.keysym.sym;
            break;
        case SDL_KEYUP:
            o.type = Event::Type::KeyUp;
            o.key = e.key.keysym.sym;
            break;
        case SDL_WINDOWEVENT:
            // Stored for every window event, so a listener can still tell apart kinds that share a
            // type or stay Other.
            o.nativeDetail = e.window.event;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) o.type = Event::Type::FocusLost;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) o.type = Event::Type::FocusGained;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                o.type = Event::Type::Resized;
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) o.type = Event::Type::Minimised;
            // Maximising counts as Restored too, which clears the minimised reason for the pause.
            if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
                o.type = Event::Type::Restored;
            if (e.window.event == SDL_WINDOWEVENT_HIDDEN) o.type = Event::Type::Hidden;
            if (e.window.event == SDL_WINDOWEVENT_SHOWN) o.type = Event::Type::Shown;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            o.type = Event::Type::EnterBackground;
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            o.type = Event::Type::EnterForeground;
            break;
        default:
            break;
    }
}

}  // namespace detail

bool PumpEvents() {
    // Without the video subsystem there is no window queue to poll, but the quit flag still
    // decides the result, so RequestQuit works there as well.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event e;
        Event ours;
        while (SDL_PollEvent(&e)) {
            // Native listeners see each event before its translation is dispatched. The queue is
            // drained to the end even after a quit event.
            detail::DispatchNative(&e);
            detail::Translate(e, &ours);
            DispatchEvent(ours);
        }
    }
    return !QuitRequested();
}

// The inverse of WindowToScreen: the event is given in window points with y downwards, and
// Translate turns it back into screen pixels on a later poll. Nothing reaches the listeners during
// this call.
void PushMouseEvent(Event::Type type, Vector2 position, int button) {
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    // Both screen sizes are divisors below, and the window is the one whose GL context is current
    // on the calling thread; without them the request is dropped.
    if (!w || screen::Width() <= 0 || screen::Height() <= 0) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    // With a 360x640 window on a 720x1280 screen, pixel (180, 960) gives x = 180 * 360 / 720 = 90
    // and y = (1280 - 960) * 640 / 1280 = 160. The casts drop fractions, so the round trip can be
    // off by part of a point.
    const int x = static_cast<int>(position.x * float(ww) / float(screen::Width()));
    const int y =
        static_cast<int>((float(screen::Height()) - position.y) * float(wh) / float(screen::Height()));
    SDL_Event e{};
    if (type == Event::Type::MouseMove) {
        // The pointer itself moves, so the window system's mouse state follows as well.
        SDL_WarpMouseInWindow(w, x, y);
        return;
    }
    if (type != Event::Type::MouseDown && type != Event::Type::MouseUp) return;
    e.type = type == Event::Type::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    // Translate looks the window up by this id to find the scale. The mouse id stays 0 from the
    // initialiser, so the event is not taken for one made up from a finger.
    e.button.windowID = SDL_GetWindowID(w);
    e.button.button = static_cast<uint8_t>(button == 1   ? SDL_BUTTON_RIGHT
                                           : button == 2 ? SDL_BUTTON_MIDDLE
                                                         : SDL_BUTTON_LEFT);
    e.button.state = type == Event::Type::MouseDown ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    // SDL copies the event into its queue, so the local may go out of scope.
    SDL_PushEvent(&e);
}

}  // namespace jd::platform
