#pragma once
// HapticFeedbackController: the scene singleton through which the game vibrates. Preset patterns go
// through one gate (the mute setting, then a minimum spacing on scaled game time; a request that
// comes too early is dropped, not queued); constant vibrations skip the spacing. It owns the
// vibration mute setting, stored in the player's record as hapticMuted.
//
// Continuous vibration (digging): a caller orders it every frame it wants it with
// OrderContinuous; the per-frame rule stops it once continuousHapticMinTime has passed since the
// last order, so it ends shortly after the last cut.
#include <span>

#include "engine/core/fields.h"
#include "engine/haptics/haptics.h"
#include "game/core/singleton.h"

namespace game {

class GameController;

class HapticFeedbackController : public Singleton<HapticFeedbackController> {
public:
    float continuesHapticIntensity = 1.0f;
    float continuesHapticSharpness = 0.5f;
    float minimumDurationBetweenHaptics = 0.05f;  // seconds; 0 or less: no spacing
    bool isContinuousHapticRunning = false;
    bool mute = false;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void VibrateSelection() { Vibrate(jd::HapticPattern::Selection); }
    void VibrateSuccess() { Vibrate(jd::HapticPattern::Success); }
    void VibrateWarning() { Vibrate(jd::HapticPattern::Warning); }
    void VibrateFailure() { Vibrate(jd::HapticPattern::Failure); }
    void VibrateLight() { Vibrate(jd::HapticPattern::LightImpact); }
    void VibrateMedium() { Vibrate(jd::HapticPattern::MediumImpact); }
    void VibrateHeavy() { Vibrate(jd::HapticPattern::HeavyImpact); }
    void VibrateSoft() { Vibrate(jd::HapticPattern::SoftImpact); }
    void VibrateContinuous(float duration, float intensity, float sharpness);
    void StopContinuesHaptic();
    void MuteHaptic();

    // One frame's order of continuous vibration (digging): a short constant pattern with the
    // authored intensity and sharpness, and the automatic stop armed.
    void OrderContinuous();

    // The gate; internal, public for the tests and the feedback cues.
    void Vibrate(jd::HapticPattern hapticType);
    float LastHapticTime() const { return lastHapticTime; }

    static constexpr float kContinuousOrderSeconds = 0.1f;

private:
    double GameTime() const;

    jd::Ref<GameController> gameController;
    float lastHapticTime = 0;
    float continuousHapticMinTime = 0.25f;
    float lastOrderTime = 0;
};

}  // namespace game
