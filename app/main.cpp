// juicydig: the game, and the tools for the people who make and check its data.
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/edit_tool.h"
#include "app/key_script.h"
#include "app/level_tool.h"
#include "app/options.h"
#include "app/register_types.h"
#include "app/save_tool.h"
#include "app/startup_log.h"
#include "engine/audio/audio.h"
#include "engine/core/app.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/haptics/haptics.h"
#include "engine/input/input.h"
#include "engine/render/canvas2d.h"
#include "engine/runner/app_runner.h"
#include "engine/runner/frame_driver.h"
#include "game/content/content.h"
#include "game/core/level_controller.h"
#include "game/core/loading_scene.h"
#include "game/core/save_load_controller.h"
#include "game/core/scene_load.h"
#include "game/level/level_play.h"

namespace {

struct Options {
    bool headless = false;
    std::string scene;
    int frames = -1;
    std::string dataDir;
    uint64_t seed = 12345;
    int level = 0;  // 1-based; 0: the saved level
    std::string keys;
    std::string replay;
    std::string record;
    jd::runner::RunOptions run;  // window size and screenshots
    bool pictures = false;       // a screenshot option was given
};

constexpr int kDefaultGameFrames = 600;  // ten seconds of headless play
constexpr int kDefaultSceneFrames = 60;

void PrintHelp() {
    std::puts(
        "usage: juicydig [options]\n"
        "  (no options)        play in a window: the boot scene, then the main scene\n"
        "  --headless          run without a window, in fixed 1/60 s frames\n"
        "  --frames N          stop after N frames (headless default: 600, or 60 with --scene)\n"
        "  --data-dir DIR      where the save file, the log and analytics.jsonl go\n"
        "                      (default: the per-user data folder)\n"
        "  --level N           start on level N (1-based) instead of the saved level\n"
        "  --seed N            seed of the random source (default 12345)\n"
        "  --keys LIST         press keys in given frames, e.g. \"D@10,D@20,R@30\"\n"
        "  --replay FILE       play recorded input back\n"
        "  --record FILE       write this run's input to a replay file\n"
        "  --scene FILE        load this scene file instead of the game\n"
        "  --size WxH          window size (default 720x1280)\n"
        "  --screenshot FILE   write a PNG of the last frame (with --screenshot-frame N: of frame N);\n"
        "                      with --headless the run draws offscreen\n"
        "  --screenshot-every N, --screenshot-dir DIR, --fixed-step\n"
        "  --development, --no-development   turn the development aids on or off (default: on in\n"
        "                      sanitizer and debug builds, off in release builds)\n"
        "  save print FILE | save write JSON OUT   save file tools (see juicydig save)\n"
        "  play --headless --level N --replay FILE   play a level, print its outcome (see play --help)\n"
        "  edit LEVEL [--script FILE --headless]   the level editor (see edit --help)\n"
        "  level create-circle FILE NODE   lay a gate's ring into its edge collider in a level file\n"
        "  --help, --version");
}

bool ParseInt(const char* s, long long& out) {
    return app::ParseInteger(s, LLONG_MIN, LLONG_MAX, out);
}

// Applies the command line's start level to a freshly loaded main scene, before its first frame.
void ApplyStartLevel(jd::Scene& scene, int level) {
    if (level <= 0) return;
    if (auto* lc = scene.FindObjectOfType<game::LevelController>()) lc->setCurrentLevelManual = level;
}

// Scripted input (--keys, --replay); nullptr when neither is given or on error (*failed set).
std::shared_ptr<jd::InputSource> ScriptedInput(const Options& o, bool* failed) {
    *failed = false;
    if (o.replay.empty() && o.keys.empty()) return nullptr;
    std::vector<jd::InputFrame> frames;
    if (!o.replay.empty()) {
        auto replay = jd::ReplaySource::Load(o.replay);
        *failed = !replay;
        if (!replay) return nullptr;
        return std::shared_ptr<jd::InputSource>(std::move(replay));
    }
    std::string error;
    if (!app::ParseKeyScript(o.keys, frames, error)) {
        std::fprintf(stderr, "juicydig: --keys: %s\n", error.c_str());
        *failed = true;
        return nullptr;
    }
    return std::make_shared<jd::ReplaySource>(std::move(frames));
}

// Frames of a headless run when --frames is not given: ten seconds of the game, or one second
// of a scene file; the same with or without pictures.
int DefaultHeadlessFrames(const Options& o) {
    return o.frames >= 0 ? o.frames : o.scene.empty() ? kDefaultGameFrames : kDefaultSceneFrames;
}

int RunHeadless(const Options& o) {
    jd::Scene scene;
    scene.GetRandom().Seed(o.seed);
    bool failed = false;
    auto source = ScriptedInput(o, &failed);
    if (failed) return 2;
    if (!o.record.empty()) jd::input::RecordTo(scene, o.record);

    const std::string file = o.scene.empty() ? jd::AssetPath(game::SceneList().at(0)) : o.scene;
    if (!jd::LoadSceneFile(scene, file)) return 1;
    if (!o.scene.empty()) ApplyStartLevel(scene, o.level);

    jd::runner::FrameDriverOptions d;
    d.frames = DefaultHeadlessFrames(o);
    d.input = source;  // none: no input at all
    // Background loads finish before the frame that looks at them, so runs repeat exactly.
    d.beforeFrame = game::WaitForPendingLoads;
    const int ran = jd::runner::DriveFrames(scene, d).framesRun;
    jd::LogInfo("Ran " + std::to_string(ran) + " frames of " + file);
    return 0;
}

// A player at the window hears and feels the game: the sound device if one opens, and the
// rumble of a game controller if one is plugged in. Headless runs keep the silent backends.
void UsePlayerBackends() {
    jd::audio::UseBestBackend();
    auto rumble = std::make_shared<jd::GamepadRumbleHaptics>();
    if (rumble->HasDevice()) jd::haptics::SetBackend(rumble);
}

// The window (or, for pictures, an offscreen context): the boot scene drawn by the renderer,
// with the window's input unless a script replaces it.
// prepared: the main scene's load, started before the window (or nullptr); typesKnown waits
// until every type is registered.
int RunWithRenderer(Options o, std::shared_ptr<game::AsyncSceneLoad> prepared,
                    std::function<void()> typesKnown) {
    bool failed = false;
    auto source = ScriptedInput(o, &failed);
    if (failed) return 2;
    o.run.headless = o.headless;
    if (!o.headless) UsePlayerBackends();
    o.run.frames = o.headless ? DefaultHeadlessFrames(o) : o.frames;
    o.run.input = source;
    // Runs in fixed steps (headless, pictures) wait for background loads before each frame, as
    // the headless run without pictures does, so both show the same frames; a window paced by
    // the clock keeps drawing the loading screen meanwhile.
    if (o.headless || o.pictures || o.run.fixedStep) o.run.beforeFrame = game::WaitForPendingLoads;
    o.run.sceneFile = o.scene.empty() ? jd::AssetPath(game::SceneList().at(0)) : o.scene;
    const bool sceneGiven = !o.scene.empty();
    o.run.windowReady = std::move(typesKnown);
    o.run.setup = [&](jd::Scene& scene) {
        if (prepared) scene.Sys<game::SceneLoadSystem>().Offer(prepared);
        scene.GetRandom().Seed(o.seed);
        if (!o.record.empty()) jd::input::RecordTo(scene, o.record);
        if (sceneGiven) ApplyStartLevel(scene, o.level);
        return true;
    };
    return jd::runner::RunApp(o.run);
}

void PrintPlayHelp() {
    std::puts(
        "usage: juicydig play --headless --level N (--replay FILE | --drag B:E:x,y;x,y...) [options]\n"
        "  plays one level headless and prints the outcome as one line of JSON\n"
        "  --level N             the level to play (1-based, default 1)\n"
        "  --replay FILE         a solution replay (strokes in level coordinates) or a screen recording\n"
        "  --drag B:E:POINTS     a finger down in frame B, along world points, up in frame E (repeatable)\n"
        "  --tap PATH@N          tap the interface node PATH in frame N (PATH@+N: N frames after the\n"
        "                        level is won or lost), e.g. \"Canvas/Level End/Win Screen/Panel/Continue "
        "Button@+120\"\n"
        "  --record FILE         write the drags as a solution replay (level coordinates; a screen\n"
        "                        recording when the replay played is one)\n"
        "  --naive               the naive stroke: straight from the nozzle to the goal\n"
        "  --hold                a finger pressed and held at the nozzle for eight seconds\n"
        "  --frames N            give up after N frames (default 3600)\n"
        "  --after N             keep running N frames after the level ends and the last tap\n"
        "  --data-dir DIR        play on the save file there (its upgrade tiers, not the replay's);\n"
        "                        default: a fresh record in a scratch folder, the player's save untouched\n"
        "  --screenshot-every N  with --out DIR: a PNG every N frames\n"
        "  --screenshot-at N     with --out DIR: a PNG of frame N (+N: after the end); repeatable\n"
        "  --size WxH            screen size of the run (default 720x1280)\n"
        "  --seed N              seed of the random source (default 12345)\n"
        "  --development, --no-development   development aids on or off\n"
        "  exit code: 0 won (completed, every goal burst), 1 not won, 2 bad usage or data");
}

// juicydig play: one level from touches to its outcome, as JSON on standard output.
int RunPlay(int argc, char** argv) {
    game::PlayOptions p;
    std::string dataDir;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "juicydig play: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        auto number = [&](long long lo, long long hi) {
            if (!ParseInt(value(), n) || n < lo || n > hi) {
                std::fprintf(stderr, "juicydig play: bad value for %s\n", a.c_str());
                std::exit(2);
            }
            return static_cast<int>(n);
        };
        if (a == "--help" || a == "-h") {
            PrintPlayHelp();
            return 0;
        } else if (a == "--development" || a == "--no-development") {
            jd::app::SetDevelopmentBuild(a == "--development");
        } else if (a == "--headless") {
            // Play always runs headless.
        } else if (a == "--level") {
            p.level = number(1, 1000000);
        } else if (a == "--replay") {
            p.replayPath = value();
        } else if (a == "--drag") {
            game::ScriptedDrag d;
            if (!game::ParseDrag(value(), d)) return std::fprintf(stderr, "juicydig play: bad --drag\n"), 2;
            p.drags.push_back(d);
        } else if (a == "--size") {
            if (std::sscanf(value(), "%dx%d", &p.width, &p.height) != 2 || p.width < 16 || p.height < 16 ||
                p.width > 8192 || p.height > 8192)
                return std::fprintf(stderr, "juicydig play: bad --size (WxH)\n"), 2;
        } else if (a == "--tap" || a == "--screenshot-at") {
            game::ScriptedTap t;
            const std::string v = value();
            if (!game::ParseTap(a == "--tap" ? v : "@" + v, t))
                return std::fprintf(stderr, "juicydig play: bad %s (PATH@N or PATH@+N)\n", a.c_str()), 2;
            (a == "--tap" ? p.taps : p.screenshots).push_back(t);
        } else if (a == "--record") {
            p.recordPath = value();
        } else if (a == "--naive") {
            p.generated = game::GeneratedStroke::Naive;
        } else if (a == "--hold") {
            p.generated = game::GeneratedStroke::Hold;
        } else if (a == "--frames") {
            p.maxFrames = number(1, 100000000);
        } else if (a == "--after") {
            p.framesAfterComplete = number(0, 100000000);
        } else if (a == "--data-dir") {
            dataDir = value();
        } else if (a == "--screenshot-every") {
            p.screenshotEvery = number(1, 100000000);
        } else if (a == "--out") {
            p.outDir = value();
        } else if (a == "--seed") {
            p.seed = static_cast<uint64_t>(number(0, 0x7fffffffffffffffLL));
        } else {
            std::fprintf(stderr, "juicydig play: unknown option %s (see play --help)\n", a.c_str());
            return 2;
        }
    }
    p.render = p.screenshotEvery > 0 || !p.screenshots.empty();
    std::string outputError;
    if (!app::PrepareRunOutputs("", p.outDir, "--out", p.recordPath, outputError))
        return std::fprintf(stderr, "juicydig play: %s\n", outputError.c_str()), 2;
    // Without a data folder the level is played on a fresh record in a scratch folder: playing a
    // level never touches the player's own save. With one, its save file (if any) is played on,
    // tiers included, and kept up to date.
    std::filesystem::path scratch;
    if (dataDir.empty()) {
        jd::LogOpenFile(jd::app::PersistentDataPath() + "/juicydig.log");
        std::error_code ec;
        scratch = std::filesystem::temp_directory_path(ec) / ("juicydig-play-" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch, ec);
        std::filesystem::create_directories(scratch, ec);
        jd::app::SetPersistentDataPath(scratch.string());
    } else {
        jd::app::SetPersistentDataPath(dataDir);
        jd::LogOpenFile(jd::app::PersistentDataPath() + "/juicydig.log");
        p.keepSavedUpgrades = std::filesystem::exists(game::SaveLoadController::SavePath());
    }
    jd::GlobalRandom().Seed(p.seed);
    app::RegisterAllTypes();
    app::RegisterAllAssets();
    const game::PlayOutcome outcome = game::PlayLevel(p);
    jd::LogOpenFile("");
    if (!scratch.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    if (!outcome.loaded) {
        std::fprintf(stderr, "juicydig play: %s\n", outcome.error.c_str());
        return 2;
    }
    std::printf("%s\n", game::OutcomeJson(outcome).c_str());
    return outcome.won ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    jd::app::SetDevelopmentBuild(JD_DEVELOPMENT_BUILD != 0);
    if (argc >= 2 && std::strcmp(argv[1], "save") == 0) return RunSaveTool(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "play") == 0) return RunPlay(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "edit") == 0) return RunEditTool(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "level") == 0)
        return RunLevelTool(argc - 2, argv + 2, std::cout, std::cerr);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "juicydig: %s needs %s\n", a.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        } else if (a == "--version") {
            std::printf("juicydig %s%s\n", jd::app::Version().c_str(),
                        jd::app::IsDevelopmentBuild() ? " (development build)" : "");
            return 0;
        } else if (a == "--development" || a == "--no-development") {
            jd::app::SetDevelopmentBuild(a == "--development");
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--scene") {
            o.scene = value("a file");
        } else if (a == "--frames") {
            if (!ParseInt(value("a number"), n) || n < 0 || n > INT32_MAX)
                return std::fprintf(stderr, "juicydig: bad --frames\n"), 2;
            o.frames = static_cast<int>(n);
        } else if (a == "--data-dir") {
            o.dataDir = value("a folder");
        } else if (a == "--seed") {
            if (!ParseInt(value("a number"), n)) return std::fprintf(stderr, "juicydig: bad --seed\n"), 2;
            o.seed = static_cast<uint64_t>(n);
        } else if (a == "--level") {
            if (!ParseInt(value("a number"), n) || n < 1 || n > 1000000)
                return std::fprintf(stderr, "juicydig: bad --level (levels count from 1)\n"), 2;
            o.level = static_cast<int>(n);
        } else if (a == "--keys") {
            o.keys = value("a list of KEY@FRAME");
        } else if (a == "--replay") {
            o.replay = value("a file");
        } else if (a == "--record") {
            o.record = value("a file");
        } else {
            std::string error;
            const bool picture = a.rfind("--screenshot", 0) == 0;
            if (i + 1 < argc && !app::CheckRunOptionValue(a, argv[i + 1], error))
                return std::fprintf(stderr, "juicydig: %s\n", error.c_str()), 2;
            if (!jd::runner::ParseRunOption(argc, argv, i, o.run, &error)) {
                std::fprintf(stderr, "juicydig: unknown option %s (see --help)\n", a.c_str());
                return 2;
            }
            if (!error.empty()) return std::fprintf(stderr, "juicydig: %s\n", error.c_str()), 2;
            o.pictures = o.pictures || picture;
        }
    }
    std::string outputError;
    if (!app::PrepareRunOutputs(o.run.screenshotPath, o.run.outDir, "--screenshot-dir", o.record,
                                outputError))
        return std::fprintf(stderr, "juicydig: %s\n", outputError.c_str()), 2;
    if (!o.dataDir.empty()) jd::app::SetPersistentDataPath(o.dataDir);
    jd::LogOpenFile(jd::app::PersistentDataPath() + "/juicydig.log");
    jd::GlobalRandom().Seed(o.seed);

    // The font atlases are baked (first start) or read on threads of their own while the window
    // opens, rather than one after the other in the boot scene's first frame.
    const bool plainHeadless = o.headless && !o.pictures;
    std::vector<std::future<void>> fonts;
    if (!plainHeadless)
        for (const bool bold : {false, true})
            fonts.push_back(std::async(std::launch::async, [bold] { jd::canvas2d::PrepareFont(bold); }));
    // The main scene's generated assets are made on the loader thread while the boot scene shows,
    // before the level templates that refer to them (whose steps the type registration adds).
    game::AddPreloadProvider([] {
        return std::vector<game::PreloadStep>{[] { game::RegisterGameSounds(); },
                                              [] { game::RegisterIconSprites(); },
                                              [] { game::RegisterGameMeshes(); }};
    });
    // Every type is known before the first background load starts. A window paced by the clock
    // registers them on the loader thread and goes on there to prepare the main scene, while
    // the window opens and the boot scene shows; runs in fixed steps leave the load where the
    // boot scene starts it, so that they repeat frame for frame.
    const bool paced = !o.headless && !o.pictures && !o.run.fixedStep && o.scene.empty();
    std::promise<void> typesRegistered;
    std::shared_future<void> typesKnown = typesRegistered.get_future().share();
    std::shared_ptr<game::AsyncSceneLoad> prepared;
    if (paced) {
        prepared = game::PrepareSceneFileAsync(game::SceneList().at(game::LoadingScene::kMainSceneIndex),
                                               [&typesRegistered] {
                                                   app::RegisterAllTypes();
                                                   typesRegistered.set_value();
                                               });
    } else {
        app::RegisterAllTypes();
        typesRegistered.set_value();
    }
    game::AddSceneLoadedListener([level = o.level, started](jd::Scene& scene, const std::string& path) {
        if (path != game::SceneList().at(1)) return;
        ApplyStartLevel(scene, level);
        scene.CreateNode("Startup Timing")->AddComponent<app::FirstPictureLog>()->start = started;
    });

    const int rc = plainHeadless ? RunHeadless(o) : RunWithRenderer(o, prepared, [typesKnown, &fonts] {
        typesKnown.wait();
        for (auto& f : fonts) f.wait();
    });
    jd::LogOpenFile("");
    return rc;
}
