// The solution replay of level 1: the cost of a frame of real play, from the first pour through
// the digging, the burst and the plinko board to completion. One run without drawing (the game's
// logic alone), one drawing every frame offscreen (draw calls, the renderer's CPU time, and the
// frame of a restart after the level is won).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/register_types.h"
#include "engine/audio/audio.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/haptics/haptics.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "game/core/game_controller.h"
#include "game/level/level.h"
#include "game/level/level_play.h"
#include "game/ui/ui_controller.h"

namespace {

// The same types as the game registers (app/register_types.cpp).
void RegisterTypes() {
    app::RegisterAllTypes();
    app::RegisterAllAssets();
}

// A benchmark's runs of the game: the types registered, the log quiet, and every run on a fresh
// save in a scratch folder of its own, removed at the end.
class ScratchRuns {
  public:
    explicit ScratchRuns(const char* name)
        : dir_(std::filesystem::temp_directory_path() /
               (std::string(name) + "_" + std::to_string(::getpid()))) {
        RegisterTypes();
        jd::LogSetQuiet(true);
    }
    ~ScratchRuns() {
        std::filesystem::remove_all(dir_);
        jd::LogSetQuiet(false);
    }
    // Before each run: an empty save folder.
    void Fresh() const {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        jd::app::SetPersistentDataPath(dir_.string());
    }

  private:
    std::filesystem::path dir_;
};

void RecordFrame(void* user, int, double seconds) {
    static_cast<std::vector<double>*>(user)->push_back(seconds);
}

std::string Ms(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void BM_Level01Replay(benchmark::State& state) {
    const ScratchRuns scratch("jd_bench_level");
    std::vector<double> frames;
    int completed = 0, runs = 0;
    for (auto _ : state) {
        scratch.Fresh();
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
    state.counters["frames"] = static_cast<double>(frames.size()) / std::max(1, runs);
    state.counters["median_ms"] = Percentile(frames, 0.5) * 1e3;
    state.counters["p95_ms"] = Percentile(frames, 0.95) * 1e3;
    state.counters["max_ms"] = Percentile(frames, 1.0) * 1e3;
    // Which frame of a run is the slowest (the level's first frame builds the ground and meshes).
    const size_t perRun = frames.size() / static_cast<size_t>(std::max(1, runs));
    if (perRun > 0) {
        const auto slowest =
            std::max_element(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(perRun));
        state.counters["slowest_frame"] = static_cast<double>(slowest - frames.begin() + 1);
        std::vector<double> play(frames.begin() + 1, frames.begin() + static_cast<std::ptrdiff_t>(perRun));
        state.counters["max_after_load_ms"] = Percentile(play, 1.0) * 1e3;
    }
    state.counters["completed"] = static_cast<double>(completed) / std::max(1, runs);
}
BENCHMARK(BM_Level01Replay)->Name("level_01_replay")->Unit(benchmark::kMillisecond)->Iterations(5);

// What the drawing run keeps of each frame, and the restart (or level change) it makes once the
// level is won. The change goes through the screen flow as a player's tap does: the fade to
// opaque (over which the next level is built ahead), then the change, then the fade back.
struct DrawnRun {
    bool change = false;  // the next level from the win screen instead of a restart
    std::vector<double> drawCalls, uiDrawCalls, triangles, rendererCpuMs, frameCpuMs;
    std::vector<double> afterCallCpuMs;    // the frame of the change, then the next frames
    std::vector<double> fadeCpuMs;         // the frames from the tap to the change
    jd::FrameProfile worst;                // of the largest frame from the change on
    std::vector<jd::FrameProfile> steady;  // frames of play before the win, for comparison
    double worstMs = 0, worstRendererMs = 0, worstCallMs = 0;
    double worstFadeMs = 0, worstFadeRendererMs = 0;
    jd::FrameProfile worstFade;
    int uploadsAfterCall = 0;  // meshes sent to the GPU over those frames
    int completedAt = -1;
    int tappedAt = -1;   // the frame after which the flow was asked for the change
    int changedAt = -1;  // the frame in which the level changed
    int lastFrame = 0;
    bool wasStarted = false;
    bool listening = false;
};

constexpr int kRestartDelay = 20;  // frames after the win, as a player taps restart or continue
constexpr int kAfterCall = 10;     // frames watched from the change on (the old level is freed over them)
constexpr int kFadeFrames = 140;   // more than the whole faded transition (2.2 s) takes

// Times the level change when it comes (inside a frame, from the fade's tween).
void ListenForChange(DrawnRun& run, game::GameController& gc) {
    if (run.listening) return;
    run.listening = true;
    gc.onLevelChanged.AddListener([&run](int32_t) { run.changedAt = run.lastFrame + 1; });
}

// Asks the screen flow for a restart or the next level, as the buttons do.
void Tap(bool change, jd::Scene& scene) {
    auto* ui = scene.FindObjectOfType<game::UIController>();
    if (!ui) return;
    if (change)
        ui->IncreaseLevel();
    else
        ui->RestartLevel();
}

void RecordDrawnFrame(void* user, jd::Scene& scene, int frame, double cpuSeconds) {
    auto& run = *static_cast<DrawnRun*>(user);
    run.lastFrame = frame;
    scene.SetProfiling(true);
    double rendererMs = 0;
    int uploads = 0;
    if (const jd::Renderer* r = scene.FindSys<jd::Renderer>()) {
        uploads = r->LastFrame().meshUploads;
        run.drawCalls.push_back(r->LastFrame().drawCalls);
        run.uiDrawCalls.push_back(r->LastFrame().uiDrawCalls);
        run.triangles.push_back(r->LastFrame().triangles);
        rendererMs = r->LastFrame().cpuMilliseconds;
        run.rendererCpuMs.push_back(rendererMs);
    }
    run.frameCpuMs.push_back(cpuSeconds * 1e3);
    const double ms = cpuSeconds * 1e3;
    if (run.completedAt < 0 && frame > 30) run.steady.push_back(scene.LastFrameProfile());
    if (run.tappedAt >= 0 && frame > run.tappedAt && (run.changedAt < 0 || frame < run.changedAt)) {
        run.fadeCpuMs.push_back(ms);
        if (ms > run.worstFadeMs) {
            run.worstFadeMs = ms;
            run.worstFadeRendererMs = rendererMs;
            run.worstFade = scene.LastFrameProfile();
        }
    }
    // The change's work spreads over its frame and the next ones (the new level's first frames,
    // the old level's memory given back).
    if (run.changedAt >= 0 && frame >= run.changedAt && frame < run.changedAt + kAfterCall) {
        run.afterCallCpuMs.push_back(ms);
        run.uploadsAfterCall += uploads;
        if (ms > run.worstMs) {
            run.worstMs = ms;
            // The change runs from the fade's tween: that step of its frame is the change's own time.
            run.worstCallMs =
                frame == run.changedAt ? scene.LastFrameProfile().ms[jd::FrameProfile::Tweens] : 0;
            run.worstRendererMs = rendererMs;
            run.worst = scene.LastFrameProfile();
        }
    }
    auto* gc = scene.FindObjectOfType<game::GameController>();
    if (!gc) return;
    ListenForChange(run, *gc);
    if (run.wasStarted && !gc->isGameStarted && run.completedAt < 0) run.completedAt = frame;
    run.wasStarted = gc->isGameStarted;
    if (run.completedAt >= 0 && frame == run.completedAt + kRestartDelay) {
        Tap(run.change, scene);
        run.tappedAt = frame;
    }
}

// One line per kind: the largest frame from the change on and where its time went.
void PrintWorst(const char* what, const DrawnRun& run) {
    std::string line = std::string(what) + ": largest frame " + Ms(run.worstMs) + " ms CPU (the change " +
                       Ms(run.worstCallMs) + ", renderer " + Ms(run.worstRendererMs) + "; during the fade " +
                       Ms(run.worstFadeMs) + "); steps (wall):";
    for (int i = 0; i < jd::FrameProfile::Count; ++i)
        line += std::string(" ") + jd::FrameProfile::Name(i) + " " + Ms(run.worst.ms[i]);
    if (run.worstFadeMs > 0) {
        line += "; the largest frame of the fade:";
        for (int i = 0; i < jd::FrameProfile::Count; ++i)
            line += std::string(" ") + jd::FrameProfile::Name(i) + " " + Ms(run.worstFade.ms[i]);
    }
    if (!run.steady.empty()) {
        line += "; a steady frame (median of each step):";
        for (int i = 0; i < jd::FrameProfile::Count; ++i) {
            std::vector<double> step;
            for (const jd::FrameProfile& f : run.steady) step.push_back(f.ms[i]);
            line += std::string(" ") + jd::FrameProfile::Name(i) + " " + Ms(Percentile(step, 0.5));
        }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void BM_Level01Drawn(benchmark::State& state) {
    const ScratchRuns scratch("jd_bench_level_drawn");
    DrawnRun total, worstRestart, worstChange;
    std::vector<double> restartMs, changeMs;
    int runs = 0;
    for (auto _ : state) {
        scratch.Fresh();
        DrawnRun run;
        run.change = runs % 2 == 1;
        game::PlayOptions o;
        o.level = 1;
        o.replayPath = std::string(JD_SOURCE_DIR) + "/assets/replays/level_01.json";
        o.render = true;
        o.framesAfterComplete = kRestartDelay + kFadeFrames;
        o.onFrameStats = &RecordDrawnFrame;
        o.user = &run;
        const game::PlayOutcome out = game::PlayLevel(o);
        if (!out.loaded) {
            state.SkipWithError(out.error.c_str());
            break;
        }
        if (run.afterCallCpuMs.empty()) {
            state.SkipWithError("the level was not won, so no restart or level change was timed");
            break;
        }
        ++runs;
        auto append = [](std::vector<double>& to, const std::vector<double>& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(total.drawCalls, run.drawCalls);
        append(total.uiDrawCalls, run.uiDrawCalls);
        append(total.triangles, run.triangles);
        append(total.rendererCpuMs, run.rendererCpuMs);
        append(total.frameCpuMs, run.frameCpuMs);
        append(run.change ? changeMs : restartMs, run.afterCallCpuMs);
        DrawnRun& worst = run.change ? worstChange : worstRestart;
        if (run.worstMs > worst.worstMs) {
            const int most = std::max(worst.uploadsAfterCall, run.uploadsAfterCall);
            worst = run;
            worst.uploadsAfterCall = most;
        } else {
            worst.uploadsAfterCall = std::max(worst.uploadsAfterCall, run.uploadsAfterCall);
        }
    }
    state.counters["frames"] = static_cast<double>(total.frameCpuMs.size()) / std::max(1, runs);
    state.counters["draw_calls_median"] = Percentile(total.drawCalls, 0.5);
    state.counters["draw_calls_max"] = Percentile(total.drawCalls, 1.0);
    state.counters["ui_draw_calls_median"] = Percentile(total.uiDrawCalls, 0.5);
    state.counters["triangles_median"] = Percentile(total.triangles, 0.5);
    state.counters["triangles_max"] = Percentile(total.triangles, 1.0);
    state.counters["render_cpu_median_ms"] = Percentile(total.rendererCpuMs, 0.5);
    state.counters["render_cpu_p95_ms"] = Percentile(total.rendererCpuMs, 0.95);
    state.counters["frame_cpu_median_ms"] = Percentile(total.frameCpuMs, 0.5);
    state.counters["restart_frame_cpu_ms"] = Percentile(restartMs, 1.0);
    state.counters["change_frame_cpu_ms"] = Percentile(changeMs, 1.0);
    // The same frames without the renderer's own CPU time (drawing on the software rasteriser).
    state.counters["restart_frame_cpu_no_render_ms"] = worstRestart.worstMs - worstRestart.worstRendererMs;
    state.counters["change_frame_cpu_no_render_ms"] = worstChange.worstMs - worstChange.worstRendererMs;
    // The frames of the fade to opaque, over which the next level is built ahead.
    state.counters["restart_fade_frame_cpu_ms"] = worstRestart.worstFadeMs;
    state.counters["change_fade_frame_cpu_ms"] = worstChange.worstFadeMs;
    state.counters["restart_mesh_uploads"] = worstRestart.uploadsAfterCall;
    state.counters["change_mesh_uploads"] = worstChange.uploadsAfterCall;
    PrintWorst("level_01_drawn restart", worstRestart);
    PrintWorst("level_01_drawn level change", worstChange);
}
BENCHMARK(BM_Level01Drawn)->Name("level_01_drawn")->Unit(benchmark::kMillisecond)->Iterations(4);

// Restarts and level changes without drawing, one every kEvery frames through the screen flow
// (fade, change, fade back): the game's and the engine's share of a level change (its frame and
// the frames after it), repeated enough to profile.
struct RestartLoop {
    static constexpr int kEvery = 200;  // the faded transition takes 132 frames
    std::vector<double> restartMs, changeMs, fadeMs;
    bool change = false;
    DrawnRun current;  // the transition under way
    DrawnRun worstRestart, worstChange;
};

void DriveRestarts(void* user, jd::Scene& scene, int frame, double cpuSeconds) {
    auto& loop = *static_cast<RestartLoop*>(user);
    DrawnRun& run = loop.current;
    run.lastFrame = frame;
    scene.SetProfiling(true);
    const double ms = cpuSeconds * 1e3;
    if (run.tappedAt >= 0 && frame > run.tappedAt && (run.changedAt < 0 || frame < run.changedAt))
        loop.fadeMs.push_back(ms);
    if (run.changedAt >= 0 && frame >= run.changedAt && frame < run.changedAt + kAfterCall) {
        (loop.change ? loop.changeMs : loop.restartMs).push_back(ms);
        DrawnRun& worst = loop.change ? loop.worstChange : loop.worstRestart;
        if (ms > worst.worstMs) {
            worst.worstMs = ms;
            worst.worstCallMs =
                frame == run.changedAt ? scene.LastFrameProfile().ms[jd::FrameProfile::Tweens] : 0;
            worst.worst = scene.LastFrameProfile();
        }
    }
    auto* gc = scene.FindObjectOfType<game::GameController>();
    if (!gc) return;
    ListenForChange(run, *gc);
    if (frame % RestartLoop::kEvery != 0) return;
    loop.change = (frame / RestartLoop::kEvery) % 4 == 0;
    run.tappedAt = frame;
    run.changedAt = -1;
    Tap(loop.change, scene);
}

void BM_Level01Restarts(benchmark::State& state) {
    const ScratchRuns scratch("jd_bench_restarts");
    RestartLoop loop;
    for (auto _ : state) {
        scratch.Fresh();
        loop.current = DrawnRun{};
        game::PlayOptions o;
        o.level = 1;
        o.maxFrames = RestartLoop::kEvery * 40;
        o.onFrameStats = &DriveRestarts;
        o.user = &loop;
        const game::PlayOutcome out = game::PlayLevel(o);
        if (!out.loaded) {
            state.SkipWithError(out.error.c_str());
            break;
        }
    }
    state.counters["restart_frame_cpu_max_ms"] = Percentile(loop.restartMs, 1.0);
    state.counters["restart_frame_cpu_p95_ms"] = Percentile(loop.restartMs, 0.95);
    state.counters["change_frame_cpu_max_ms"] = Percentile(loop.changeMs, 1.0);
    state.counters["change_frame_cpu_p95_ms"] = Percentile(loop.changeMs, 0.95);
    state.counters["fade_frame_cpu_max_ms"] = Percentile(loop.fadeMs, 1.0);
    state.counters["fade_frame_cpu_p95_ms"] = Percentile(loop.fadeMs, 0.95);
    PrintWorst("level_01_restarts restart", loop.worstRestart);
    PrintWorst("level_01_restarts level change", loop.worstChange);
}
BENCHMARK(BM_Level01Restarts)->Name("level_01_restarts")->Unit(benchmark::kMillisecond)->Iterations(1);

// The fluid step while the player digs: level 1 pouring into its starter hole (no solution, so the
// juice stays and the level runs on) and a long drag back and forth through the ground beside the
// pour (frames 150 to 450); the same run without that drag is the base. Counters: the mean fluid step in
// those frames with and without the drag, and their ratio (digging reshapes ground colliders every frame;
// only their segments change).
struct StepClock {
    int from = 150, to = 450;
    double start = 0, total = 0;
    int steps = 0;
};

void CountFluidStep(void* user, int frame, double) {
    auto* clock = static_cast<StepClock*>(user);
    jd::Scene* scene = jd::Scene::Active();
    const jd::FluidSolver* solver = scene ? scene->FindObjectOfType<jd::FluidSolver>() : nullptr;
    if (!solver) return;
    if (frame == clock->from) clock->start = solver->StepSeconds();
    if (frame == clock->to) {
        clock->total += solver->StepSeconds() - clock->start;
        clock->steps += clock->to - clock->from;
    }
}

void BM_Level01Digging(benchmark::State& state) {
    const ScratchRuns scratch("jd_bench_dig");
    game::ScriptedDrag dig;
    dig.begin = 150;
    dig.end = 450;
    for (int k = 0; k < 12; ++k)  // zig-zag over the right half of the ground, clear of the channel
        dig.points.push_back({k % 2 ? 5.8f : 2.2f, 8.5f - 0.55f * static_cast<float>(k)});
    StepClock with, without;
    for (auto _ : state) {
        for (int digging = 0; digging < 2; ++digging) {
            scratch.Fresh();
            game::PlayOptions o;
            o.level = 1;
            if (digging) o.drags.push_back(dig);
            o.maxFrames = 460;
            o.onFrame = &CountFluidStep;
            o.user = digging ? &with : &without;
            const game::PlayOutcome out = game::PlayLevel(o);
            if (!out.loaded) {
                state.SkipWithError(out.error.c_str());
                return;
            }
        }
    }
    const double a = with.steps ? with.total / with.steps : 0,
                 b = without.steps ? without.total / without.steps : 0;
    state.counters["step_digging_ms"] = a * 1e3;
    state.counters["step_still_ms"] = b * 1e3;
    state.counters["dig_step_ratio"] = b > 0 ? a / b : 0;
}
BENCHMARK(BM_Level01Digging)->Name("level_01_digging")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
