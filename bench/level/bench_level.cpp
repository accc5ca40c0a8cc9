// The solution replay of level 1 with no rendering: the cost of a frame of real play, from the
// first pour through the digging, the burst and the plinko board to completion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "app/register_types.h"
#include "engine/audio/audio.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/haptics/haptics.h"
#include "engine/input/input.h"
#include "game/level/level_play.h"
#include "game/level/level.h"

namespace {

// The same types as the game registers (app/register_types.cpp).
void RegisterTypes() {
    app::RegisterAllTypes();
    app::RegisterAllAssets();
}

void RecordFrame(void* user, int, double seconds) { static_cast<std::vector<double>*>(user)->push_back(seconds); }

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void BM_Level01Replay(benchmark::State& state) {
    RegisterTypes();
    jd::LogSetQuiet(true);
    const auto dir = std::filesystem::temp_directory_path() / ("jd_bench_level_" + std::to_string(::getpid()));
    std::vector<double> frames;
    int completed = 0, runs = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        jd::app::SetPersistentDataPath(dir.string());
        game::PlayOptions o;
        o.level = 1;
        o.replayPath = std::string(JD_SOURCE_DIR) + "/assets/replays/level_01.json";
        o.onFrame = &RecordFrame;
        o.user = &frames;
        const game::PlayOutcome out = game::PlayLevel(o);
        if (!out.loaded) {
            state.SkipWithError(out.error.c_str());
            break;
        }
        completed += out.completed;
        ++runs;
    }
    std::filesystem::remove_all(dir);
    jd::LogSetQuiet(false);
    state.counters["frames"] = static_cast<double>(frames.size()) / std::max(1, runs);
    state.counters["median_ms"] = Percentile(frames, 0.5) * 1e3;
    state.counters["p95_ms"] = Percentile(frames, 0.95) * 1e3;
    state.counters["max_ms"] = Percentile(frames, 1.0) * 1e3;
    // Which frame of a run is the slowest (the level's first frame builds the ground and meshes).
    const size_t perRun = frames.size() / static_cast<size_t>(std::max(1, runs));
    if (perRun > 0) {
        const auto slowest = std::max_element(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(perRun));
        state.counters["slowest_frame"] = static_cast<double>(slowest - frames.begin() + 1);
        std::vector<double> play(frames.begin() + 1, frames.begin() + static_cast<std::ptrdiff_t>(perRun));
        state.counters["max_after_load_ms"] = Percentile(play, 1.0) * 1e3;
    }
    state.counters["completed"] = static_cast<double>(completed) / std::max(1, runs);
}
BENCHMARK(BM_Level01Replay)->Name("level_01_replay")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
