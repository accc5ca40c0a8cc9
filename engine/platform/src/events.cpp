#include "engine/platform/events.h"

#include <SDL2/SDL.h>

#include <vector>

namespace jd::platform {
namespace {
struct Entry {
    EventListenerId id;
    std::function<void(const SDL_Event&)> fn;
};
std::vector<Entry>& Listeners() {
    static std::vector<Entry> l;
    return l;
}
EventListenerId gNextId = 1;
bool gQuit = false;

// Application pause, from the window's events: paused while any of the reasons holds.
struct PauseState {
    bool minimised = false, hidden = false, unfocused = false, background = false;
    bool reported = false;  // the state the loop was last told
    bool Paused() const { return minimised || hidden || unfocused || background; }
};
PauseState gPause;

void TrackPause(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED: gPause.minimised = true; break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED: gPause.minimised = false; break;
                case SDL_WINDOWEVENT_HIDDEN: gPause.hidden = true; break;
                case SDL_WINDOWEVENT_SHOWN: gPause.hidden = false; break;
                case SDL_WINDOWEVENT_FOCUS_LOST: gPause.unfocused = true; break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: gPause.unfocused = false; break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND: gPause.background = true; break;
        case SDL_APP_DIDENTERFOREGROUND: gPause.background = false; break;
        default: break;
    }
}
}  // namespace

EventListenerId AddEventListener(std::function<void(const SDL_Event&)> listener) {
    Listeners().push_back({gNextId, std::move(listener)});
    return gNextId++;
}

void RemoveEventListener(EventListenerId id) {
    std::erase_if(Listeners(), [id](const Entry& e) { return e.id == id; });
}

void DispatchEvent(const SDL_Event& e) {
    if (e.type == SDL_QUIT) gQuit = true;
    TrackPause(e);
    // A copy, so listeners may add or remove listeners while being called.
    const auto snapshot = Listeners();
    for (const auto& l : snapshot) l.fn(e);
}

bool PumpEvents() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) DispatchEvent(e);
    }
    return !gQuit;
}

bool QuitRequested() { return gQuit; }

bool ApplicationPaused() { return gPause.Paused(); }

bool TakeApplicationPauseChange(bool* paused) {
    const bool now = gPause.Paused();
    if (now == gPause.reported) return false;
    gPause.reported = now;
    if (paused) *paused = now;
    return true;
}
void RequestQuit() { gQuit = true; }

}  // namespace jd::platform
