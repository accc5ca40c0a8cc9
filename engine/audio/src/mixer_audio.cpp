// The SDL mixer backend: the native build's sound device.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace jd {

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
std::unique_ptr<AudioBackend> OpenDeviceBackend() { return MixerAudio::Create(); }
}  // namespace audio

}  // namespace jd
