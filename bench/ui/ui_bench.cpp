// Costs of the interface per frame (layout, drawing list, pointer hits), of drawing an icon at a
// new size, and of making the game's sounds at start-up.
#include <benchmark/benchmark.h>

#include "game/content/sounds.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "game/content/icons.h"
#include "engine/ui/widgets.h"

namespace jd {
namespace {

// The types, the icon sprites and the screen size are set before the scene file is loaded. The
// frame at the end runs here, outside the timed loops of the benchmarks that build this scene.
struct TestScene {
    Scene scene;
    TestScene() {
        LogSetQuiet(true);
        RegisterUiTypes();
        game::RegisterIconSprites();
        screen::SetSize(1080, 1920);
        LoadSceneFile(scene, AssetPath("scenes/ui_test.json"));
        scene.Frame(1.f / 60);
    }
};

void BM_LayoutAndDrawList(benchmark::State& state) {
    TestScene t;
    UiSystem& ui = ui::System(t.scene);
    size_t quads = 0;
    for (auto _ : state) {
        ui.Layout();
        auto q = ui.BuildQuads();
        quads = q.size();
        benchmark::DoNotOptimize(q.data());
    }
    state.counters["items"] = double(quads);
}
BENCHMARK(BM_LayoutAndDrawList);

void BM_PointerHit(benchmark::State& state) {
    TestScene t;
    UiSystem& ui = ui::System(t.scene);
    float x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui.HitTest({x, 900}));
        // Sweeps the row y = 900 in steps of 37: 0, 37, up to 1073 and then 1110, which lies past
        // the 1080 wide screen, so one miss off the edge is part of each round before x returns to
        // 0.
        x = x > 1080 ? 0 : x + 37;
    }
}
BENCHMARK(BM_PointerHit);

void BM_IconAtNewSize(benchmark::State& state) {
    const int size = int(state.range(0));
    for (auto _ : state) {
        // A new sprite in every iteration, so no image held by an earlier one can be reused; the
        // time includes MakeIcon itself.
        auto s = game::MakeIcon("star");
        benchmark::DoNotOptimize(s->ImageFor(float(size)).get());
    }
    state.counters["pixels"] = double(size) * size;
}
BENCHMARK(BM_IconAtNewSize)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// One iteration makes the whole set, so the time reported is for all the names together, not for
// one sound.
void BM_SynthesizeAllSounds(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& n : game::GameSoundNames()) benchmark::DoNotOptimize(game::SynthesizeSound(n).get());
}
BENCHMARK(BM_SynthesizeAllSounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jd
