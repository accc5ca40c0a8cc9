#pragma once
// Plain value types shared by the fluid solver's public surface. No engine or scene types here, so
// the solver can be built, tested and benchmarked on its own.
#include <cstdint>

namespace jd::fluid {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Particle attributes are 4-component: positions and velocities use x, y (z and w are 0), user data
// and colours use all four (colours as red, green, blue, alpha).
struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Entry of the particle-to-emitter map. A free particle slot reads {-1, -1}.
struct ParticleOwner {
    int32_t emitter = -1;  // emitter index, or -1
    int32_t index = -1;    // index of the particle within that emitter, in [0, active count)
};

// One particle touching one collider at the end of a step.
struct Contact {
    float distance = 0.0f;  // gap between the particle's surface and the segment, >= 0, world units
    int32_t particle = -1;  // particle index; also the simplex index (simplex i is particle i)
    int32_t collider = -1;  // index in the collider registry
};

}  // namespace jd::fluid
