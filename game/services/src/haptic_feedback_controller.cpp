/*
 * Gates and sends vibration requests to the haptics engine. Presets pass through Vibrate, which
 * checks mute and spacing; digging goes through OrderContinuous, whose time stamp Update watches
 * to stop the vibration. Both measure the scene's game time.
 */
#include "game/services/haptic_feedback_controller.h"

#include "engine/core/scene.h"
#include "game/core/game_controller.h"

namespace game {

void HapticFeedbackController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("continuesHapticIntensity", continuesHapticIntensity);
    v.Field("continuesHapticSharpness", continuesHapticSharpness);
    v.Field("minimumDurationBetweenHaptics", minimumDurationBetweenHaptics);
    v.Field("isContinuousHapticRunning", isContinuousHapticRunning);
    v.Field("mute", mute);
}

double HapticFeedbackController::GameTime() const {
    const jd::Scene* s = GetScene();
    return s ? s->GetTime().time : 0.0;
}

void HapticFeedbackController::Start() {
    gameController = jd::Ref<GameController>(GameController::Request());
    GameController* gc = gameController.Get();
    // The record can only switch mute on here; a record that is not muted leaves the authored
    // value alone.
    if (gc && gc->GetGameData() && gc->GetGameData()->hapticMuted) {
        mute = true;
        StopContinuesHaptic();
    }
}

void HapticFeedbackController::Update() {
    // With the last order at 10.0 s, the stop comes on the first update past 10.25 s.
    if (isContinuousHapticRunning && GameTime() - lastOrderTime > continuousHapticMinTime) StopContinuesHaptic();
}

void HapticFeedbackController::Vibrate(jd::HapticPattern hapticType) {
    if (mute) return;
    const double now = GameTime();
    // With 0.05 s spacing and a pattern played at 1.00, a request at 1.03 is dropped and one at
    // 1.06 plays. Dropped requests do not move lastHapticTime, so a steady stream cannot block
    // itself.
    if (minimumDurationBetweenHaptics > 0 && now - lastHapticTime < minimumDurationBetweenHaptics) return;
    jd::haptics::PlayPreset(hapticType);
    lastHapticTime = static_cast<float>(now);
}

void HapticFeedbackController::VibrateContinuous(float duration, float intensity, float sharpness) {
    if (mute) return;
    jd::haptics::PlayConstant(intensity, sharpness, duration);
}

void HapticFeedbackController::OrderContinuous() {
    if (mute) return;
    VibrateContinuous(kContinuousOrderSeconds, continuesHapticIntensity, continuesHapticSharpness);
    lastOrderTime = static_cast<float>(GameTime());
    isContinuousHapticRunning = true;
}

void HapticFeedbackController::StopContinuesHaptic() {
    jd::haptics::Stop();
    isContinuousHapticRunning = false;
}

void HapticFeedbackController::MuteHaptic() {
    mute = !mute;
    if (GameController* gc = gameController.Get(); gc && gc->GetGameData()) gc->GetGameData()->hapticMuted = mute;
    // Muting also ends a vibration already under way, since the mute checks only hold back new
    // ones.
    if (mute) StopContinuesHaptic();
}

}  // namespace game
