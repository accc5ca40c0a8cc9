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
#include "engine/render/renderer.h"
#include "engine/web/browser.h"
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

void UseDevices() {
    if (auto a = jd::OpenAlAudio::Create()) jd::audio::SetBackend(std::shared_ptr<jd::AudioBackend>(std::move(a)));
    if (jd::BrowserHaptics::Available()) jd::haptics::SetBackend(std::make_shared<jd::BrowserHaptics>());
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
    p.render = true;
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

    jd::LogOpenFile(jd::app::PersistentDataPath() + "/juicydig.log");
    jd::GlobalRandom().Seed(12345);
    app::RegisterAllTypes();

    const std::string saveTest = jd::web::QueryParam("savetest");
    if (!saveTest.empty()) {
        SaveTest(saveTest);
        return 0;
    }
    std::string error;
    if (!jd::web::CreateCanvasContext(&error)) {
        jd::LogError("web: " + error);
        return 1;
    }
    jd::web::ListenForInput();
    UseDevices();
    if (jd::web::QueryParam("play") == "1") {
        Play();
        return 0;
    }
    return RunGame();
}
