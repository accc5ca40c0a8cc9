#pragma once
// The platform's event pump: every SDL event of a frame is handed to the registered listeners
// (input handling, window size changes) before the frame runs.
#include <SDL2/SDL_events.h>

#include <functional>

namespace jd::platform {

using EventListenerId = int;

// Listeners are called in registration order, on the main thread, from PumpEvents.
EventListenerId AddEventListener(std::function<void(const SDL_Event&)> listener);
void RemoveEventListener(EventListenerId id);

// Hands each pending event to the listeners; returns false once the user asked to quit (window
// closed, SDL_QUIT). Also used by tests to feed synthetic events through the same path.
bool PumpEvents();
void DispatchEvent(const SDL_Event& event);
bool QuitRequested();
void RequestQuit();

// Whether the application is paused: its window minimised, hidden or out of focus, or the system
// sent it to the background. The pump follows the window's events; only changes count, so a
// minimise that also takes the focus away pauses once.
bool ApplicationPaused();
// The change of the paused state since the last call: true and *paused set when it changed.
// The application loop hands it to the scene (Scene::SendApplicationPause).
bool TakeApplicationPauseChange(bool* paused);

}  // namespace jd::platform
