/*
 * Plays clips on a shared pool of audio sources. Awake gathers the sources already under this
 * node; GetAudioSource then hands out the first idle one or adds another. One-shots reach it
 * through a delayed routine, loops directly. Level loads and muting stop the whole pool.
 */
#include "game/services/sound_controller.h"

#include "engine/core/log.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"

namespace game {

void SoundController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("AudioSources", AudioSources);
    v.Field("mute", mute);
    v.Field("muteInDebug", muteInDebug);
}

namespace {
// Depth first, by the nodes' own active flags: while a subtree is being created its children may
// not be marked active in the hierarchy yet.
void CollectSources(jd::Node* n, std::vector<jd::Ref<jd::AudioSource>>& out) {
    // An inactive node hides its whole subtree from the pool, active children included.
    if (!n->ActiveSelf()) return;
    std::vector<jd::AudioSource*> here;
    n->GetComponents(here);
    for (jd::AudioSource* s : here) out.push_back(jd::Ref<jd::AudioSource>(s));
    for (size_t i = 0; i < n->ChildCount(); ++i) CollectSources(n->GetChild(i), out);
}
}  // namespace

void SoundController::Awake() {
    Singleton<SoundController>::Awake();
    // The sources on this node and its active descendants, in hierarchy order.
    AudioSources.clear();
    CollectSources(GetNode(), AudioSources);
}

void SoundController::Start() {
    // Listens only if a level controller already exists at this point.
    if (LevelController* lc = LevelController::Instance())
        lc->onLevelLoaded.AddListener(this, [this] { StopAllAudioSource(); });
    gameController = jd::Ref<GameController>(GameController::Request());
    GameController* gc = gameController.Get();
    // As with vibration, the record can only switch mute on here.
    if (gc && gc->GetGameData() && gc->GetGameData()->audioMuted) {
        mute = true;
        StopAllAudioSource();
    }
}

void SoundController::PlayAudio(std::shared_ptr<jd::AudioClip> clip, float setDelay, float volume) {
    if (mute) return;
    StartRoutine(PlayAudioCoroutine(std::move(clip), setDelay, volume));
}

jd::Routine SoundController::PlayAudioCoroutine(std::shared_ptr<jd::AudioClip> clip, float delay, float volume) {
    co_await jd::WaitSeconds(delay);
    // The source is picked after the delay, not when the clip is asked for, so a waiting clip
    // keeps no source busy.
    jd::AudioSource* source = GetAudioSource();
    source->SetClip(clip);
    source->SetLoop(false);
    source->SetVolume(volume);
    source->Play();
}

// The delay is ignored: loops start at once. The returned source stays in the pool and may be
// given to another clip once it stops, so a caller should check what it plays before stopping it
// later.
jd::AudioSource* SoundController::PlayLoopAudio(std::shared_ptr<jd::AudioClip> clip, float, float volume) {
    jd::AudioSource* source = GetAudioSource();
    source->SetClip(std::move(clip));
    source->SetLoop(true);
    source->SetVolume(volume);
    source->Play();
    return source;
}

jd::AudioSource* SoundController::GetAudioSource() {
    for (const jd::Ref<jd::AudioSource>& ref : AudioSources) {
        jd::AudioSource* s = ref.Get();
        if (!s) continue;  // went with its node
        if (s->IsPlaying()) {
            if (!muteInDebug) jd::LogInfo(s->GetNode()->Name() + " is playing. Continuing...");
            continue;
        }
        if (!muteInDebug) jd::LogInfo(s->GetNode()->Name() + " is available. Settling in.");
        // The source is not reserved; it counts as busy only once the caller plays it.
        return s;
    }
    if (!muteInDebug) jd::LogInfo("There are no available Audio Sources. Creating a new one...");
    jd::Node* node = GetScene()->CreateNode("New Audio Source", GetNode());
    node->SetLocalPosition({0, 0, 0});
    jd::AudioSource* s = node->AddComponent<jd::AudioSource>();
    // Joining the pool makes the new source reusable: if two sources are both playing, a third is
    // created, and later calls can find it idle.
    AudioSources.push_back(jd::Ref<jd::AudioSource>(s));
    return s;
}

void SoundController::StopAllAudioSource() {
    // Stops loops and one-shots alike; entries whose source is gone are passed over.
    for (const jd::Ref<jd::AudioSource>& ref : AudioSources)
        if (jd::AudioSource* s = ref.Get()) s->Stop();
}

void SoundController::MuteAudio() {
    mute = !mute;
    // Without game data the setting still changes, but only for this controller's lifetime.
    if (GameController* gc = gameController.Get(); gc && gc->GetGameData()) gc->GetGameData()->audioMuted = mute;
    if (mute) StopAllAudioSource();
}

}  // namespace game
