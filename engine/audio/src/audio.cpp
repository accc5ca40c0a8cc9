#include "engine/audio/audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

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
    entries.push_back({Entry::Play, clip ? clip->name : std::string(), loop, volume});
    return NullAudio::Play(clip, volume, loop);
}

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

// ---- SDL mixer ----

struct MixerAudio::Chunk {
    std::weak_ptr<AudioClip> clip;
    const AudioClip* raw = nullptr;
    std::vector<int16_t> stereo;  // device format: 16-bit stereo at 44.1 kHz
    Mix_Chunk chunk{};
};

std::unique_ptr<MixerAudio> MixerAudio::Create() {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogInfo(std::string("Audio: no audio device (") + SDL_GetError() + "), sound is off");
        return nullptr;
    }
    // The device is asked for exactly this format; SDL converts if the hardware differs.
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        LogInfo(std::string("Audio: cannot open the mixer (") + Mix_GetError() + "), sound is off");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<MixerAudio> m(new MixerAudio());
    m->channelVoice_.assign(size_t(Mix_AllocateChannels(32)), 0);
    return m;
}

MixerAudio::~MixerAudio() {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

VoiceId MixerAudio::Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) {
    if (!clip || clip->samples.empty()) return 0;
    Chunk* c = nullptr;
    for (auto& ch : chunks_)
        if (ch->raw == clip.get() && !ch->clip.expired()) c = ch.get();
    if (!c) {
        auto made = std::make_unique<Chunk>();
        made->clip = clip;
        made->raw = clip.get();
        // Nearest-sample resampling is enough: every clip the game makes is 44.1 kHz already.
        const double step = double(clip->sampleRate) / 44100.0;
        const size_t frames = size_t(double(clip->samples.size()) / step);
        made->stereo.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            const int16_t s = clip->samples[std::min(clip->samples.size() - 1, size_t(double(i) * step))];
            made->stereo[2 * i] = made->stereo[2 * i + 1] = s;
        }
        made->chunk.allocated = 0;
        made->chunk.abuf = reinterpret_cast<Uint8*>(made->stereo.data());
        made->chunk.alen = Uint32(made->stereo.size() * sizeof(int16_t));
        made->chunk.volume = MIX_MAX_VOLUME;
        c = made.get();
        chunks_.push_back(std::move(made));
    }
    int channel = Mix_PlayChannel(-1, &c->chunk, loop ? -1 : 0);
    if (channel < 0) {
        // Every channel busy: add more rather than drop the sound.
        channelVoice_.resize(size_t(Mix_AllocateChannels(int(channelVoice_.size()) * 2)), 0);
        channel = Mix_PlayChannel(-1, &c->chunk, loop ? -1 : 0);
        if (channel < 0) return 0;
    }
    Mix_Volume(channel, int(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
    const VoiceId id = next_++;
    channelVoice_[size_t(channel)] = id;
    return id;
}

int MixerAudio::ChannelOf(VoiceId voice) const {
    for (size_t i = 0; i < channelVoice_.size(); ++i)
        if (channelVoice_[i] == voice && voice) return int(i);
    return -1;
}

void MixerAudio::Stop(VoiceId voice) {
    if (int ch = ChannelOf(voice); ch >= 0) Mix_HaltChannel(ch);
}

bool MixerAudio::IsPlaying(VoiceId voice) const {
    const int ch = ChannelOf(voice);
    return ch >= 0 && Mix_Playing(ch);
}

void MixerAudio::SetVolume(VoiceId voice, float volume) {
    if (int ch = ChannelOf(voice); ch >= 0) Mix_Volume(ch, int(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
}

namespace audio {
namespace {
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
    if (auto m = MixerAudio::Create()) {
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

void AudioSource::SetClip(std::shared_ptr<AudioClip> c) {
    clip.name = c ? c->name : "";
    clip.asset = std::move(c);
}

void AudioSource::SetVolume(float v) {
    volume = v;
    if (voice_) audio::Backend().SetVolume(voice_, v);
}

void AudioSource::Play() {
    Stop();
    if (!clip.asset) return;
    voice_ = audio::Backend().Play(clip.asset, volume, loop);
}

void AudioSource::Stop() {
    if (voice_) audio::Backend().Stop(voice_);
    voice_ = 0;
}

bool AudioSource::IsPlaying() const { return voice_ && audio::Backend().IsPlaying(voice_); }

void AudioSystem::Run(Phase, Scene& scene, float) { audio::Backend().Tick(scene.GetTime().unscaledTime); }

bool WriteWav(const AudioClip& clip, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(clip.samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(clip.sampleRate));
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
