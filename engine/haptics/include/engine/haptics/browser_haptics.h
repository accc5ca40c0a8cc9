#pragma once
// Vibration in a browser: the page's vibrate call, where the browser has one (most phones).
// A pattern becomes alternating on/off milliseconds; the call has no amplitude, so pulses too weak
// to feel are left out.
#include "engine/haptics/haptics.h"

namespace jd {

class BrowserHaptics : public HapticsBackend {
public:
    static bool Available();
    void Stop() override;

protected:
    void PlayPulses(const std::vector<HapticPulse>& pulses) override;
};

}  // namespace jd
