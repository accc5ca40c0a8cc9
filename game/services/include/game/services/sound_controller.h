#pragma once
// SoundController: the scene singleton through which clips are played. It keeps a pool of audio
// sources that grows on demand (never shrinks), plays one-shots after a delay and loops at once,
// stops every pooled source whenever a level has been loaded, and owns the sound mute setting,
// stored in the player's record as audioMuted.
//
// The mute setting is read only when a one-shot is asked for: a clip already waiting out its delay
// plays even if sound is muted meanwhile. Loops are not gated by it (their caller holds the source
// and stops it); muting stops every pooled source.
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "game/core/singleton.h"

namespace game {

class GameController;

class SoundController : public Singleton<SoundController> {
public:
    std::vector<jd::Ref<jd::AudioSource>> AudioSources;
    bool mute = false;
    bool muteInDebug = true;  // true: the pool writes none of its diagnostic lines

    void Visit(jd::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;

    void PlayAudio(std::shared_ptr<jd::AudioClip> clip, float setDelay, float volume);
    // The source playing the loop; nullptr without a clip.
    jd::AudioSource* PlayLoopAudio(std::shared_ptr<jd::AudioClip> clip, float setDelay, float volume);
    void MuteAudio();

    // Internal to the service; public for the tests.
    jd::Routine PlayAudioCoroutine(std::shared_ptr<jd::AudioClip> clip, float delay, float volume);
    jd::AudioSource* GetAudioSource();
    void StopAllAudioSource();

private:
    jd::Ref<GameController> gameController;
};

}  // namespace game
