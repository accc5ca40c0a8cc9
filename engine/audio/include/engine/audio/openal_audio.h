#pragma once
// Sound through OpenAL: the browser build's backend (the page's audio context behind it).
#include <memory>
#include <vector>

#include "engine/audio/audio.h"

namespace jd {

class OpenAlAudio : public AudioBackend {
public:
    // nullptr (and one info line) when no device or context can be had.
    static std::unique_ptr<OpenAlAudio> Create();
    ~OpenAlAudio() override;
    VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetVolume(VoiceId voice, float volume) override;
    const char* Name() const override { return "openal"; }

private:
    OpenAlAudio() = default;
    struct Voice {
        unsigned source = 0;
        VoiceId id = 0;  // 0: free
    };
    struct Buffer {
        const AudioClip* clip = nullptr;
        std::weak_ptr<AudioClip> owner;
        unsigned buffer = 0;
    };
    unsigned BufferFor(const std::shared_ptr<AudioClip>& clip);
    const Voice* Find(VoiceId voice) const;
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::vector<Voice> voices_;
    std::vector<Buffer> buffers_;
    VoiceId next_ = 1;
};

}  // namespace jd
