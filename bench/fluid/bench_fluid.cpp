// Fluid solver cost and the full-size leak check.
//
// dam_break/N/threads:T: a dam break in a box 10 units wide, particle radius 0.05, one 1/60 s step
// per iteration (steps 30 to 270 of the flow), on T threads. Read the median row: time per step,
// and ns_per_particle_step.
// pool/N: the same dam break after 10 s, settled, and the quality of its pool as counters:
//   depth_ratio   mean surface height (the top of each column half a unit wide, plus a radius) over
//                 the depth the particles would have packed at rest spacing;
//   spread        highest column top minus the lowest, walls' columns included;
//   jitter        in the bottom two units, the mean speed of a particle relative to the mean velocity
//                 of its neighbours (within the kernel radius), units/s, averaged over half a second;
//   outside       particles outside the box.
// leak/<case>: 10,000 particles poured for 30 s of frames into the leak-test container (the test suite
// runs the same scene with 1,500 under the sanitizers); `outside` must be 0.
#include <benchmark/benchmark.h>
#include <engine/fluid/fluid_scenes.h>
#include <engine/fluid/fluid_solver.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace jd::fluid;

void DamBreak(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    SolverParams params;
    params.threads = static_cast<int>(state.range(1));
    Solver solver(params);
    // The block starts over the left half of the box; above 10,000 particles the walls rise with it.
    scenes::DamBreak(solver, n, 10.0f, 5.0f);
    // Let the column start falling so the measured steps are a moving, splashing flow.
    for (int i = 0; i < 30; ++i) solver.Step(1.0f / 60.0f);
    for (auto _ : state) {
        solver.Step(1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = static_cast<double>(solver.ActiveParticleCount());
    state.counters["ns_per_particle_step"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct PoolQuality {
    double depthRatio = 0, spread = 0, jitter = 0;
    int32_t outside = 0;
};

// Mean relative speed of the particles below `band` to their neighbourhood (brute force over a
// grid of kernel-sized cells).
double BandJitter(const Solver& s, float band) {
    const float h = s.Params().kernelScale * 2.0f * s.Params().particleRadius;
    const float w = 10.0f;
    const int gx = static_cast<int>(w / h) + 2, gy = static_cast<int>(band / h) + 2;
    std::vector<std::vector<int32_t>> cells(static_cast<size_t>(gx * gy));
    auto cellOf = [&](const Vec4& p, int& cx, int& cy) {
        cx = std::clamp(static_cast<int>(p.x / h), 0, gx - 1);
        cy = std::clamp(static_cast<int>(p.y / h), 0, gy - 1);
    };
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4& q = s.Positions()[p];
        if (q.y >= band + h) continue;
        int cx, cy;
        cellOf(q, cx, cy);
        cells[static_cast<size_t>(cy * gx + cx)].push_back(p);
    }
    double sum = 0;
    int count = 0;
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4& q = s.Positions()[p];
        if (q.y >= band) continue;
        int cx, cy;
        cellOf(q, cx, cy);
        double mu = 0, mv = 0;
        int m = 0;
        for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, gy - 1); ++y)
            for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, gx - 1); ++x)
                for (const int32_t j : cells[static_cast<size_t>(y * gx + x)]) {
                    const Vec4& o = s.Positions()[j];
                    if (j == p || (o.x - q.x) * (o.x - q.x) + (o.y - q.y) * (o.y - q.y) >= h * h) continue;
                    mu += s.Velocities()[j].x;
                    mv += s.Velocities()[j].y;
                    ++m;
                }
        if (m == 0) continue;
        const double du = s.Velocities()[p].x - mu / m, dv = s.Velocities()[p].y - mv / m;
        sum += std::sqrt(du * du + dv * dv);
        ++count;
    }
    return count ? sum / count : 0.0;
}

PoolQuality MeasurePool(Solver& s, int32_t n) {
    constexpr float kDt = 1.0f / 60.0f, kWidth = 10.0f;
    PoolQuality q;
    for (int k = 0; k < 10; ++k) {
        for (int i = 0; i < 3; ++i) s.Step(kDt);
        q.jitter += BandJitter(s, 2.0f) / 10.0;
    }
    std::vector<float> top(20, -1.0f);
    for (const int32_t p : s.ActiveParticles()) {
        const Vec4 v = s.Positions()[p];
        if (v.x < 0.0f || v.x > kWidth || v.y < 0.0f) {
            ++q.outside;
            continue;
        }
        const int c = std::clamp(static_cast<int>(v.x / 0.5f), 0, 19);
        top[c] = std::max(top[c], v.y);
    }
    double mean = 0;
    for (const float t : top) mean += t / 20.0;
    const auto [lo, hi] = std::minmax_element(top.begin(), top.end());
    q.spread = *hi - *lo;
    q.depthRatio = (mean + s.Params().particleRadius) / scenes::PackedDepth(s, n, kWidth);
    return q;
}

void Pool(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    PoolQuality q;
    for (auto _ : state) {
        SolverParams params;
        params.threads = 4;
        Solver solver(params);
        scenes::DamBreak(solver, n, 10.0f, 5.0f);
        for (int i = 0; i < 600; ++i) solver.Step(1.0f / 60.0f);
        q = MeasurePool(solver, n);
    }
    state.counters["depth_ratio"] = q.depthRatio;
    state.counters["spread"] = q.spread;
    state.counters["jitter"] = q.jitter;
    state.counters["outside"] = q.outside;
}

// The same with one particle far below the box, falling: the neighbour grid must not degrade.
void DamBreakWithStray(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    Solver solver;
    scenes::DamBreak(solver, n, 10.0f, 5.0f);
    const int32_t stray = solver.CreateEmitter({.speed = 0.0f, .capacity = 1});
    solver.SpawnParticle(stray, {5.0f, -5000.0f});
    for (int i = 0; i < 30; ++i) solver.Step(1.0f / 60.0f);
    for (auto _ : state) {
        solver.Step(1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_particle_step"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Leak(benchmark::State& state, float dt, float speed) {
    int32_t outside = -1, alive = 0;
    for (auto _ : state) {
        Solver solver;
        const scenes::LeakScene scene = scenes::BuildLeakScene(solver, 10000, speed);
        for (int i = 0; i < 1800; ++i) solver.Step(dt);
        outside = scenes::CountOutside(solver, scene.outline);
        alive = solver.ActiveParticleCount();
    }
    state.counters["particles"] = alive;
    state.counters["outside"] = outside;
}

}  // namespace

BENCHMARK(DamBreak)
    ->Name("dam_break")
    ->ArgNames({"", "threads"})
    ->Args({1000, 1})
    ->Args({2500, 1})
    ->Args({5000, 1})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 4})
    ->Args({20000, 1})
    ->Args({20000, 4})
    ->Iterations(240)  // the same four seconds of flow in every run
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(Pool)->Name("pool")->Arg(10000)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(DamBreakWithStray)->Name("dam_break_stray")->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Leak, time_scale_1, 1.0f / 60.0f, 10.0f)
    ->Name("leak/time_scale_1")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Leak, time_scale_0_2, 0.2f / 60.0f, 50.0f)
    ->Name("leak/time_scale_0.2")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Leak, high_speed, 1.0f / 60.0f, 60.0f)
    ->Name("leak/high_emission_speed")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
