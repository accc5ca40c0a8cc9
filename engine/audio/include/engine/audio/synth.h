#pragma once
// Tools for making sounds by code: a float buffer at 44.1 kHz, tones that glide, bells, filtered
// noise, and the last step that turns the buffer into a clip at a given peak level.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace jd::synth {

constexpr int kRate = 44100;

struct Buffer {
    std::vector<float> samples;
    explicit Buffer(float seconds) : samples(size_t(seconds * kRate), 0.f) {}
    size_t Size() const { return samples.size(); }
};

// A repeatable white-noise source in [-1, 1].
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    float Next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.f;
    }
};

// Two-pole state-variable filter; low, band and high outputs (any may be null).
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

// Quick rise over `attack`, exponential fall with time constant `decay` (seconds).
float Env(float t, float attack, float decay);
// A tone whose pitch glides exponentially from f0 to f1 over the glide time.
void AddGlide(Buffer& b, float start, float len, float f0, float f1, float glide, float amp, float attack,
              float decay, float harmonics = 0);
// A bell-like note: a few partials, the upper ones dying faster.
void AddBell(Buffer& b, float start, float freq, float amp, float decay);
// Two passes of the two-pole low-pass.
void LowPass(Buffer& b, float cutoff);
// Short fades at both ends (no clicks), then scaled to the peak level (0..1).
std::shared_ptr<AudioClip> Finish(const std::string& name, Buffer& b, float peak);
// Equal-tempered pitch, in semitones from A4 (440 Hz).
float Note(int semitonesFromA4);

// Filtered noise whose cutoff and gain follow the given functions of time.
template <class Cutoff, class Gain>
void AddNoise(Buffer& b, float start, float len, uint32_t seed, float q, bool bandpass, Cutoff cutoff, Gain gain) {
    Noise n(seed);
    Svf f;
    const size_t i0 = size_t(start * kRate);
    for (size_t i = i0; i < std::min(b.Size(), i0 + size_t(len * kRate)); ++i) {
        const float t = float(i - i0) / kRate;
        float lo, bp;
        f.Step(n.Next(), cutoff(t), q, &lo, &bp, nullptr);
        b.samples[i] += gain(t) * (bandpass ? bp : lo);
    }
}

}  // namespace jd::synth
