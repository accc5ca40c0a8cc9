#include "engine/audio/synth.h"

namespace jd::synth {

namespace {
constexpr float kTwoPi = 6.2831853f;
}

float Env(float t, float attack, float decay) {
    if (t < 0) return 0;
    const float a = attack > 0 ? std::min(1.f, t / attack) : 1.f;
    return a * std::exp(-t / decay);
}

void AddGlide(Buffer& b, float start, float len, float f0, float f1, float glide, float amp, float attack,
              float decay, float harmonics) {
    double phase = 0;
    const size_t i0 = size_t(start * kRate);
    for (size_t i = i0; i < std::min(b.Size(), i0 + size_t(len * kRate)); ++i) {
        const float t = float(i - i0) / kRate;
        const float k = std::min(1.f, t / glide);
        const float f = f0 * std::pow(f1 / f0, k);
        phase += f / kRate;
        const float p = float(phase - std::floor(phase)) * kTwoPi;
        float v = std::sin(p) + harmonics * (0.5f * std::sin(2 * p) + 0.25f * std::sin(3 * p));
        b.samples[i] += amp * Env(t, attack, decay) * v;
    }
}

void AddBell(Buffer& b, float start, float freq, float amp, float decay) {
    const float ratios[] = {1.f, 2.f, 3.01f, 4.2f};
    const float gains[] = {1.f, 0.45f, 0.2f, 0.08f};
    for (int k = 0; k < 4; ++k)
        AddGlide(b, start, decay * 6, freq * ratios[k], freq * ratios[k], 1, amp * gains[k], 0.004f,
                 decay / (1 + 0.8f * k));
}

void LowPass(Buffer& b, float cutoff) {
    for (int pass = 0; pass < 2; ++pass) {
        Svf f;
        for (float& v : b.samples) f.Step(v, cutoff, 0.707f, &v, nullptr, nullptr);
    }
}

std::shared_ptr<AudioClip> Finish(const std::string& name, Buffer& b, float peak) {
    const size_t fade = std::min(b.Size() / 4, size_t(0.003f * kRate));
    for (size_t i = 0; i < fade; ++i) {
        const float g = float(i) / float(fade);
        b.samples[i] *= g;
        b.samples[b.Size() - 1 - i] *= g;
    }
    float m = 1e-9f;
    for (float v : b.samples) m = std::max(m, std::abs(v));
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = kRate;
    clip->samples.resize(b.Size());
    for (size_t i = 0; i < b.Size(); ++i) clip->samples[i] = int16_t(std::lround(b.samples[i] / m * peak * 32767.f));
    return clip;
}

float Note(int semitonesFromA4) { return 440.f * std::pow(2.f, semitonesFromA4 / 12.f); }

}  // namespace jd::synth
