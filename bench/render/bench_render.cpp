// Renderer cost per frame in the offscreen GL ES context (Mesa's software rasteriser here): draw
// calls and the CPU time spent in the renderer, for the showcase and for a large liquid; and the
// font atlas, baked or read from its cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "engine/core/scene.h"
#include "engine/platform/window.h"
#include "engine/render/liquid.h"
#include "engine/render/render_types.h"
#include "engine/render/renderer.h"
#include "game/content/meshes.h"
#include "../../engine/render/src/gl_internal.h"

namespace {

jd::platform::Window* Context() {
    static std::unique_ptr<jd::platform::Window> window = [] {
        jd::RegisterCameraTypes();
        jd::RegisterRenderTypes();
        game::RegisterGameMeshes();  // the showcase shows the game's meshes
        return jd::platform::Window::Create({.headless = true});
    }();
    return window.get();
}

void Measure(benchmark::State& state, jd::Scene& scene) {
    auto* window = Context();
    auto& renderer = jd::render::EnsureRenderer(scene);
    for (int i = 0; i < 10; ++i) {  // warm up: uploads, shader compiles, field target
        scene.Frame(1.f / 60.f);
        window->Present();
    }
    double cpu = 0, wall = 0, calls = 0;
    for (auto _ : state) {
        scene.Frame(1.f / 60.f);
        window->Present();
        cpu += renderer.LastFrame().cpuMilliseconds;
        wall += renderer.LastFrame().wallMilliseconds;
        calls += renderer.LastFrame().drawCalls;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["draw_calls"] = calls / n;
    state.counters["renderer_cpu_ms"] = cpu / n;
    state.counters["renderer_wall_ms"] = wall / n;
    state.counters["meshes"] = renderer.LastFrame().meshesDrawn;
    state.counters["liquid_particles"] = renderer.LastFrame().liquidParticles;
}

void BM_ShowcaseFrame(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no offscreen GL ES context");
    jd::Scene scene;
    if (!jd::LoadSceneFile(scene, jd::AssetPath("scenes/showcase.json"))) return state.SkipWithError("showcase failed to load");
    Measure(state, scene);
}
BENCHMARK(BM_ShowcaseFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Liquid5000(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no offscreen GL ES context");
    jd::Scene scene;
    jd::Node* cam = scene.CreateNode("Camera");
    cam->SetPosition({0, 0, -12});
    cam->AddComponent<jd::Camera>();
    jd::Node* blob = scene.CreateNode("Liquid");
    auto* liquid = blob->AddComponent<jd::LiquidShowcase>();
    liquid->SetEnabled(false);  // refill with the bigger count
    liquid->count = 5000;
    liquid->radius = 0.07f;
    liquid->spread = 3.2f;
    liquid->SetEnabled(true);
    Measure(state, scene);
}
BENCHMARK(BM_Liquid5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Startup's text: baking a face's distance atlas, against reading it back from the cache that
// the first bake leaves in the data folder.
namespace fontbench {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string CachePath() {
    return (std::filesystem::temp_directory_path() / ("jd_bench_font_" + std::to_string(::getpid()) + ".sdf")).string();
}

void BM_FontBake(benchmark::State& state) {
    jd::render::detail::FontBake bake;
    for (auto _ : state) {
        if (!jd::render::detail::LoadFontBake(kFont, "", bake)) state.SkipWithError("font unreadable");
        benchmark::DoNotOptimize(bake.alpha.data());
    }
    state.counters["glyphs"] = static_cast<double>(bake.glyphs.size());
    state.counters["atlas_height"] = bake.atlasH;
}
BENCHMARK(BM_FontBake)->Unit(benchmark::kMillisecond);

void BM_FontFromCache(benchmark::State& state) {
    const std::string cache = CachePath();
    jd::render::detail::FontBake bake;
    jd::render::detail::LoadFontBake(kFont, cache, bake);  // writes the cache
    for (auto _ : state) {
        jd::render::detail::LoadFontBake(kFont, cache, bake);
        if (!bake.fromCache) state.SkipWithError("the cache was not used");
        benchmark::DoNotOptimize(bake.alpha.data());
    }
    std::filesystem::remove(cache);
}
BENCHMARK(BM_FontFromCache)->Unit(benchmark::kMillisecond);

}  // namespace fontbench
