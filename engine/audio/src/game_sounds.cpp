#include "engine/audio/game_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jd {

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 6.2831853f;

// A float buffer with the few tools the sounds need.
struct Buf {
    std::vector<float> s;
    explicit Buf(float seconds) : s(size_t(seconds * kRate), 0.f) {}
    size_t N() const { return s.size(); }
};

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    float Next() {  // white, [-1, 1]
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.f;
    }
};

// Two-pole state-variable filter; low, band and high outputs.
struct Svf {
    float low = 0, band = 0;
    void Step(float in, float cutoff, float q, float* lo, float* bp, float* hi) {
        const float f = 2.f * std::sin(3.14159265f * std::min(cutoff, kRate / 6.f) / kRate);
        const float damp = 1.f / q;
        low += f * band;
        const float high = in - low - damp * band;
        band += f * high;
        if (lo) *lo = low;
        if (bp) *bp = band;
        if (hi) *hi = high;
    }
};

float Env(float t, float attack, float decay) {  // quick rise, exponential fall
    if (t < 0) return 0;
    const float a = attack > 0 ? std::min(1.f, t / attack) : 1.f;
    return a * std::exp(-t / decay);
}

// A tone whose pitch glides exponentially from f0 to f1 over the glide time.
void AddGlide(Buf& b, float start, float len, float f0, float f1, float glide, float amp, float attack,
              float decay, float harmonics = 0) {
    double phase = 0;
    const size_t i0 = size_t(start * kRate);
    for (size_t i = i0; i < std::min(b.N(), i0 + size_t(len * kRate)); ++i) {
        const float t = float(i - i0) / kRate;
        const float k = std::min(1.f, t / glide);
        const float f = f0 * std::pow(f1 / f0, k);
        phase += f / kRate;
        const float p = float(phase - std::floor(phase)) * kTwoPi;
        float v = std::sin(p) + harmonics * (0.5f * std::sin(2 * p) + 0.25f * std::sin(3 * p));
        b.s[i] += amp * Env(t, attack, decay) * v;
    }
}

// A bell-like note: a few partials, the upper ones dying faster.
void AddBell(Buf& b, float start, float freq, float amp, float decay) {
    const float ratios[] = {1.f, 2.f, 3.01f, 4.2f};
    const float gains[] = {1.f, 0.45f, 0.2f, 0.08f};
    for (int k = 0; k < 4; ++k)
        AddGlide(b, start, decay * 6, freq * ratios[k], freq * ratios[k], 1, amp * gains[k], 0.004f,
                 decay / (1 + 0.8f * k));
}

// Filtered noise with a cutoff that follows the given function of time.
template <class Cutoff, class Gain>
void AddNoise(Buf& b, float start, float len, uint32_t seed, float q, bool bandpass, Cutoff cutoff, Gain gain) {
    Noise n(seed);
    Svf f;
    const size_t i0 = size_t(start * kRate);
    for (size_t i = i0; i < std::min(b.N(), i0 + size_t(len * kRate)); ++i) {
        const float t = float(i - i0) / kRate;
        float lo, bp;
        f.Step(n.Next(), cutoff(t), q, &lo, &bp, nullptr);
        b.s[i] += gain(t) * (bandpass ? bp : lo);
    }
}

// Takes the hiss off noisy sounds: two passes of the two-pole low-pass.
void LowPass(Buf& b, float cutoff) {
    for (int pass = 0; pass < 2; ++pass) {
        Svf f;
        for (float& v : b.s) f.Step(v, cutoff, 0.707f, &v, nullptr, nullptr);
    }
}

// Short fades at both ends (no clicks), then scale to the peak level wanted.
std::shared_ptr<AudioClip> Finish(const std::string& name, Buf& b, float peak) {
    const size_t fade = std::min(b.N() / 4, size_t(0.003f * kRate));
    for (size_t i = 0; i < fade; ++i) {
        const float g = float(i) / float(fade);
        b.s[i] *= g;
        b.s[b.N() - 1 - i] *= g;
    }
    float m = 1e-9f;
    for (float v : b.s) m = std::max(m, std::abs(v));
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = kRate;
    clip->samples.resize(b.N());
    for (size_t i = 0; i < b.N(); ++i) clip->samples[i] = int16_t(std::lround(b.s[i] / m * peak * 32767.f));
    return clip;
}

float Note(int semitonesFromA4) { return 440.f * std::pow(2.f, semitonesFromA4 / 12.f); }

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

void RegisterGameSounds() {
    for (const std::string& n : GameSoundNames())
        if (!Assets<AudioClip>::Find(n)) Assets<AudioClip>::Add(n, SynthesizeSound(n));
}

}  // namespace jd
