#pragma once
// Inside the platform only: the window system's events in the platform's own form.
#include <SDL2/SDL_events.h>

#include "engine/platform/events.h"

namespace jd::platform::detail {

// Fills *out from a window-system event (positions in screen pixels, origin bottom-left).
void Translate(const SDL_Event& in, Event* out);
// Hands the untranslated event to the native listeners (events.cpp).
void DispatchNative(const void* nativeEvent);

}  // namespace jd::platform::detail
