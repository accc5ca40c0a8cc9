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
    // Walls three times the block: the front of a collapsing column runs far up the far wall.
    AddBox(solver, 0.0f, 0.0f, width, std::max(width, 3.0f * height));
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

namespace jd::fluid::scenes {

LeakScene BuildLeakScene(Solver& solver, int32_t capacity, float emissionSpeed, float channelWidth) {
    const float w = 12.0f, h = 12.0f;
    // Spikes narrower than a particle and taller than several, with a fixed irregular rhythm.
    auto spike = [](int i) { return 0.15f + 0.35f * static_cast<float>((i * 7919) % 11) / 10.0f; };
    std::vector<Vec2> left, floor, right;
    for (int i = 0; i <= 80; ++i) {  // left wall, top to bottom, spikes pointing in (+x)
        const float y = h - h * static_cast<float>(i) / 80.0f;
        left.push_back({(i % 2 && i < 80) ? spike(i) : 0.0f, y});
    }
    for (int i = 0; i <= 96; ++i) {  // floor, left to right, spikes pointing up
        const float x = w * static_cast<float>(i) / 96.0f;
        floor.push_back({x, (i % 2 && i < 96) ? spike(i) : 0.0f});
    }
    for (int i = 0; i <= 80; ++i) {  // right wall, bottom to top, spikes pointing in (-x)
        const float y = h * static_cast<float>(i) / 80.0f;
        right.push_back({w - ((i % 2 && i < 80) ? spike(i) : 0.0f), y});
    }
    std::vector<Vec2> lid{{w, h}, {0.0f, h}};
    LeakScene scene;
    for (const auto* chain : {&left, &floor, &right, &lid}) {
        solver.AddCollider(*chain, 10);
        scene.outline.insert(scene.outline.end(), chain->begin(), chain->end() - 1);
    }
    // The funnel: two open chains leaving gaps at the walls, narrowing into the channel.
    const float c0 = 0.5f * (w - channelWidth), c1 = 0.5f * (w + channelWidth);
    const Vec2 funnelLeft[] = {{1.0f, 10.5f}, {c0, 8.0f}, {c0, 5.0f}};
    const Vec2 funnelRight[] = {{w - 1.0f, 10.5f}, {c1, 8.0f}, {c1, 5.0f}};
    solver.AddCollider(funnelLeft, 11);
    solver.AddCollider(funnelRight, 12);
    EmitterDef def;
    def.position = {0.5f * w, 11.5f};
    def.direction = {0.0f, -1.0f};
    def.width = 0.4f;
    def.speed = emissionSpeed;
    def.capacity = capacity;
    scene.emitter = solver.CreateEmitter(def);
    return scene;
}

int32_t CountOutside(const Solver& solver, const std::vector<Vec2>& outline) {
    int32_t outside = 0;
    const auto positions = solver.Positions();
    for (const int32_t p : solver.ActiveParticles()) {
        const float x = positions[p].x, y = positions[p].y;
        bool in = false;
        for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
            const Vec2 a = outline[i], b = outline[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        if (!in) ++outside;
    }
    return outside;
}

}  // namespace jd::fluid::scenes
