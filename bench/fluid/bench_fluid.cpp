// Fluid solver cost and the full-size leak check.
//
// dam_break/N: a dam break in a box 10 units wide, particle radius 0.05, one 1/60 s step per
// iteration, single-threaded. Read the median row: time per step, and ns_per_particle_step.
// leak/<case>: 10,000 particles poured for 30 s of frames into the leak-test container (the test suite
// runs the same scene with 1,500 under the sanitizers); `outside` must be 0.
#include <benchmark/benchmark.h>
#include <engine/fluid/fluid_scenes.h>
#include <engine/fluid/fluid_solver.h>

namespace {

using namespace jd::fluid;

void DamBreak(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    Solver solver;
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
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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
