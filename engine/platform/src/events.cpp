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
void RequestQuit() { gQuit = true; }

}  // namespace jd::platform
