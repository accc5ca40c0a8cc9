#include <engine/fluid/fluid_scenes.h>

#include <algorithm>
#include <cmath>

namespace jd::fluid::scenes {

std::vector<int32_t> AddBox(Solver& solver, float x0, float y0, float x1, float y1) {
    const Vec2 left[] = {{x0, y1}, {x0, y0}};
    const Vec2 floor[] = {{x0, y0}, {x1, y0}};
    const Vec2 right[] = {{x1, y0}, {x1, y1}};
    return {solver.AddCollider(left, 1), solver.AddCollider(floor, 2), solver.AddCollider(right, 3)};
}

float PackedDepth(const Solver& solver, int32_t count, float width) {
    const float s = 2.0f * solver.Params().particleRadius;
    return static_cast<float>(count) * s * s / width;
}

int32_t DamBreak(Solver& solver, int32_t count, float width, float blockWidth) {
    const float r = solver.Params().particleRadius;
    const float s = 2.0f * r;
    if (blockWidth <= 0.0f) blockWidth = width;
    const int columns = std::max(1, static_cast<int>((blockWidth - s) / s) + 1);
    const int rows = (count + columns - 1) / columns;
    const float height = static_cast<float>(rows) * s;
    AddBox(solver, 0.0f, 0.0f, width, std::max(width, height + 1.0f));
    EmitterDef def;
    def.capacity = count;
    def.speed = 0.0f;
    const int32_t e = solver.CreateEmitter(def);
    for (int i = 0; i < count; ++i) {
        const int cx = i % columns, cy = i / columns;
        solver.SpawnParticle(e, {r + s * static_cast<float>(cx), r + s * static_cast<float>(cy)});
    }
    return e;
}

}  // namespace jd::fluid::scenes
