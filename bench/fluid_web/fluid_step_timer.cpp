// The fluid step timed the same way in the browser build (WebAssembly with SIMD) and natively, so
// the two can be compared on one machine: a 10,000-particle dam break, 30 steps to get it moving,
// then the median of several timed runs of 60 steps each. Prints one line of JSON.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/fluid/fluid_scenes.h"
#include "engine/fluid/fluid_solver.h"

int main(int argc, char** argv) {
    const int particles = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    std::vector<double> msPerStep;
    for (int r = 0; r < runs; ++r) {
        jd::fluid::Solver solver;
        jd::fluid::scenes::DamBreak(solver, particles, 10.0f, 5.0f);
        for (int i = 0; i < 30; ++i) solver.Step(1.0f / 60.0f);
        const auto t0 = std::chrono::steady_clock::now();
        constexpr int kSteps = 60;
        for (int i = 0; i < kSteps; ++i) solver.Step(1.0f / 60.0f);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        msPerStep.push_back(1000.0 * s / kSteps);
    }
    std::sort(msPerStep.begin(), msPerStep.end());
    std::printf("{\"particles\": %d, \"ms_per_step_median\": %.4f, \"ms_per_step_min\": %.4f}\n", particles,
                msPerStep[msPerStep.size() / 2], msPerStep.front());
    return 0;
}
