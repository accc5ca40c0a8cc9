#pragma once
// Small sample scenes built in code, shared by the tests, the benchmark and anyone trying the solver.
#include <engine/fluid/fluid_solver.h>

#include <vector>

namespace jd::fluid::scenes {

// An open-topped box as three open chains (left wall, floor, right wall) meeting at the corners.
// Returns the collider indices.
std::vector<int32_t> AddBox(Solver& solver, float x0, float y0, float x1, float y1);

// A dam break: an open box `width` wide with its floor at y = 0 and walls tall enough for the block,
// and `count` particles of one emitter packed at rest spacing into a block against the left wall,
// `blockWidth` wide (the whole box when 0). Returns the emitter.
int32_t DamBreak(Solver& solver, int32_t count, float width, float blockWidth = 0.0f);

// Depth the particles would have packed at rest spacing (one particle per spacing^2) over `width`.
float PackedDepth(const Solver& solver, int32_t count, float width);

}  // namespace jd::fluid::scenes

namespace jd::fluid::scenes {

// A closed container built from four open chains of zero thickness (jagged, spiky left wall, spiky
// floor, jagged right wall, flat lid), 12 x 12, with a funnel inside that narrows into a channel
// `channelWidth` wide; an emitter near the lid pours into the funnel. Returns the emitter.
struct LeakScene {
    int32_t emitter = -1;
    std::vector<Vec2> outline;  // the container's closed outline, for inside tests
};
LeakScene BuildLeakScene(Solver& solver, int32_t capacity, float emissionSpeed, float channelWidth = 0.3f);

// Live particles outside a closed outline (even-odd rule).
int32_t CountOutside(const Solver& solver, const std::vector<Vec2>& outline);

}  // namespace jd::fluid::scenes
