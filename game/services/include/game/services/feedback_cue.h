#pragma once
// Feedback cues: a moment of play heard and felt, authored in scene or level data and played
// through the sound and haptics services (so the mute settings always hold).
//
// FeedbackCue plays one clip and one preset vibration. Bind an event or a button's click to its
// Play method, or set playOn to have it follow the end of a level (the session controller's events
// are created afresh at run time, so they cannot be bound in data).
//
// DigFeedback is the sound and feel of digging: bound to the touch carver's onCut it orders
// continuous vibration every frame that cuts and keeps a dig loop playing; bound to onRelease it
// stops the loop when the finger lifts.
#include <span>

#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace game {

enum class HapticCue { None, Selection, Success, Warning, Failure, Light, Medium, Heavy, Soft };
enum class CueMoment { Call, LevelComplete, LevelFail };

class FeedbackCue : public jd::Behaviour {
public:
    jd::AssetRef<jd::AudioClip> clip;  // empty: no sound
    float volume = 1;
    float delay = 0;
    HapticCue haptic = HapticCue::None;
    CueMoment playOn = CueMoment::Call;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void Play();

private:
    void Vibrate();
};

class DigFeedback : public jd::Behaviour {
public:
    jd::AssetRef<jd::AudioClip> clip;
    float volume = 0.6f;

    void Visit(jd::FieldVisitor& v) override;
    void OnDisable() override { Release(); }
    // One frame of cutting.
    void Cut();
    // The finger lifted.
    void Release();
    bool LoopPlaying() const;

private:
    jd::Ref<jd::AudioSource> loop_;
};

void RegisterFeedbackCueTypes();

}  // namespace game

template <>
struct jd::EnumNames<game::HapticCue> {
    static constexpr const char* const values[] = {"None",    "Selection", "Success", "Warning", "Failure",
                                                   "Light",   "Medium",    "Heavy",   "Soft"};
    static constexpr std::span<const char* const> names{values};
};
template <>
struct jd::EnumNames<game::CueMoment> {
    static constexpr const char* const values[] = {"Call", "LevelComplete", "LevelFail"};
    static constexpr std::span<const char* const> names{values};
};
