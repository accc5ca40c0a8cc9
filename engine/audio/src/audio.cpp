/*
 * Plays clips through one process-wide backend, which sources reach by voice id. AudioSource
 * starts a voice, keeps its id and hands it back to stop it, change its volume or ask whether it
 * still sounds. AudioSystem passes the scene's unscaled time to the backend, and the null backend
 * ends its voices by that clock alone. The recorder adds a log on top of the null backend, and
 * WriteWav stands apart from playback.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace jd {

// ---- null backend ----

VoiceId NullAudio::Play(const std::shared_ptr<AudioClip>& clip, float, bool loop) {
    if (!clip) return 0;
    // A clip of 22050 samples at 44100 Hz started when now_ is 2.0 ends at 2.5.
    const double end = loop ? std::numeric_limits<double>::infinity() : now_ + clip->Length();
    voices_.push_back({next_, end});
    return next_++;
}

void NullAudio::Stop(VoiceId voice) {
    std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

void NullAudio::Tick(double realTime) {
    // Its own clock, advanced by the real time that passed: a new scene's clock starting again
    // from zero does not make old sounds play longer.
    if (realTime > lastTick_) now_ += realTime - lastTick_;
    // Stored even when the clock went back. After 10.0, a tick at 0.1 adds nothing, and the next
    // at 0.2 adds 0.1.
    lastTick_ = realTime;
    std::erase_if(voices_, [&](const Voice& v) { return v.endsAt <= now_; });  // finished
}

bool NullAudio::IsPlaying(VoiceId voice) const {
    for (const Voice& v : voices_)
        if (v.id == voice) return now_ < v.endsAt;
    return false;
}

// ---- recorder ----

VoiceId AudioRecorder::Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) {
    // A null clip is logged too, with an empty name, although the call then returns 0.
    entries.push_back({Entry::Play, clip ? clip->name : std::string(), loop, volume});
    return NullAudio::Play(clip, volume, loop);
}

// The check must come before the base call, which erases the voice.
void AudioRecorder::Stop(VoiceId voice) {
    // Only voices that were playing: a source stops itself before every play.
    if (IsPlaying(voice)) entries.push_back({Entry::Stop, {}, false, 0});
    NullAudio::Stop(voice);
}

std::vector<std::string> AudioRecorder::Played() const {
    std::vector<std::string> out;
    for (const Entry& e : entries)
        if (e.kind == Entry::Play) out.push_back(e.clip);
    return out;
}

namespace audio {
namespace {
// Built on first use and never left null, since SetBackend swaps null for a new NullAudio.
std::shared_ptr<AudioBackend>& Slot() {
    static std::shared_ptr<AudioBackend> b = std::make_shared<NullAudio>();
    return b;
}
}  // namespace
AudioBackend& Backend() { return *Slot(); }
void SetBackend(std::shared_ptr<AudioBackend> backend) {
    Slot() = backend ? std::move(backend) : std::make_shared<NullAudio>();
}
AudioBackend& UseBestBackend() {
    if (auto m = OpenDeviceBackend()) {
        SetBackend(std::shared_ptr<AudioBackend>(std::move(m)));
    } else {
        SetBackend(nullptr);
    }
    return Backend();
}
}  // namespace audio

// ---- audio source ----

void AudioSource::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("clip", clip);
    v.Field("volume", volume);
    v.Field("loop", loop);
    v.Field("playOnAwake", playOnAwake);
}

void AudioSource::OnEnable() {
    if (Scene* s = GetScene()) s->Sys<AudioSystem>();
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

// The name is read before the pointer is moved away. A voice already sounding keeps its old clip
// until the next Play.
void AudioSource::SetClip(std::shared_ptr<AudioClip> c) {
    clip.name = c ? c->name : "";
    clip.asset = std::move(c);
}

void AudioSource::SetVolume(float v) {
    volume = v;
    if (voice_) audio::Backend().SetVolume(voice_, v);
}

void AudioSource::Play() {
    // Keeps a source to one voice at most; with no clip set, Play still silences the old one.
    Stop();
    if (!clip.asset) return;
    voice_ = audio::Backend().Play(clip.asset, volume, loop);
}

void AudioSource::Stop() {
    if (voice_) audio::Backend().Stop(voice_);
    voice_ = 0;
}

// voice_ stays set after a clip runs out by itself, so the backend has to be asked.
bool AudioSource::IsPlaying() const { return voice_ && audio::Backend().IsPlaying(voice_); }

void AudioSystem::Run(Phase, Scene& scene, float) { audio::Backend().Tick(scene.GetTime().unscaledTime); }

bool WriteWav(const AudioClip& clip, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(clip.samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 100 samples give 200 data bytes, 236 here
    // and a file of 244.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(clip.sampleRate));
    // Bytes per second, at two bytes a sample: 88200 for 44100 Hz.
    u32(uint32_t(clip.sampleRate) * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(clip.samples.data(), 2, clip.samples.size(), f);
    return std::fclose(f) == 0;
}

void RegisterAudioTypes() { TypeRegistry::Get().Register<AudioSource>("AudioSource"); }

}  // namespace jd
