// The level's view while the juice runs: the nozzle and the bottle stay on screen in every frame
// until the bottle takes its first juice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/register_types.h"
#include "engine/camera/camera.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "game/core/level_controller.h"
#include "game/level/level_play.h"
#include "game/liquid/bottle_controller.h"

namespace game {
namespace {

// Plays level 1 from its recorded replay and tests the nozzle and the bottle against the screen
// bounds as the frames go by. PlayLevel hands CheckFrame a pointer to the test's ViewCheck, which
// only gathers counts; the test judges them once the run is over. Counting stops for good when the
// bottle has absorbed something.
struct ViewCheck {
    int framesChecked = 0;
    int nozzleOff = 0;
    int bottleOff = 0;
    bool juiceTaken = false;
};

bool OnScreen(jd::Camera& cam, jd::Vector2 world) {
    const jd::Vector3 s = cam.WorldToScreenPoint({world.x, world.y, 0});
    return s.x >= 0 && s.y >= 0 && s.x <= static_cast<float>(jd::screen::Width()) &&
           s.y <= static_cast<float>(jd::screen::Height());
}

void CheckFrame(void* user, int, double) {
    auto& c = *static_cast<ViewCheck*>(user);
    jd::Scene* scene = jd::Scene::Active();
    jd::Camera* cam = jd::Camera::Main();
    auto* bottle = scene ? scene->FindObjectOfType<BottleController>() : nullptr;
    const LevelLandmarks marks = FindLandmarks();
    // Frames in which a piece is still missing are passed over uncounted; the minimum on
    // framesChecked keeps a run made up of such frames from passing.
    if (!cam || !bottle || !marks.found || c.juiceTaken) return;
    // The frame that first shows absorbed juice is itself left out, so the view is free to leave
    // the nozzle from then on.
    if (bottle->AbsorbedCount() > 0) {
        c.juiceTaken = true;
        return;
    }
    ++c.framesChecked;
    // The nozzle's top and the bottle's foot.
    if (!OnScreen(*cam, marks.nozzle + jd::Vector2(0, 0.8f))) ++c.nozzleOff;
    if (!OnScreen(*cam, marks.goal - jd::Vector2(0, 2.f))) ++c.bottleOff;
}

TEST(LevelView, NozzleAndBottleStayOnScreenUntilTheBottleTakesItsFirstJuice) {
    app::RegisterAllTypes();
    app::RegisterAllAssets();
    jd::LogSetQuiet(true);
    const char* tmp = std::getenv("TEST_TMPDIR");
    const auto dir = (tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
                     ("jd_view_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    jd::app::SetPersistentDataPath(dir.string());
    ViewCheck check;
    PlayOptions o;
    o.level = 1;
    o.replayPath = std::string(JD_SOURCE_DIR) + "/assets/replays/level_01.json";
    o.maxFrames = 600;
    o.onFrame = &CheckFrame;
    o.user = &check;
    const PlayOutcome out = PlayLevel(o);
    std::filesystem::remove_all(dir);
    jd::LogSetQuiet(false);
    // Comes after the folder is removed and logging restored, because a failed ASSERT leaves the
    // test at once.
    ASSERT_TRUE(out.loaded) << out.error;
    EXPECT_TRUE(check.juiceTaken);
    EXPECT_GT(check.framesChecked, 100);
    EXPECT_EQ(check.nozzleOff, 0);
    EXPECT_EQ(check.bottleOff, 0);
}

}  // namespace
}  // namespace game
