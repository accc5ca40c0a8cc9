#include "engine/audio/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/core/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// Browsers start a page's audio suspended until the player touches it; the events that count as
// that touch differ between browsers (a finger's lift on phones), so every one of them resumes.
// clang-format off
EM_JS(void, jd_resume_audio_on_touch, (), {
    var resume = function () {
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
        }
    };
    ['touchend', 'pointerup', 'mouseup', 'click', 'keydown'].forEach(function (name) {
        document.addEventListener(name, resume, true);
    });
});
// clang-format on
#endif

namespace jd {
namespace {
constexpr int kVoices = 24;  // more at once than the game ever plays
}

std::unique_ptr<OpenAlAudio> OpenAlAudio::Create() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        LogInfo("Audio: no audio device, sound is off");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        LogInfo("Audio: no audio context, sound is off");
        return nullptr;
    }
    std::unique_ptr<OpenAlAudio> a(new OpenAlAudio());
    a->device_ = device;
    a->context_ = context;
#ifdef __EMSCRIPTEN__
    jd_resume_audio_on_touch();
#endif
    a->voices_.resize(kVoices);
    for (auto& v : a->voices_) alGenSources(1, &v.source);
    return a;
}

OpenAlAudio::~OpenAlAudio() {
    for (auto& v : voices_) {
        alSourceStop(v.source);
        alDeleteSources(1, &v.source);
    }
    for (auto& b : buffers_) alDeleteBuffers(1, &b.buffer);
    alcMakeContextCurrent(nullptr);
    if (context_) alcDestroyContext(static_cast<ALCcontext*>(context_));
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

unsigned OpenAlAudio::BufferFor(const std::shared_ptr<AudioClip>& clip) {
    for (auto& b : buffers_)
        if (b.clip == clip.get() && !b.owner.expired()) return b.buffer;
    Buffer b{clip.get(), clip, 0};
    alGenBuffers(1, &b.buffer);
    alBufferData(b.buffer, AL_FORMAT_MONO16, clip->samples.data(),
                 static_cast<ALsizei>(clip->samples.size() * sizeof(int16_t)), clip->sampleRate);
    buffers_.push_back(b);
    return b.buffer;
}

VoiceId OpenAlAudio::Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) {
    if (!clip || clip->samples.empty()) return 0;
    // The first voice that is free or has finished; when all are busy the sound is dropped.
    for (auto& v : voices_) {
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (v.id != 0 && state == AL_PLAYING) continue;
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(BufferFor(clip)));
        alSourcef(v.source, AL_GAIN, volume);
        alSourcei(v.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(v.source);
        v.id = next_++;
        return v.id;
    }
    return 0;
}

const OpenAlAudio::Voice* OpenAlAudio::Find(VoiceId voice) const {
    if (voice == 0) return nullptr;
    for (auto& v : voices_)
        if (v.id == voice) return &v;
    return nullptr;
}

void OpenAlAudio::Stop(VoiceId voice) {
    if (auto* v = Find(voice)) {
        alSourceStop(v->source);
        const_cast<Voice*>(v)->id = 0;
    }
}

bool OpenAlAudio::IsPlaying(VoiceId voice) const {
    const Voice* v = Find(voice);
    if (!v) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenAlAudio::SetVolume(VoiceId voice, float volume) {
    if (auto* v = Find(voice)) alSourcef(v->source, AL_GAIN, volume);
}

}  // namespace jd

namespace jd {
namespace audio {
std::unique_ptr<AudioBackend> OpenDeviceBackend() { return OpenAlAudio::Create(); }
}  // namespace audio
}  // namespace jd
