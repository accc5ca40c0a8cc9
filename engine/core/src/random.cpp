/*
 * A seeded pseudo-random generator with helpers for ranges and for points in a circle, in a sphere
 * or on its surface. The helpers draw from NextU32, so the same seed and the same order of calls
 * give the same results.
 */
#include "engine/core/random.h"

#include <cmath>

namespace jd {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// k must be 1 to 31, as a shift by 32 is undefined.
uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}
}  // namespace

void Random::Seed(uint64_t seed) {
    uint64_t x = seed;
    // Spreads the seed over 128 bits. The two outputs always differ, so even seed 0 cannot give
    // the all-zero state, which NextU32 would never leave.
    const uint64_t a = SplitMix(x), b = SplitMix(x);
    s_[0] = static_cast<uint32_t>(a);
    s_[1] = static_cast<uint32_t>(a >> 32);
    s_[2] = static_cast<uint32_t>(b);
    s_[3] = static_cast<uint32_t>(b >> 32);
}

uint32_t Random::NextU32() {
    const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

float Random::Value() {
    // Keeps the top 24 bits, which a float holds exactly. The largest, 16777215, gives 1, so both
    // 0 and 1 can come out.
    return static_cast<float>(NextU32() >> 8) / 16777215.f;
}

float Random::Range(float min, float max) {
    return min + (max - min) * Value();
}

int Random::Range(int min, int maxExclusive) {
    // An empty range returns min without drawing a number. Otherwise maxExclusive - min must fit
    // in an int; Range(0, 3) gives 0, 1 or 2.
    if (maxExclusive <= min) return min;
    const uint32_t span = static_cast<uint32_t>(maxExclusive - min);
    return min + static_cast<int>(NextU32() % span);
}

Vector2 Random::InsideUnitCircle() {
    for (;;) {
        Vector2 p(Range(-1.f, 1.f), Range(-1.f, 1.f));
        // Points in the corners of the square are thrown away to keep the spread even, so the
        // number of draws varies from call to call.
        if (glm::dot(p, p) <= 1.f) return p;
    }
}

Vector3 Random::InsideUnitSphere() {
    for (;;) {
        Vector3 p(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
        if (glm::dot(p, p) <= 1.f) return p;
    }
}

Vector3 Random::OnUnitSphere() {
    for (;;) {
        Vector3 p = InsideUnitSphere();
        const float l = glm::length(p);
        // Very short vectors are drawn again, since dividing by a length near 0 would lose the
        // direction.
        if (l > 1e-4f) return p / l;
    }
}

Random& GlobalRandom() {
    static Random r;
    return r;
}

}  // namespace jd
