/*
 * Keeps the listener lists, the quit flag and the pause state that the event pump feeds.
 * DispatchEvent is the single path for translated and scripted events: it updates the quit and
 * pause state first and then calls the listeners, so a listener that asks QuitRequested or
 * ApplicationPaused already sees the effect of the event it is handling. Untranslated events go
 * through DispatchNative and touch neither state.
 */
#include "engine/platform/events.h"

#include <vector>

namespace jd::platform {
namespace {
// The listeners of the process's one event pump (there is one window system connection).
struct Entry {
    EventListenerId id;
    std::function<void(const Event&)> fn;
};
std::vector<Entry>& Listeners() {
    static std::vector<Entry> l;
    return l;
}
struct NativeEntry {
    EventListenerId id;
    std::function<void(const void*)> fn;
};
std::vector<NativeEntry>& NativeListeners() {
    static std::vector<NativeEntry> l;
    return l;
}
// Shared by both lists, so an id names one listener in one list; passing it to the other list's
// remove function erases nothing.
EventListenerId gNextId = 1;
bool gQuit = false;

// Application pause, from the window's events: paused while any of the reasons holds.
struct PauseState {
    // Separate flags because reasons overlap: minimised and unfocused, then focus regained, still
    // leaves the application paused until Restored arrives.
    bool minimised = false, hidden = false, unfocused = false, background = false;
    bool reported = false;  // the state the loop was last told
    bool Paused() const { return minimised || hidden || unfocused || background; }
};
PauseState gPause;

void TrackPause(const Event& e) {
    using T = Event::Type;
    switch (e.type) {
        case T::Minimised:
            gPause.minimised = true;
            break;
        case T::Restored:
            gPause.minimised = false;
            break;
        case T::Hidden:
            gPause.hidden = true;
            break;
        case T::Shown:
            gPause.hidden = false;
            break;
        case T::FocusLost:
            gPause.unfocused = true;
            break;
        case T::FocusGained:
            gPause.unfocused = false;
            break;
        case T::EnterBackground:
            gPause.background = true;
            break;
        case T::EnterForeground:
            gPause.background = false;
            break;
        default:
            break;
    }
}
}  // namespace

EventListenerId AddEventListener(std::function<void(const Event&)> listener) {
    Listeners().push_back({gNextId, std::move(listener)});
    return gNextId++;
}

void RemoveEventListener(EventListenerId id) {
    std::erase_if(Listeners(), [id](const Entry& e) { return e.id == id; });
}

EventListenerId AddNativeEventListener(std::function<void(const void*)> listener) {
    NativeListeners().push_back({gNextId, std::move(listener)});
    return gNextId++;
}

void RemoveNativeEventListener(EventListenerId id) {
    std::erase_if(NativeListeners(), [id](const NativeEntry& e) { return e.id == id; });
}

namespace detail {
void DispatchNative(const void* nativeEvent) {
    // The copy fixes who is called for this event: a listener added during the loop first hears
    // the next one.
    const auto snapshot = NativeListeners();
    for (const auto& l : snapshot) l.fn(nativeEvent);
}
}  // namespace detail

void DispatchEvent(const Event& e) {
    if (e.type == Event::Type::Quit) gQuit = true;
    TrackPause(e);
    // A copy, so listeners may add or remove listeners while being called.
    const auto snapshot = Listeners();
    for (const auto& l : snapshot) l.fn(e);
}

bool QuitRequested() {
    return gQuit;
}

bool ApplicationPaused() {
    return gPause.Paused();
}

bool TakeApplicationPauseChange(bool* paused) {
    const bool now = gPause.Paused();
    // Compares states, not events, so a pause that begins and ends between two calls is not
    // reported.
    if (now == gPause.reported) return false;
    gPause.reported = now;
    if (paused) *paused = now;
    return true;
}
void RequestQuit() {
    gQuit = true;
}

}  // namespace jd::platform
