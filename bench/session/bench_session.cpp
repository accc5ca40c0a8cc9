// The session spine's costs: loading the main scene in the background (file, level catalogue and
// templates, build, switch) and one level change (clear, rebuild, save).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/register_types.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/core/scene_load.h"

namespace {

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    const auto dir = std::filesystem::temp_directory_path() / ("jd_bench_session_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    jd::app::SetPersistentDataPath(dir.string());
    jd::LogSetQuiet(true);
    app::RegisterAllTypes();  // the main scene and its level templates need every type the game has
    app::RegisterAllAssets();
}

void ForgetLevelAssets() {
    jd::Assets<game::LevelData>::Clear();
    jd::Assets<game::LevelOrder>::Clear();
    jd::Assets<game::MoneyPerLevel>::Clear();
    jd::Assets<jd::Template>::Clear();
}

void BM_MainSceneBackgroundLoad(benchmark::State& state) {
    SetUpOnce();
    for (auto _ : state) {
        ForgetLevelAssets();  // every iteration reads and builds the catalogue again
        jd::Scene scene;
        auto load = game::LoadSceneAsync(scene, 1);
        game::WaitForPendingLoads(scene);
        scene.Frame(1.f / 60.f);  // the switch at the end of the frame
        if (!load->isDone()) state.SkipWithError("main scene did not load");
        benchmark::DoNotOptimize(scene.RootCount());
    }
}
BENCHMARK(BM_MainSceneBackgroundLoad)->Unit(benchmark::kMillisecond);

void BM_LevelChange(benchmark::State& state) {
    SetUpOnce();
    jd::Scene scene;
    game::LoadSceneAsync(scene, 1);
    game::WaitForPendingLoads(scene);
    for (int i = 0; i < 3; ++i) scene.Frame(1.f / 60.f);
    game::GameController* gc = scene.FindObjectOfType<game::GameController>();
    if (!gc) {
        state.SkipWithError("no game controller");
        return;
    }
    for (auto _ : state) {
        gc->DebugIncreaseLevel();  // clear, rebuild under a new root, save, start
        scene.Frame(1.f / 60.f);   // the old level is freed at its end
    }
}
BENCHMARK(BM_LevelChange)->Unit(benchmark::kMicrosecond);

}  // namespace
