/*
 * Plays haptic patterns through the browser's vibrate call by flattening pulses into a list of on
 * and off milliseconds. In builds without Emscripten the same methods exist but do nothing, and
 * Available returns false.
 */
#include "engine/haptics/browser_haptics.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <algorithm>
#include <cmath>

// clang-format off
EM_JS(int, jd_vibrate_available, (), {
    return (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') ? 1 : 0;
});
// The pointer is a byte address while HEAP32 is indexed in 4-byte steps, hence the shift by 2.
// Exceptions from the browser are swallowed, so a refused vibration never reaches the game.
EM_JS(void, jd_vibrate, (const int* ms, int count), {
    if (typeof navigator === 'undefined' || typeof navigator.vibrate !== 'function') return;
    var pattern = [];
    for (var i = 0; i < count; i++) pattern.push(HEAP32[(ms >> 2) + i]);
    try { navigator.vibrate(pattern.length === 1 ? pattern[0] : pattern); } catch (e) {}
});
// clang-format on

namespace jd {

bool BrowserHaptics::Available() { return jd_vibrate_available() != 0; }

void BrowserHaptics::Stop() {
    // A vibration of 0 ms cancels the one that is running.
    const int zero = 0;
    jd_vibrate(&zero, 1);
}

void BrowserHaptics::PlayPulses(const std::vector<HapticPulse>& pulses) {
    constexpr float kFelt = 0.15f;  // amplitudes below this are too weak to feel as a full buzz
    int ms[32];
    int n = 0;
    int pendingGap = 0;
    for (const HapticPulse& p : pulses) {
        // The first pulse takes one slot and each later one two, so at most 16 pulses (31 entries)
        // fit and the rest are dropped.
        if (n + 2 > 32) break;
        pendingGap += static_cast<int>(std::lround(p.delay * 1000));
        if (p.amplitude < kFelt) {
            // A skipped pulse still takes up time, so its duration joins the pause and later
            // pulses keep their place.
            pendingGap += static_cast<int>(std::lround(p.duration * 1000));
            continue;
        }
        // Any delay before the first felt pulse is dropped. The Success preset becomes 30, 60, 40:
        // buzz, pause, buzz.
        if (n > 0) ms[n++] = pendingGap;  // the pattern starts with a pulse, then pause, pulse...
        pendingGap = 0;
        ms[n++] = std::max(1, static_cast<int>(std::lround(p.duration * 1000)));
    }
    if (n > 0) jd_vibrate(ms, n);
}

}  // namespace jd
#else
namespace jd {
bool BrowserHaptics::Available() { return false; }
void BrowserHaptics::Stop() {}
void BrowserHaptics::PlayPulses(const std::vector<HapticPulse>&) {}
}  // namespace jd
#endif
