// The juice on screen is one body: in level 1's pour and in the bottle, drawn offscreen, no point
// between two touching particles shows what the same frame shows without the liquid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/register_types.h"
#include "engine/camera/camera.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/fluid_scene/fluid_solver_component.h"
#include "engine/fluid_view/fluid_liquid_view.h"
#include "engine/render/renderer.h"
#include "game/level/level_play.h"
#include "game/liquid/bottle_controller.h"

namespace game {
namespace {

// Plays the same replay twice, once with the liquid drawn and once with its view disabled, and
// compares the two pictures at points where liquid must cover the background. The first run picks
// two frames and passes their numbers to the second, so both capture the same moments. OnFrame
// fills a Capture during play; the test reads the pixels only after both runs.
constexpr int kPour = 150;  // the juice running down the channel

// pictures and midpoints grow together, one entry for each captured frame, so index k means the
// same frame in both.
struct Capture {
    bool hideLiquid = false;
    std::vector<int> frames;  // kPour, then the first frame the bottle takes juice (set by the first run)
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<jd::Vector2>> midpoints;  // screen points between touching particles
};

void OnFrame(void* user, int frame, double) {
    auto& c = *static_cast<Capture*>(user);
    jd::Scene* scene = jd::Scene::Active();
    if (!scene) return;
    // Only the view is switched off; the solver component is left alone, so the replayed level
    // still has its liquid.
    if (c.hideLiquid && frame == 1)
        if (auto* view = scene->FindObjectOfType<jd::FluidLiquidView>()) view->SetEnabled(false);
    if (!c.hideLiquid && c.frames.size() < 2) {
        const auto* bottle = scene->FindObjectOfType<BottleController>();
        // The second frame is accepted only once the first is stored, so the pour comes first in
        // the list. If the bottle already held juice at frame 150, frame 151 would be the second.
        if (frame == kPour || (c.frames.size() == 1 && bottle && bottle->AbsorbedCount() > 0))
            c.frames.push_back(frame);
    }
    if (std::find(c.frames.begin(), c.frames.end(), frame) == c.frames.end()) return;
    std::vector<uint8_t> px;
    ASSERT_TRUE(jd::render::ReadPixels(jd::screen::Width(), jd::screen::Height(), px));
    c.pictures.push_back(std::move(px));
    std::vector<jd::Vector2> mids;
    const auto* solver = scene->FindObjectOfType<jd::FluidSolver>();
    jd::Camera* cam = jd::Camera::Main();
    if (solver && cam) {
        const auto& s = solver->GetSolver();
        // Two particles touch at a distance of two radii; the extra 0.05 allows for small gaps, so
        // with radius 0.1 a pair up to 0.205 apart counts.
        const float touch = 2.05f * s.Params().particleRadius;
        const auto active = s.ActiveParticles();
        // Starting j after i takes each pair once. The cost grows with the square of the particle
        // count, but is paid only in captured frames.
        for (size_t i = 0; i < active.size(); ++i)
            for (size_t j = i + 1; j < active.size(); ++j) {
                const auto a = s.Positions()[active[i]], b = s.Positions()[active[j]];
                if (std::hypot(a.x - b.x, a.y - b.y) > touch) continue;
                const jd::Vector3 m = cam->WorldToScreenPoint({0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.0f});
                mids.push_back({m.x, m.y});
            }
    }
    c.midpoints.push_back(std::move(mids));
}

// An empty list lets the run choose its own frames; the run without liquid has to be given them,
// as it never adds any.
Capture Play(bool hideLiquid, std::vector<int> frames = {}) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    const auto dir = (tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
                     ("jd_liquid_picture_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    jd::app::SetPersistentDataPath(dir.string());
    Capture c;
    c.hideLiquid = hideLiquid;
    c.frames = std::move(frames);
    PlayOptions o;
    o.level = 1;
    o.replayPath = std::string(JD_SOURCE_DIR) + "/assets/replays/level_01.json";
    o.maxFrames = 260;  // the juice reaches the bottle around frame 180
    o.render = true;
    o.onFrame = &OnFrame;
    o.user = &c;
    const PlayOutcome out = PlayLevel(o);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(out.loaded) << out.error;
    return c;
}

TEST(LiquidPicture, NoBackgroundShowsBetweenTouchingParticles) {
    // The final 0 keeps a driver already set in the environment. This has to come before the first
    // Play, which starts rendering.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    app::RegisterAllTypes();
    app::RegisterAllAssets();
    jd::LogSetQuiet(true);
    const Capture with = Play(false);
    const Capture without = Play(true, with.frames);
    jd::LogSetQuiet(false);
    if (with.pictures.empty()) GTEST_SKIP() << "no offscreen GL context";
    // Fewer than two pictures means the bottle took no juice within the 260 frames, so there is no
    // second moment to compare.
    ASSERT_EQ(with.pictures.size(), 2u);
    ASSERT_EQ(without.pictures.size(), 2u);
    const int w = jd::screen::Width(), h = jd::screen::Height();
    for (size_t k = 0; k < 2; ++k) {
        int checked = 0, showing = 0;
        for (const jd::Vector2 m : with.midpoints[k]) {
            // Screen y counts up from the bottom while picture rows count down from the top: with
            // h = 100, y = 0 falls in row 99.
            const int x = static_cast<int>(m.x), y = h - 1 - static_cast<int>(m.y);  // rows from the top
            if (x < 0 || x >= w || y < 0 || y >= h) continue;
            const size_t at = (static_cast<size_t>(y) * w + x) * 4;
            int diff = 0;
            // Takes the largest difference over the three colour channels; the fourth byte of the
            // pixel is ignored.
            for (int ch = 0; ch < 3; ++ch)
                diff = std::max(diff, std::abs(with.pictures[k][at + ch] - without.pictures[k][at + ch]));
            ++checked;
            // A point counts as bare background when no channel differs by 16 or more: a largest
            // difference of 15 counts, 16 does not.
            showing += diff < 16;
        }
        // Without this minimum, a frame with no touching pairs on screen would pass with nothing
        // compared.
        EXPECT_GT(checked, 100) << "frame " << with.frames[k];
        EXPECT_EQ(showing, 0) << "frame " << with.frames[k] << ": background between touching particles";
    }
}

}  // namespace
}  // namespace game
