#pragma once
// Sound: clips, audio sources and the process-wide backend that plays them.
//
// The backend is the SDL mixer on a machine with sound, or the null backend, which plays nothing
// but reports a clip as playing for its length (so code that waits for a sound behaves the same).
// The AudioSystem gives the backend the real clock every frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace jd {

// Mono 16-bit samples.
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<int16_t> samples;
    float Length() const { return sampleRate > 0 ? float(samples.size()) / float(sampleRate) : 0.f; }
};

using VoiceId = uint64_t;  // 0: none

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    virtual void Tick(double /*realTime*/) {}
    virtual const char* Name() const = 0;
};

class NullAudio : public AudioBackend {
public:
    VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetVolume(VoiceId, float) override {}
    void Tick(double realTime) override;
    const char* Name() const override { return "null"; }

private:
    struct Voice {
        VoiceId id;
        double endsAt;  // infinity for loops
    };
    std::vector<Voice> voices_;
    VoiceId next_ = 1;
    double now_ = 0, lastTick_ = 0;
};

// The null backend that also keeps a list of what was played and stopped, for tests.
class AudioRecorder : public NullAudio {
public:
    struct Entry {
        enum Kind { Play, Stop } kind;
        std::string clip;  // the clip's name (Play only)
        bool loop = false;
        float volume = 0;
    };
    VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    const char* Name() const override { return "recorder"; }
    // The clips started, in order.
    std::vector<std::string> Played() const;
    std::vector<Entry> entries;
};

// The SDL mixer. Create() opens the audio device; nullptr (and one info line) if it cannot.
class MixerAudio : public AudioBackend {
public:
    static std::unique_ptr<MixerAudio> Create();
    ~MixerAudio() override;
    VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetVolume(VoiceId voice, float volume) override;
    const char* Name() const override { return "mixer"; }

private:
    MixerAudio() = default;
    struct Chunk;
    int ChannelOf(VoiceId voice) const;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<VoiceId> channelVoice_;
    VoiceId next_ = 1;
};

namespace audio {
// The backend (the null backend until one is set).
AudioBackend& Backend();
void SetBackend(std::shared_ptr<AudioBackend> backend);
// The mixer if the device opens, else the null backend; returns the one chosen.
AudioBackend& UseBestBackend();
// The platform's sound device as a backend (the mixer; OpenAL in the browser); nullptr (and one
// info line) when there is none.
std::unique_ptr<AudioBackend> OpenDeviceBackend();
}  // namespace audio

// A sound emitter on a node.
class AudioSource : public Behaviour {
public:
    AssetRef<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void SetClip(std::shared_ptr<AudioClip> c);
    AudioClip* Clip() const { return clip.Get(); }
    float Volume() const { return volume; }
    void SetVolume(float v);
    bool Loop() const { return loop; }
    void SetLoop(bool l) { loop = l; }

    void Play();  // restarts if already playing
    void Stop();
    bool IsPlaying() const;

private:
    VoiceId voice_ = 0;
};

class AudioSystem : public System {
public:
    void Run(Phase, Scene& scene, float) override;
    bool RunsIn(Phase p) const override { return p == Phase::Input; }
    int Order() const override { return system_order::kAudio; }
};

// Writes a clip as a 16-bit mono WAV file (for listening to and checking the sounds).
bool WriteWav(const AudioClip& clip, const std::string& path);

void RegisterAudioTypes();

}  // namespace jd
