#pragma once
// The platform's event pump: every window event of a frame, in the platform's own neutral form,
// is handed to the registered listeners (input handling, window size changes) before the frame
// runs. The window system's own event types stay inside the platform's sources.
#include <cstdint>
#include <functional>

#include "engine/core/math.h"

namespace jd::platform {

struct Event {
    enum class Type {
        Quit,     // the window was closed or the system asked the program to end
        Resized,  // the drawable size changed (already applied to jd::screen)
        FocusLost,
        FocusGained,
        Minimised,
        Restored,
        Hidden,
        Shown,
        EnterBackground,  // the system sent the application to the background
        EnterForeground,
        FingerDown,  // finger, position
        FingerMove,
        FingerUp,
        MouseMove,  // position (never one made up from a finger)
        MouseDown,  // button, position
        MouseUp,
        KeyDown,  // key (first press only; auto-repeat is dropped)
        KeyUp,    // key
        Other,    // anything else the window system sends
    };
    Type type = Type::Other;
    int64_t finger = 0;
    // Pixels of the screen, origin bottom-left (engine/core/screen.h).
    Vector2 position{0, 0};
    int button = 0;  // 0 left, 1 right, 2 middle, then the others in order
    int key = 0;     // printable keys are their lower-case character; see engine/input's key codes
    // Raw window-system kind for the rare listener that needs more (0 when made up by code).
    uint32_t native = 0;
    uint32_t nativeDetail = 0;
};

using EventListenerId = int;

// Listeners are called in registration order, on the main thread, from PumpEvents.
EventListenerId AddEventListener(std::function<void(const Event&)> listener);
void RemoveEventListener(EventListenerId id);

// Hands each pending event to the listeners; returns false once the user asked to quit (window
// closed). DispatchEvent feeds one event through the same path (tests, scripted input).
bool PumpEvents();
// The window system's own events, before they are translated (the development interface layer
// reads them through its own backend). The pointer is valid for the length of the call.
EventListenerId AddNativeEventListener(std::function<void(const void* nativeEvent)> listener);
void RemoveNativeEventListener(EventListenerId id);
// A made-up mouse event, put in the window system's queue as if the user had used the mouse: a
// move also moves the pointer. Position in screen pixels, origin bottom-left. For tests of windows.
void PushMouseEvent(Event::Type type, Vector2 position, int button = 0);
void DispatchEvent(const Event& event);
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
