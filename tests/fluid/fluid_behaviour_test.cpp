// How the fluid behaves: a dam break settles into a level pool that keeps its volume, fluid runs down
// a slope, and two runs are bit-identical.
#include <engine/fluid/fluid_scenes.h>
#include <engine/fluid/fluid_solver.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace jd::fluid {
namespace {

constexpr float kDt = 1.0f / 60.0f;

TEST(FluidBehaviour, DamBreakSettlesIntoALevelPoolThatKeepsItsDepth) {
    Solver s;
    const float width = 3.0f;
    const int32_t n = 1200;
    scenes::DamBreak(s, n, width, 1.5f);
    for (int i = 0; i < 300; ++i) s.Step(kDt);
    ASSERT_EQ(s.ActiveParticleCount(), n);

    // Surface height per column a quarter unit wide (the walls' columns left out).
    std::vector<float> top(12, -1.0f);
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4 q = s.Positions()[p];
        ASSERT_GT(q.x, 0.0f);
        ASSERT_LT(q.x, width);
        const int c = std::clamp(static_cast<int>(q.x / 0.25f), 0, 11);
        top[c] = std::max(top[c], q.y);
    }
    const auto [lo, hi] = std::minmax_element(top.begin() + 1, top.end() - 1);
    float mean = 0.0f;
    for (auto it = top.begin() + 1; it != top.end() - 1; ++it) mean += *it;
    mean /= 10.0f;
    const float depth = mean + s.Params().particleRadius;
    const float packed = scenes::PackedDepth(s, n, width);
    EXPECT_LT(*hi - *lo, 0.15f) << "level";
    EXPECT_GE(depth, 0.9f * packed) << "depth " << depth << " of " << packed;
    EXPECT_LE(depth, 1.1f * packed);
}

TEST(FluidBehaviour, ADeepPoolDoesNotClimbItsWalls) {
    // A pool nineteen units deep: without the walls standing in for the fluid they displace, the
    // layer along a wall packs looser than the bulk and the surface stands higher there.
    Solver s;
    const float width = 3.0f;
    scenes::DamBreak(s, 6000, width, 1.5f);
    for (int i = 0; i < 400; ++i) s.Step(kDt);
    std::vector<float> top(12, -1.0f);
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4 q = s.Positions()[p];
        const int c = std::clamp(static_cast<int>(q.x / 0.25f), 0, 11);
        top[c] = std::max(top[c], q.y);
    }
    float middle = 0.0f;
    for (int c = 1; c < 11; ++c) middle += top[c] / 10.0f;
    EXPECT_LT(top[0] - middle, 0.08f) << "left wall";
    EXPECT_LT(top[11] - middle, 0.08f) << "right wall";
}

// A block squeezed to half the rest spacing, its rows moving in turn left and right, at full
// viscosity: the pass that evens out the velocities must not feed on itself (it once overflowed the
// speeds within one step, and the next step crashed on them).
TEST(FluidBehaviour, ViscosityInASqueezedBlockStaysBounded) {
    SolverParams params;
    params.viscosity = 1.0f;
    params.gravity = {0.0f, 0.0f};
    Solver s(params);
    const int32_t e = s.CreateEmitter({.speed = 0.0f, .capacity = 1600});
    const float spacing = s.Params().particleRadius;
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 40; ++col)
            s.SpawnParticle(e, {col * spacing, row * spacing}, {row % 2 ? 1.0f : -1.0f, 0.0f});
    s.Step(kDt);
    float fastest = 0.0f;
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4 v = s.Velocities()[p];
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << "particle " << p;
        fastest = std::max(fastest, std::sqrt(v.x * v.x + v.y * v.y));
    }
    // The substeps move a particle a diameter at most; the viscosity may overshoot its neighbours'
    // mean a little, not multiply the speed.
    EXPECT_LE(fastest, 2.0f * (2.0f * params.particleRadius * params.substeps / kDt));
}

TEST(FluidBehaviour, FluidPouredOnASlopeRunsDownIt) {
    Solver s;
    const Vec2 slope[] = {{0.0f, 3.0f}, {12.0f, -3.0f}};
    s.AddCollider(slope);
    EmitterDef def;
    def.position = {1.5f, 2.7f};
    def.direction = {0.0f, -1.0f};
    def.width = 0.3f;
    def.speed = 2.0f;
    def.capacity = 300;
    const int32_t e = s.CreateEmitter(def);
    for (int i = 0; i < 60; ++i) s.Step(kDt);
    s.SetEmitterSpeed(e, 0.0f);
    for (int i = 0; i < 60; ++i) s.Step(kDt);
    float meanX = 0.0f;
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4 q = s.Positions()[p];
        meanX += q.x;
        if (q.x > 0.0f && q.x < 12.0f) {
            EXPECT_GT(q.y, 3.0f - 0.5f * q.x) << "above the slope";
        }
    }
    meanX /= static_cast<float>(s.ActiveParticleCount());
    EXPECT_GT(meanX, 3.0f) << "ran down from x = 1.5";
}

uint64_t HashPositions(const Solver& s) {
    uint64_t h = 1469598103934665603ull;
    for (const Vec4& p : s.Positions()) {
        uint32_t bits[2];
        std::memcpy(&bits[0], &p.x, 4);
        std::memcpy(&bits[1], &p.y, 4);
        for (const uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// A pour through the leak-test container with a kill along the way, and a dam break big enough to
// be split into several strips. A skin of 0 rebuilds the lists every substep, as the levels do.
uint64_t RunScene(int threads = 1, float listSkin = SolverParams{}.listSkin) {
    SolverParams params;
    params.threads = threads;
    params.listSkin = listSkin;
    Solver s(params);
    const scenes::LeakScene scene = scenes::BuildLeakScene(s, 600, 12.0f);
    for (int i = 0; i < 240; ++i) {
        s.Step(kDt);
        if (i == 100) s.KillEmitterParticle(scene.emitter, 17);
    }
    return HashPositions(s);
}

uint64_t RunDamBreak(int threads, float listSkin) {
    SolverParams params;
    params.threads = threads;
    params.listSkin = listSkin;
    Solver s(params);
    scenes::DamBreak(s, 3000, 4.0f, 2.0f);
    for (int i = 0; i < 60; ++i) s.Step(kDt);
    return HashPositions(s);
}

TEST(FluidBehaviour, TwoRunsAreBitIdentical) {
    const uint64_t a = RunScene();
    EXPECT_EQ(a, RunScene());
}

// The solver's results are pinned: a change to them is a decision, made by updating this value in
// the same commit, with the reason.
TEST(FluidBehaviour, GoldenResult) {
    EXPECT_EQ(RunScene(), 0xb34fef24d4cac006ull) << std::hex << RunScene();
    EXPECT_EQ(RunScene(1, 0.0f), 0x9f9b5fc51fc81d8bull)
        << "lists every substep: " << std::hex << RunScene(1, 0.0f);
}

TEST(FluidBehaviour, AnyThreadCountGivesTheSameBits) {
    for (const float skin : {SolverParams{}.listSkin, 0.0f}) {
        const uint64_t pour = RunScene(1, skin), dam = RunDamBreak(1, skin);
        for (int threads = 2; threads <= 4; ++threads) {
            EXPECT_EQ(RunScene(threads, skin), pour) << threads << " threads, skin " << skin;
            EXPECT_EQ(RunDamBreak(threads, skin), dam) << threads << " threads, skin " << skin;
        }
    }
}

}  // namespace
}  // namespace jd::fluid
