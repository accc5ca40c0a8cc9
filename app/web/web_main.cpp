// juicydig in a browser page: the game on the page's canvas, with the page's touches, sound and
// storage. The page's address chooses what runs:
//   (nothing)                      the game: the boot scene, then the main scene
//   ?play=1&level=N&replay=FILE    one level from a replay (an asset path), fixed 1/60 s frames;
//                                  the outcome, the same JSON as the command line's play, goes to
//                                  window.jdOutcome, the frame number to window.jdFrame
//   &fresh=1                       on a folder in memory instead of the saved game
//   ?savetest=write | read         writes a known record with the game's save code, or reads the
//                                  save file back; window.jdSaveTest is what was written or read
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/register_types.h"
#include "engine/audio/audio.h"
#include "engine/audio/openal_audio.h"
#include "engine/core/app.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/haptics/browser_haptics.h"
#include "engine/haptics/haptics.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/web/browser.h"
#include "game/content/icons.h"
#include "game/content/meshes.h"
#include "game/content/sounds.h"
#include "game/core/game_data.h"
#include "game/core/save_load_controller.h"
#include "game/core/scene_load.h"
#include "game/level/level_play.h"

namespace {

constexpr const char* kSavedFolder = "/data";
constexpr const char* kFreshFolder = "/fresh";

int ParamInt(const char* name, int fallback) {
    const std::string v = jd::web::QueryParam(name);
    if (v.empty()) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    return (end && *end == '\0' && n > 0 && n < 1000000) ? static_cast<int>(n) : fallback;
}

// The page's sound (its audio context starts with the first touch, as browsers require) and the
// phone's vibration where the browser offers it.
void UseDevices() {
    jd::audio::UseBestBackend();
    if (jd::BrowserHaptics::Available()) jd::haptics::SetBackend(std::make_shared<jd::BrowserHaptics>());
}

// The game: the boot scene, then the main scene, one frame per display refresh.
struct Game {
    std::unique_ptr<jd::platform::Window> window;
    std::unique_ptr<jd::Scene> scene;
    double last = 0;
    bool first = true;
};

int RunGame() {
    std::string error;
    auto* game = new Game();  // lives as long as the page
    game->window = jd::platform::Window::Create({}, &error);
    if (!game->window) return 1;
    UseDevices();
    game->scene = std::make_unique<jd::Scene>();
    jd::Scene& scene = *game->scene;
    jd::render::EnsureRenderer(scene);
    if (!jd::LoadSceneFile(scene, jd::AssetPath(game::SceneList().at(0)))) return 1;
    jd::web::RunFrames([game] {
        jd::Scene& s = *game->scene;
        if (!jd::platform::PumpEvents()) return false;
        if (bool paused = false; jd::platform::TakeApplicationPauseChange(&paused)) s.SendApplicationPause(paused);
        const double now = jd::platform::Now();
        const float dt = game->first ? 1.f / 60.f : static_cast<float>(now - game->last);
        game->first = false;
        game->last = now;
        s.Frame(dt);
        game->window->Present();
        return true;
    });
    return 0;
}

// A record with known values, written through the game's own save code; its summary is what the
// read side must find after a reload.
std::string Summary(const game::GameData& d) {
    return "level=" + std::to_string(d.level) + " money=" + std::to_string(d.money) +
           " attempts=" + std::to_string(d.AttemptCount);
}

void SaveTest(const std::string& mode) {
    if (mode == "write") {
        game::GameData d;
        d.level = 6;
        d.money = 4321;
        d.AttemptCount = 3;
        game::SaveLoadController::SaveData(&d);
        const std::string summary = Summary(d);
        jd::web::FlushStorage([summary] { jd::web::Publish("jdSaveTest", summary); });
    } else {
        auto d = game::SaveLoadController::LoadData();
        jd::web::Publish("jdSaveTest", d ? Summary(*d) : std::string("no save"));
    }
}

void Play() {
    game::PlayOptions p;
    p.level = ParamInt("level", 1);
    p.replayPath = jd::AssetPath(jd::web::QueryParam("replay"));
    p.maxFrames = ParamInt("frames", p.maxFrames);
    p.render = jd::web::QueryParam("render") != "0";
    // Several fixed frames per display refresh, one of them shown: a replay plays faster than
    // real time, and the page stays alive between refreshes.
    p.onFrame = [](void*, int frame, double) {
        if (frame % 4 == 0) {
            jd::web::PublishNumber("jdFrame", frame);
            emscripten_sleep(0);
        }
    };
    const game::PlayOutcome outcome = game::PlayLevel(p);
    if (!outcome.loaded) {
        jd::LogError("play: " + outcome.error);
        jd::web::Publish("jdOutcome", "{\"error\": \"" + outcome.error + "\"}");
        return;
    }
    const std::string json = game::OutcomeJson(outcome);
    std::printf("%s\n", json.c_str());
    jd::web::Publish("jdOutcome", json);
}

}  // namespace

int main() {
    const bool fresh = jd::web::QueryParam("fresh") == "1";
    if (fresh) {
        jd::web::MountMemory(kFreshFolder);
        jd::app::SetPersistentDataPath(kFreshFolder);
    } else {
        jd::web::MountPersistent(kSavedFolder);
        jd::app::SetPersistentDataPath(kSavedFolder);
    }
    jd::SetAssetsDir("/assets");
    // The saved files must be in before anything reads them: wait for the storage, then start.
    while (!fresh && !jd::web::StorageReady()) emscripten_sleep(10);

    jd::web::ShowProgress(1);  // downloaded and started: the game draws its own loading screen
    jd::LogOpenFile(jd::app::PersistentDataPath() + "/juicydig.log");
    jd::GlobalRandom().Seed(12345);
    game::AddPreloadProvider([] {
        return std::vector<game::PreloadStep>{[] { game::RegisterGameSounds(); }, [] { game::RegisterIconSprites(); },
                                              [] { game::RegisterGameMeshes(); }};
    });
    app::RegisterAllTypes();

    const std::string saveTest = jd::web::QueryParam("savetest");
    if (!saveTest.empty()) {
        SaveTest(saveTest);
        return 0;
    }
    if (jd::web::QueryParam("play") == "1") {
        app::RegisterAllAssets();
        UseDevices();
        Play();
        return 0;
    }
    return RunGame();
}
