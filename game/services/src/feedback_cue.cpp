/*
 * Turns game moments into sound and vibration through the two service singletons, doing without
 * either one that is absent. FeedbackCue pairs a one-shot clip with a preset pattern, played on a
 * call or when the game controller reports completion or failure. DigFeedback keeps a loop and a
 * continuous vibration going between repeated Cut calls and a Release.
 */
#include "game/services/feedback_cue.h"

#include "engine/core/registry.h"
#include "game/core/game_controller.h"
#include "game/services/haptic_feedback_controller.h"
#include "game/services/sound_controller.h"

namespace game {

void FeedbackCue::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("clip", clip);
    v.Field("volume", volume);
    v.Field("delay", delay);
    v.Field("haptic", haptic);
    v.Field("playOn", playOn);
}

void FeedbackCue::Start() {
    if (playOn == CueMoment::Call) return;
    GameController* gc = GameController::Instance();
    if (!gc) return;
    jd::PlainEvent& e = playOn == CueMoment::LevelComplete ? gc->onComplete : gc->onFail;
    e.AddListener(this, [this] { Play(); });
}

// Sound and vibration are independent: a cue without a clip still vibrates. The sound service
// waits out the delay for the clip, so the vibration needs a wait of its own.
void FeedbackCue::Play() {
    if (clip.asset)
        if (SoundController* s = SoundController::Instance()) s->PlayAudio(clip.asset, delay, volume);
    // The vibration keeps time with the sound.
    if (delay > 0)
        Invoke([this] { Vibrate(); }, delay);
    else
        Vibrate();
}

void FeedbackCue::Vibrate() {
    HapticFeedbackController* h = HapticFeedbackController::Instance();
    if (!h) return;
    switch (haptic) {
        case HapticCue::None: break;
        case HapticCue::Selection: h->VibrateSelection(); break;
        case HapticCue::Success: h->VibrateSuccess(); break;
        case HapticCue::Warning: h->VibrateWarning(); break;
        case HapticCue::Failure: h->VibrateFailure(); break;
        case HapticCue::Light: h->VibrateLight(); break;
        case HapticCue::Medium: h->VibrateMedium(); break;
        case HapticCue::Heavy: h->VibrateHeavy(); break;
        case HapticCue::Soft: h->VibrateSoft(); break;
    }
}

void DigFeedback::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("clip", clip);
    v.Field("volume", volume);
}

// The source belongs to the shared pool, which may give it to another clip once the loop has
// stopped. Loop flag and clip are therefore compared too, not just whether it plays.
bool DigFeedback::LoopPlaying() const {
    const jd::AudioSource* s = loop_.Get();
    return s && s->IsPlaying() && s->Loop() && s->Clip() == clip.Get();
}

// Made to be called again and again: every call renews the vibration order, while the loop is
// started only if it is not already playing.
void DigFeedback::Cut() {
    if (HapticFeedbackController* h = HapticFeedbackController::Instance()) h->OrderContinuous();
    SoundController* s = SoundController::Instance();
    // The loop is not gated by the service itself; the dig sound respects the setting here.
    if (!s || s->mute || !clip.asset || LoopPlaying()) return;
    loop_ = jd::Ref<jd::AudioSource>(s->PlayLoopAudio(clip.asset, 0, volume));
}

// Stops the source only while it still plays this loop; otherwise a clip that has since taken the
// source over would be cut off.
void DigFeedback::Release() {
    if (jd::AudioSource* s = loop_.Get(); s && LoopPlaying()) s->Stop();
    loop_ = {};
}

void RegisterFeedbackCueTypes() {
    auto& r = jd::TypeRegistry::Get();
    r.Register<FeedbackCue>("FeedbackCue").Method("Play", &FeedbackCue::Play);
    r.Register<DigFeedback>("DigFeedback").Method("Cut", &DigFeedback::Cut).Method("Release", &DigFeedback::Release);
}

}  // namespace game
