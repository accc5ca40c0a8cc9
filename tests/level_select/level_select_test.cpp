// The level select drawn over the game (headless): a tile per catalogue level with its number
// and best stars, the levels past the furthest reached locked; choosing a level plays it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/register_types.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"
#include "game/core/game_controller.h"
#include "game/core/game_data_file.h"
#include "game/core/level_controller.h"
#include "game/level/level_play.h"
#include "game/level/level_select.h"

namespace game {
namespace {

constexpr int kW = 720, kH = 1280;  // two thirds of the canvas's reference size

struct Probe {
    std::vector<uint8_t> pixels;
    int levels = 0, furthest = -1, levelAfterChoosing = -1, levelAfterLocked = -1;
};

void OnFrame(void* user, int frame, double) {
    auto& p = *static_cast<Probe*>(user);
    jd::Scene* scene = jd::Scene::Active();
    auto* select = scene ? scene->FindObjectOfType<LevelSelect>() : nullptr;
    auto* gc = scene ? scene->FindObjectOfType<GameController>() : nullptr;
    if (!select || !gc) return;
    if (frame == 20) select->Open();
    if (frame == 22) {
        jd::render::ReadPixels(kW, kH, p.pixels);
        p.levels = select->LevelCount();
        p.furthest = select->FurthestReached();
        select->Choose(4);  // locked: nothing happens
        p.levelAfterLocked = gc->GetLevel();
        select->Choose(1);
        p.levelAfterChoosing = gc->GetLevel();
    }
}

struct Rgb {
    int r, g, b;
};
// A point of the canvas: x from its centre, y down from its top (reference units).
Rgb At(const std::vector<uint8_t>& px, float cx, float cyFromTop) {
    const int x = static_cast<int>(kW / 2 + cx * 2 / 3), y = static_cast<int>(cyFromTop * 2 / 3);
    const uint8_t* p = px.data() + (static_cast<size_t>(y) * kW + x) * 4;  // rows top-down
    return {p[0], p[1], p[2]};
}
bool Near(Rgb a, Rgb b, int tol) { return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol; }

TEST(LevelSelectScreen, ShowsStarsAndLocksAndPlaysTheChosenLevel) {
    app::RegisterAllTypes();
    app::RegisterAllAssets();
    jd::LogSetQuiet(true);
    const char* tmp = std::getenv("TEST_TMPDIR");
    const auto dir = (tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
                     ("jd_select_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A player on level 3 who has completed levels 1 and 2, with three stars on the first and
    // one on the second.
    GameData data;
    data.level = 2;
    data.levelEndEventLevels.Add(1);
    data.levelEndEventLevels.Add(2);
    data.UpgradeData.Set("Stars/0", 3);
    data.UpgradeData.Set("Stars/1", 1);
    const std::vector<uint8_t> bytes = EncodeGameData(data);
    std::ofstream(dir / "TarvoGames.tarvo", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    jd::app::SetPersistentDataPath(dir.string());

    Probe probe;
    PlayOptions o;
    o.level = 3;
    o.maxFrames = 22;
    o.render = true;
    o.onFrame = &OnFrame;
    o.user = &probe;
    const PlayOutcome out = PlayLevel(o);
    jd::LogSetQuiet(false);
    if (!out.loaded && out.error.find("display") != std::string::npos) GTEST_SKIP() << out.error;
    ASSERT_TRUE(out.loaded) << out.error;
    ASSERT_EQ(probe.pixels.size(), static_cast<size_t>(kW) * kH * 4);
    jd::render::WritePng((dir / ".." / "level_select.png").string(), kW, kH, probe.pixels);
    std::filesystem::remove_all(dir);

    ASSERT_GE(probe.levels, 5);
    EXPECT_EQ(probe.furthest, 2);
    // Tiles: 190 apart from the centre, the first row 330 down; stars 52 under a tile's centre.
    auto tile = [](int i) { return std::pair<float, float>(-380.f + 190.f * static_cast<float>(i % 5), 330.f + 218.5f * static_cast<float>(i / 5)); };
    const Rgb gold{255, 214, 51}, open{255, 158, 41}, current{97, 204, 89}, locked{87, 92, 117};
    auto [x0, y0] = tile(0);
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(Near(At(probe.pixels, x0 - 48 + 48 * s, y0 + 52), gold, 40)) << "level 1, star " << s;
    auto [x1, y1] = tile(1);
    EXPECT_TRUE(Near(At(probe.pixels, x1 - 48, y1 + 52), gold, 40)) << "level 2 has one star";
    EXPECT_FALSE(Near(At(probe.pixels, x1 + 48, y1 + 52), gold, 40)) << "and not three";
    EXPECT_TRUE(Near(At(probe.pixels, x1 - 70, y1 - 80), open, 30)) << "an open level";
    auto [x2, y2] = tile(2);
    EXPECT_TRUE(Near(At(probe.pixels, x2 - 70, y2 - 80), current, 30)) << "the level being played";
    for (int i : {3, 4}) {
        auto [x, y] = tile(i);
        EXPECT_TRUE(Near(At(probe.pixels, x - 70, y - 80), locked, 30)) << "level " << i + 1 << " is locked";
        const Rgb centre = At(probe.pixels, x - 22, y + 26);
        EXPECT_GT(centre.r + centre.g + centre.b, 560) << "level " << i + 1 << " shows its lock";
    }
    EXPECT_EQ(probe.levelAfterLocked, 2) << "a locked level cannot be chosen";
    EXPECT_EQ(probe.levelAfterChoosing, 1) << "choosing level 2 plays it";
}

}  // namespace
}  // namespace game
