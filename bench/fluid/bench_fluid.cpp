// Fluid solver cost: a dam break in a box 10 units wide, particle radius 0.05, one 1/60 s step per
// iteration, single-threaded. Reported per N: median time per step and ns per particle-step.
#include <benchmark/benchmark.h>
#include <engine/fluid/fluid_scenes.h>
#include <engine/fluid/fluid_solver.h>

namespace {

using namespace jd::fluid;

void DamBreakBench(benchmark::State& state) {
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

}  // namespace

BENCHMARK(DamBreakBench)
    ->Name("dam_break")
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", [](const std::vector<double>& v) {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    });
