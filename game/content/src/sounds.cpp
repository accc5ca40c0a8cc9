#include "game/content/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/synth.h"
#include "engine/core/app.h"
#include "engine/core/assets.h"
#include "sound_stamp.h"

namespace game {

namespace {
using jd::AudioClip;
using jd::synth::AddBell;
using jd::synth::AddGlide;
using jd::synth::AddNoise;
using jd::synth::Env;
using jd::synth::Finish;
using jd::synth::LowPass;
using jd::synth::Note;
using Buf = jd::synth::Buffer;

std::shared_ptr<AudioClip> Dig() {
    // A soft crunch: low-passed grit over a short thump.
    Buf b(0.16f);
    AddNoise(b, 0, 0.16f, 11, 0.8f, false, [](float t) { return 2200.f * std::exp(-t / 0.05f) + 300.f; },
             [](float t) { return Env(t, 0.002f, 0.035f); });
    AddNoise(b, 0.01f, 0.1f, 12, 3.f, true, [](float) { return 900.f; },
             [](float t) { return 0.6f * Env(t, 0.003f, 0.025f); });
    AddGlide(b, 0, 0.14f, 140, 60, 0.08f, 0.5f, 0.002f, 0.04f);
    LowPass(b, 5000);
    return Finish("dig", b, 0.5f);
}

std::shared_ptr<AudioClip> Splash() {
    // Water: a falling band of noise and a few bubbles.
    Buf b(0.55f);
    AddNoise(b, 0, 0.55f, 21, 1.5f, true, [](float t) { return 3200.f * std::exp(-t / 0.18f) + 400.f; },
             [](float t) { return Env(t, 0.01f, 0.14f); });
    const float bubbles[][2] = {{0.04f, 520}, {0.11f, 700}, {0.19f, 610}, {0.27f, 820}};
    for (auto& bb : bubbles) AddGlide(b, bb[0], 0.09f, bb[1], bb[1] * 1.8f, 0.06f, 0.18f, 0.002f, 0.025f);
    LowPass(b, 4500);
    return Finish("splash", b, 0.5f);
}

std::shared_ptr<AudioClip> Pop() {
    // A round pop: a fast downward pitch drop with a tiny click on top.
    Buf b(0.12f);
    AddGlide(b, 0, 0.12f, 950, 280, 0.05f, 1.f, 0.001f, 0.03f, 0.3f);
    AddNoise(b, 0, 0.01f, 31, 1.f, true, [](float) { return 4000.f; }, [](float t) { return 0.4f * Env(t, 0, 0.002f); });
    return Finish("pop", b, 0.55f);
}

std::shared_ptr<AudioClip> Burst() {
    // Glass bursting: a low boom, a noisy crack and a shimmer of bright partials that ring out.
    Buf b(0.9f);
    AddGlide(b, 0, 0.5f, 110, 45, 0.25f, 0.8f, 0.003f, 0.16f);
    AddNoise(b, 0, 0.6f, 41, 0.7f, false, [](float t) { return 6000.f * std::exp(-t / 0.12f) + 500.f; },
             [](float t) { return 0.8f * Env(t, 0.001f, 0.09f); });
    const float shimmer[] = {2093, 2637, 3136, 3951, 4699};
    LowPass(b, 7000);  // before the shimmer, which should stay bright
    for (int k = 0; k < 5; ++k) AddGlide(b, 0.01f * k, 0.85f, shimmer[k], shimmer[k], 1, 0.07f, 0.002f, 0.18f);
    return Finish("burst", b, 0.6f);
}

std::shared_ptr<AudioClip> Tick() {
    Buf b(0.03f);
    AddGlide(b, 0, 0.03f, 2400, 2000, 0.02f, 1.f, 0.0005f, 0.006f);
    return Finish("tick", b, 0.35f);
}

std::shared_ptr<AudioClip> Coin() {
    // Two bright notes, a fourth apart, the second ringing.
    Buf b(0.45f);
    AddGlide(b, 0, 0.08f, Note(14), Note(14), 1, 0.7f, 0.002f, 0.05f, 0.5f);       // B5
    AddGlide(b, 0.07f, 0.38f, Note(19), Note(19), 1, 0.8f, 0.002f, 0.12f, 0.5f);   // E6
    return Finish("coin", b, 0.45f);
}

std::shared_ptr<AudioClip> Whoosh() {
    // Air moving past: a band of noise sweeping up and back down under a bell-shaped swell.
    const float len = 0.4f;
    Buf b(len);
    AddNoise(
        b, 0, len, 51, 2.f, true,
        [len](float t) {
            const float x = t / len;
            return 300.f + 1700.f * std::sin(3.14159265f * x);
        },
        [len](float t) {
            const float x = t / len;
            return std::pow(std::sin(3.14159265f * x), 2.f);
        });
    LowPass(b, 4000);
    return Finish("whoosh", b, 0.45f);
}

std::shared_ptr<AudioClip> Win() {
    // A rising major arpeggio on bells, ending on a held chord.
    Buf b(1.5f);
    const int notes[] = {3, 7, 10, 15};  // C5 E5 G5 C6
    for (int k = 0; k < 4; ++k) AddBell(b, 0.11f * k, Note(notes[k]), 0.6f, 0.18f);
    for (int n : {3, 7, 10, 15}) AddBell(b, 0.48f, Note(n), 0.35f, 0.35f);
    return Finish("win", b, 0.55f);
}

std::shared_ptr<AudioClip> Click() {
    // A soft, short click for buttons.
    Buf b(0.05f);
    AddNoise(b, 0, 0.006f, 61, 1.f, true, [](float) { return 3000.f; }, [](float t) { return Env(t, 0, 0.0015f); });
    AddGlide(b, 0, 0.05f, 1400, 900, 0.02f, 0.8f, 0.0008f, 0.01f);
    return Finish("click", b, 0.4f);
}

// The cache: "JDSOUNDS", the stamp of the sources that made it, the clip count, then per clip its
// name, sample rate and samples. Anything that does not read back exactly is made again.
constexpr char kCacheMagic[8] = {'J', 'D', 'S', 'O', 'U', 'N', 'D', 'S'};
constexpr size_t kStampLength = sizeof(JD_SOUND_STAMP) - 1;

template <class T>
bool Read(const std::vector<char>& in, size_t& at, T& v) {
    if (in.size() - at < sizeof v) return false;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return true;
}

bool ReadSoundCache(const std::string& path, std::vector<std::shared_ptr<AudioClip>>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    const std::vector<char> in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (in.size() < sizeof kCacheMagic + kStampLength || std::memcmp(in.data(), kCacheMagic, sizeof kCacheMagic) != 0 ||
        std::memcmp(in.data() + sizeof kCacheMagic, JD_SOUND_STAMP, kStampLength) != 0)
        return false;
    size_t at = sizeof kCacheMagic + kStampLength;
    uint32_t count = 0;
    if (!Read(in, at, count) || count != GameSoundNames().size()) return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0, rate = 0, samples = 0;
        if (!Read(in, at, nameLength) || nameLength > 64 || in.size() - at < nameLength) return false;
        auto clip = std::make_shared<AudioClip>();
        clip->name.assign(in.data() + at, nameLength);
        at += nameLength;
        if (clip->name != GameSoundNames()[i] || !Read(in, at, rate) || !Read(in, at, samples) || rate == 0 ||
            (in.size() - at) / sizeof(int16_t) < samples)
            return false;
        clip->sampleRate = static_cast<int>(rate);
        clip->samples.resize(samples);
        std::memcpy(clip->samples.data(), in.data() + at, samples * sizeof(int16_t));
        at += samples * sizeof(int16_t);
        out.push_back(std::move(clip));
    }
    return at == in.size();
}

// Written beside and renamed into place, so a reader never sees half a file.
void WriteSoundCache(const std::string& path, const std::vector<std::shared_ptr<AudioClip>>& clips) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return;
        auto put = [&f](const auto& v) { f.write(reinterpret_cast<const char*>(&v), sizeof v); };
        f.write(kCacheMagic, sizeof kCacheMagic);
        f.write(JD_SOUND_STAMP, static_cast<std::streamsize>(kStampLength));
        put(static_cast<uint32_t>(clips.size()));
        for (const auto& c : clips) {
            put(static_cast<uint32_t>(c->name.size()));
            f.write(c->name.data(), static_cast<std::streamsize>(c->name.size()));
            put(static_cast<uint32_t>(c->sampleRate));
            put(static_cast<uint32_t>(c->samples.size()));
            f.write(reinterpret_cast<const char*>(c->samples.data()),
                    static_cast<std::streamsize>(c->samples.size() * sizeof(int16_t)));
        }
        f.flush();
        if (!f) {
            f.close();
            std::filesystem::remove(tmp, ec);
            return;
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
}

}  // namespace

const std::vector<std::string>& GameSoundNames() {
    static const std::vector<std::string> names{"dig", "splash", "pop", "burst", "tick", "coin", "whoosh", "win", "click"};
    return names;
}

std::shared_ptr<AudioClip> SynthesizeSound(const std::string& name) {
    if (name == "dig") return Dig();
    if (name == "splash") return Splash();
    if (name == "pop") return Pop();
    if (name == "burst") return Burst();
    if (name == "tick") return Tick();
    if (name == "coin") return Coin();
    if (name == "whoosh") return Whoosh();
    if (name == "win") return Win();
    if (name == "click") return Click();
    return nullptr;
}

bool LoadGameSounds(const std::string& cachePath, std::vector<std::shared_ptr<AudioClip>>& clips) {
    if (!cachePath.empty() && ReadSoundCache(cachePath, clips)) return true;
    clips.clear();
    for (const std::string& n : GameSoundNames()) clips.push_back(SynthesizeSound(n));
    if (!cachePath.empty()) WriteSoundCache(cachePath, clips);
    return false;
}

void RegisterGameSounds() {
    const auto& names = GameSoundNames();
    if (std::all_of(names.begin(), names.end(), [](const std::string& n) { return jd::Assets<AudioClip>::Find(n) != nullptr; }))
        return;
    // Synthesising them all takes tens of milliseconds; they are kept in the data folder.
    std::vector<std::shared_ptr<AudioClip>> clips;
    LoadGameSounds(jd::app::PersistentDataPath() + "/cache/sounds.pcm", clips);
    for (size_t i = 0; i < names.size(); ++i)
        if (!jd::Assets<AudioClip>::Find(names[i])) jd::Assets<AudioClip>::Add(names[i], clips[i]);
}

}  // namespace game
