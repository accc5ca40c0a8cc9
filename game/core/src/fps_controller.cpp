/*
 * Applies the configured frame rate once at start, then rewrites the label on each update from the
 * unscaled frame time.
 */
#include "game/core/fps_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/app.h"
#include "engine/core/time.h"

namespace game {

void FPSController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("targetFPS", targetFPS);
    v.Field("fpsText", fpsText);
}

void FPSController::Start() {
    jd::app::SetTargetFrameRate(targetFPS);
    jd::app::SetVSyncCount(0);  // the target frame rate governs
}

void FPSController::Update() {
    if (jd::Text* t = fpsText.Get()) t->SetText(FpsLabel(GetTime().unscaledDeltaTime));
}

std::string FPSController::FpsLabel(float unscaledDelta) {
    // The negated comparison also catches NaN, along with zero and negative deltas.
    if (!(unscaledDelta > 0)) return "FPS: 0";
    // In single precision, like the clock itself: 1 / 0.05f rounds to exactly 20.
    const float rate = 1.f / unscaledDelta;
    // Converting a float beyond int's range is undefined, so huge rates, infinity included, stop
    // at the largest int.
    if (rate >= static_cast<float>(std::numeric_limits<int>::max()))
        return "FPS: " + std::to_string(std::numeric_limits<int>::max());
    return "FPS: " + std::to_string(static_cast<int>(std::trunc(rate)));
}

}  // namespace game
