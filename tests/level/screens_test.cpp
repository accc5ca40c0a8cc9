// The level flow played by the game itself: the solution of level 1 won, rewarded and continued
// into the next level; a stroke that digs too little lost and restarted; the settings kept across
// runs; and the screens as a player sees them, checked by regions of their pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kContinue = "Canvas/Level End/Win Screen/Panel/Continue Button";
const std::string kRestart = "Canvas/Level End/Lose Screen/Panel/Restart Button";
const std::string kSettings = "Canvas/In Game/Top Bar/Settings/";

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        static int counter = 0;
        dir_ = (tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path()) /
               ("jd_screens_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One run of `juicydig play` on level 1; its outcome line.
    json Play(const std::string& args) {
        const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 '" + std::string(JUICYDIG_EXE) + "' play --headless --level 1 --data-dir '" +
                                dir_.string() + "' " + args + " 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            std::array<char, 512> buf{};
            while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
            ::pclose(p);
        }
        // The outcome is the last line.
        while (!out.empty() && out.back() == '\n') out.pop_back();
        const size_t nl = out.rfind('\n');
        json j = json::parse(nl == std::string::npos ? out : out.substr(nl + 1), nullptr, false);
        EXPECT_TRUE(j.is_object()) << cmd << "\n" << out;
        return j;
    }
    std::string Solution() const { return std::string("--replay '") + JD_SOURCE_DIR + "/assets/replays/level_01.json'"; }
    // The save file as JSON.
    json Save() {
        const std::string cmd = "'" + std::string(JUICYDIG_EXE) + "' save print '" + (dir_ / "TarvoGames.tarvo").string() + "' 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            std::array<char, 512> buf{};
            while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
            ::pclose(p);
        }
        return json::parse(out, nullptr, false);
    }
    std::vector<json> Analytics() const {
        std::vector<json> out;
        std::ifstream in(dir_ / "analytics.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(json::parse(line));
        return out;
    }
    fs::path dir_;
};

TEST_F(ScreensTest, SolutionWinsTwoStarsPaysTheRewardOnceAndContinuesToTheNextLevel) {
    const json out = Play(Solution() + " --tap '" + kContinue + "@+150' --after 200");
    EXPECT_EQ(out["won"], true);
    EXPECT_EQ(out["stars"], 2) << out;  // a total of 17, by the thresholds 15 and 25
    EXPECT_EQ(out["money"], 50);
    const json save = Save();
    EXPECT_EQ(save["money"], 50) << "the reward, credited once";
    EXPECT_EQ(save["level"], 1) << "the fade led into the next level";
    EXPECT_EQ(save["highScore"], out["plinkoTotal"]);
    EXPECT_EQ(save["UpgradeData"]["Stars/0"], 2);
}

TEST_F(ScreensTest, DiggingTooLittleLosesAndRestartPlaysTheLevelAgain) {
    const json out = Play("--no-development --drag '30:40:-2.5,7.5;-2.5,7.0' --tap '" + kRestart + "@+90' --after 120");
    EXPECT_EQ(out["won"], false);
    EXPECT_EQ(out["lost"], true);
    const json save = Save();
    EXPECT_EQ(save["level"], 0);
    EXPECT_EQ(save["AttemptCount"], 2);
    std::vector<std::string> events;
    for (const json& a : Analytics()) events.push_back(a["event"].get<std::string>() + " " + std::to_string(a["level"].get<int>()));
    // The loss, then the restart's own failure; the start of level 1 was reported once already.
    EXPECT_EQ(events, (std::vector<std::string>{"level_started 1", "level_failed 1", "level_failed 1"}));
}

TEST_F(ScreensTest, SettingsTogglesSurviveARestartOfTheGame) {
    const std::string toggles = " --tap '" + kSettings + "Settings Button@10' --tap '" + kSettings + "Sound Button@40' --tap '" +
                                kSettings + "Vibration Button@60' --frames 80";
    Play(Solution() + toggles);
    json save = Save();
    EXPECT_EQ(save["audioMuted"], true);
    EXPECT_EQ(save["hapticMuted"], true);
    Play(Solution() + " --frames 20");
    save = Save();
    EXPECT_EQ(save["audioMuted"], true) << "read back, not reset, by the next start";
    EXPECT_EQ(save["hapticMuted"], true);
    Play(Solution() + toggles);  // the toggles start from the saved state: both on again
    save = Save();
    EXPECT_EQ(save["audioMuted"], false);
    EXPECT_EQ(save["hapticMuted"], false);
}

// ---- pictures

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool Load(const fs::path& p) {
        int n = 0;
        unsigned char* d = stbi_load(p.string().c_str(), &w, &h, &n, 4);
        if (!d) return false;
        px.assign(d, d + size_t(w) * h * 4);
        stbi_image_free(d);
        return true;
    }
    // Share of the pixels of a box (centre and half size in pixels, y down) that match.
    float Share(int cx, int cy, int hw, int hh, const std::function<bool(int, int, int)>& match) const {
        int n = 0, all = 0;
        for (int y = std::max(0, cy - hh); y < std::min(h, cy + hh); ++y)
            for (int x = std::max(0, cx - hw); x < std::min(w, cx + hw); ++x) {
                const unsigned char* p = &px[(size_t(y) * w + x) * 4];
                n += match(p[0], p[1], p[2]) ? 1 : 0;
                ++all;
            }
        return all ? float(n) / float(all) : 0.f;
    }
};

bool Near(int r, int g, int b, int R, int G, int B, int tol = 40) {
    return std::abs(r - R) < tol && std::abs(g - G) < tol && std::abs(b - B) < tol;
}
bool Ink(int r, int g, int b) { return r > 225 && g > 225 && b > 225; }      // white text
bool Gold(int r, int g, int b) { return r > 200 && g > 140 && b < 90; }      // coins and stars

// Canvas units (1080 x 1920, origin bottom-left) to the 720 x 1280 picture's pixels.
constexpr float kScale = 720.f / 1080.f;
int Px(float x) { return int(x * kScale); }
int Py(float y) { return int((1920.f - y) * kScale); }

class ScreenPictures : public ScreensTest {
protected:
    // Writes the pictures of a run and keeps a copy in $JD_SCREENSHOT_DIR when set.
    Picture Shoot(const std::string& args, const std::string& at, const std::string& keepAs) {
        Play(args + " --screenshot-at " + at + " --out '" + (dir_ / "shots").string() + "'");
        Picture pic;
        fs::path shot;
        for (auto& e : fs::directory_iterator(dir_ / "shots")) shot = e.path();
        EXPECT_TRUE(!shot.empty() && pic.Load(shot)) << "no picture";
        if (const char* keep = std::getenv("JD_SCREENSHOT_DIR"); keep && *keep && !shot.empty())
            fs::copy_file(shot, fs::path(keep) / keepAs, fs::copy_options::overwrite_existing);
        return pic;
    }
};

TEST_F(ScreenPictures, InGameOverlayAndOpenSettings) {
    const Picture p = Shoot(Solution() + " --tap '" + kSettings + "Settings Button@20' --frames 50", "50", "screen_settings.png");
    ASSERT_EQ(p.w, 720);
    // The level panel: a dark rounded panel with white "LEVEL 1".
    EXPECT_GT(p.Share(Px(540), Py(1820), 110, 30, [](int r, int, int b) { return b > r + 20 && r < 80; }), 0.3f);
    EXPECT_GT(p.Share(Px(540), Py(1820), 110, 24, Ink), 0.08f);
    // The money counter's coin, the orange restart button, the gear.
    EXPECT_GT(p.Share(Px(795), Py(1820), 25, 25, Gold), 0.4f);
    EXPECT_GT(p.Share(Px(240), Py(1820), 35, 35, [](int r, int g, int b) { return Near(r, g, b, 255, 159, 28); }), 0.4f);
    EXPECT_GT(p.Share(Px(100), Py(1820), 30, 30, Ink), 0.2f);
    // The hand and the prompt of a level not yet touched.
    EXPECT_GT(p.Share(Px(540), Py(315), 250, 30, Ink), 0.05f) << "DRAG TO DIG!";
    // Open: the sound and vibration buttons below the gear, their icons white.
    for (float y : {1660.f, 1520.f}) {
        EXPECT_GT(p.Share(Px(100), Py(y), 35, 35, [](int r, int g, int b) { return Near(r, g, b, 61, 76, 143); }), 0.25f) << y;
        EXPECT_GT(p.Share(Px(100), Py(y), 25, 25, Ink), 0.1f) << y;
    }
}

TEST_F(ScreenPictures, WinScreenMidCoinBurst) {
    const Picture p = Shoot(Solution() + " --after 0", "+75", "screen_win.png");
    EXPECT_GT(p.Share(Px(540), Py(880), 200, 60, [](int r, int g, int b) { return Near(r, g, b, 47, 63, 140); }), 0.3f) << "panel";
    EXPECT_GT(p.Share(Px(540), Py(1410), 200, 40, [](int r, int g, int b) { return Near(r, g, b, 255, 179, 39); }), 0.3f) << "header";
    EXPECT_GT(p.Share(Px(540), Py(1410), 200, 25, Ink), 0.08f) << "title";
    EXPECT_GT(p.Share(Px(540), Py(1210), 50, 50, Gold), 0.3f) << "middle star filled";
    EXPECT_GT(p.Share(Px(540), Py(640), 150, 50, [](int r, int g, int b) { return Near(r, g, b, 76, 194, 90); }), 0.3f) << "continue";
    // Coins in flight above the reward, away from the stars' row.
    EXPECT_GT(p.Share(Px(540), Py(1100), 300, 200, Gold), 0.01f) << "coins";
}

TEST_F(ScreenPictures, LoseScreen) {
    const Picture p = Shoot("--drag '30:40:-2.5,7.5;-2.5,7.0' --after 0", "+60", "screen_lose.png");
    EXPECT_GT(p.Share(Px(540), Py(1300), 200, 40, [](int r, int g, int b) { return Near(r, g, b, 255, 94, 91); }), 0.3f) << "header";
    EXPECT_GT(p.Share(Px(540), Py(1300), 200, 25, Ink), 0.08f) << "title";
    EXPECT_GT(p.Share(Px(540), Py(760), 150, 40, [](int r, int g, int b) { return Near(r, g, b, 255, 159, 28); }), 0.3f) << "button";
    EXPECT_GT(p.Share(Px(540 - 200), Py(760), 25, 25, Ink), 0.1f) << "restart icon";
}

}  // namespace
