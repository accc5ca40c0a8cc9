#pragma once
// A seeded random source (xoshiro128**): the same seed gives the same sequence on every machine.
#include <cstdint>

#include "engine/core/math.h"

namespace jd {

class Random {
  public:
    explicit Random(uint64_t seed = 12345) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    float Value();                      // [0, 1]
    float Range(float min, float max);  // [min, max]
    int Range(int min, int maxExclusive);
    Vector2 InsideUnitCircle();
    Vector3 InsideUnitSphere();
    Vector3 OnUnitSphere();

  private:
    uint32_t s_[4];
};

// The process-wide random source for game code that has no scene at hand; seeded by --seed.
Random& GlobalRandom();

}  // namespace jd
