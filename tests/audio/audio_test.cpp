/*
 * Drives the audio engine at three levels: sources stepped by scene frames on a silent backend,
 * playback through the SDL mixer, and the raw samples of the synthesised game sounds. The backend
 * is shared by the whole program, so the tests that play sources install one before building their
 * scene and set it back to null at the end. Clips reach a source directly through SetClip or by
 * name, and names resolve once RegisterGameSounds has run. The last two tests need neither backend
 * nor scene and compare sample vectors and a cache file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "game/content/sounds.h"
#include "engine/core/data_file.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace jd {
namespace {

constexpr float kFrame = 0.02f;

// The sample count is the length times the clip's default rate, cut to a whole number, so the clip
// lasts the given seconds if one sample is one tick.
std::shared_ptr<AudioClip> Clip(float seconds) {
    auto c = std::make_shared<AudioClip>();
    c->name = "beep";
    c->samples.assign(size_t(seconds * c->sampleRate), 1000);
    return c;
}

TEST(Audio, NullBackendPlaysForTheClipLengthThenIdles) {
    audio::SetBackend(std::make_shared<NullAudio>());
    Scene scene;
    Node* n = scene.CreateNode("Speaker");
    auto* src = n->AddComponent<AudioSource>();
    src->SetClip(Clip(0.1f));
    EXPECT_FALSE(src->IsPlaying());
    src->Play();
    EXPECT_TRUE(src->IsPlaying());
    // The checks fall at 0.08 s and 0.12 s, either side of the 0.1 s clip; a check at exactly five
    // frames would hang on float rounding.
    for (int i = 0; i < 4; ++i) scene.Frame(kFrame);  // 0.08 s
    EXPECT_TRUE(src->IsPlaying());
    for (int i = 0; i < 2; ++i) scene.Frame(kFrame);  // 0.12 s
    EXPECT_FALSE(src->IsPlaying());

    src->SetLoop(true);
    src->Play();
    // 0.4 s, four times the clip's length, so without the loop it would have ended.
    for (int i = 0; i < 20; ++i) scene.Frame(kFrame);
    EXPECT_TRUE(src->IsPlaying());
    src->Stop();
    EXPECT_FALSE(src->IsPlaying());

    src->SetLoop(false);
    src->Play();
    n->SetActive(false);  // a disabled source falls silent
    EXPECT_FALSE(src->IsPlaying());

    // A later scene's clock starts again from zero; a clip still lasts its own length.
    Scene next;
    auto* again = next.CreateNode("Speaker")->AddComponent<AudioSource>();
    again->SetClip(Clip(0.1f));
    // The first scene has run 26 frames, 0.52 s; this clock stands at 0.02 s when Play is called.
    // An end time taken from the old clock would lie well past the six frames below.
    next.Frame(kFrame);
    again->Play();
    for (int i = 0; i < 6; ++i) next.Frame(kFrame);
    EXPECT_FALSE(again->IsPlaying());
    audio::SetBackend(nullptr);
}

TEST(Audio, MixerPlaysWithTheDummyDriver) {
    // Must come before Create, because SDL reads the variable when it opens audio; the final 1
    // replaces a value already set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto mixer = MixerAudio::Create();
    ASSERT_TRUE(mixer) << "the dummy driver should always open";
    std::shared_ptr<AudioBackend> backend(std::move(mixer));
    audio::SetBackend(backend);
    game::RegisterGameSounds();
    Scene scene;
    std::vector<AudioSource*> sources;
    for (const std::string& name : game::GameSoundNames()) {
        auto* s = scene.CreateNode(name)->AddComponent<AudioSource>();
        s->SetClip(Assets<AudioClip>::Find(name));
        s->SetVolume(0.8f);
        s->Play();
        EXPECT_TRUE(s->IsPlaying()) << name;
        sources.push_back(s);
    }
    // Indexes 0 and 1 need at least two registered game sounds.
    sources[0]->Stop();
    EXPECT_FALSE(sources[0]->IsPlaying());
    sources[1]->SetLoop(true);
    sources[1]->Play();
    EXPECT_TRUE(sources[1]->IsPlaying());
    audio::SetBackend(nullptr);  // closes the device
}

TEST(Audio, SourceLoadsFromDataWithANamedClip) {
    RegisterAudioTypes();
    game::RegisterGameSounds();
    audio::SetBackend(std::make_shared<NullAudio>());
    Scene scene;
    ASSERT_TRUE(LoadSceneJson(scene, R"({"nodes":[{"name":"S","components":[
        {"type":"AudioSource","clip":"coin","volume":0.5,"loop":false,"playOnAwake":true}]}]})", "inline"));
    auto* src = scene.Find("S")->GetComponent<AudioSource>();
    ASSERT_TRUE(src && src->Clip());
    EXPECT_EQ(src->Clip()->name, "coin");
    EXPECT_FLOAT_EQ(src->Volume(), 0.5f);
    // Nothing here calls Play or runs a frame: playOnAwake starts the source during the load.
    EXPECT_TRUE(src->IsPlaying());
    audio::SetBackend(nullptr);
}

// The synthesised sounds: audible, not clipped, short, and starting and ending in silence.
TEST(Audio, GameSoundsAreCleanAndModest) {
    for (const std::string& name : game::GameSoundNames()) {
        auto clip = game::SynthesizeSound(name);
        ASSERT_TRUE(clip) << name;
        const auto& s = clip->samples;
        ASSERT_FALSE(s.empty());
        int peak = 0;
        double sum = 0;
        for (int16_t v : s) {
            peak = std::max(peak, std::abs(int(v)));
            sum += double(v) * v;
        }
        const double rms = std::sqrt(sum / double(s.size())) / 32768.0;
        // The bounds come to 20315 and 9830 in sample units.
        EXPECT_LE(peak, int(0.62 * 32767)) << name << " is too loud";
        EXPECT_GE(peak, int(0.3 * 32767)) << name << " is too quiet";
        EXPECT_GT(rms, 0.01) << name;
        EXPECT_LT(std::abs(s.front()), 200) << name << " starts with a click";
        EXPECT_LT(std::abs(s.back()), 200) << name << " ends with a click";
        EXPECT_LT(clip->Length(), 1.6f) << name;
        EXPECT_EQ(game::SynthesizeSound(name)->samples, s) << name << " is not repeatable";
    }
    EXPECT_EQ(game::SynthesizeSound("kazoo"), nullptr);
}

// The sounds are synthesised once and read back from the cache: the same samples; a damaged
// cache is made again.
TEST(Audio, GameSoundsCacheReadsBackTheSameSamples) {
    const std::string cache = ::testing::TempDir() + "sounds_cache_test.pcm";
    std::filesystem::remove(cache);
    std::vector<std::shared_ptr<AudioClip>> made, read;
    // The return value tells whether the cache was used: false means the sounds were made afresh,
    // so a file left by an earlier run has to be removed first.
    EXPECT_FALSE(game::LoadGameSounds(cache, made));
    ASSERT_EQ(made.size(), game::GameSoundNames().size());
    EXPECT_TRUE(game::LoadGameSounds(cache, read));
    ASSERT_EQ(read.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(read[i]->name, made[i]->name);
        EXPECT_EQ(read[i]->sampleRate, made[i]->sampleRate);
        EXPECT_TRUE(read[i]->samples == made[i]->samples) << made[i]->name;
    }
    const auto size = std::filesystem::file_size(cache);
    std::filesystem::resize_file(cache, size - 1);
    EXPECT_FALSE(game::LoadGameSounds(cache, read)) << "a short file is made again";
    // The full size is back, so the damaged file was rewritten and not just ignored.
    EXPECT_EQ(std::filesystem::file_size(cache), size);
    EXPECT_TRUE(read.back()->samples == made.back()->samples);
    std::filesystem::remove(cache);
}

}  // namespace
}  // namespace jd
