// Upgrades through the game itself: a player with money opens the menu and buys wider dig with two
// taps, the save file keeps the tier, and the level is then dug wider; replays carry their tiers.
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/input/input.h"
#include "main_scene.h"

namespace game::testing {
namespace {

class UpgradeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        jd::LogSetQuiet(true);
        RegisterGame();
        dir_ = ScratchDir("jd_upgrade_run");
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        jd::LogSetQuiet(false);
    }

    // Runs the game with these arguments; the per-user folder is redirected into the scratch one.
    std::string Run(const std::string& args, int* rc = nullptr) const {
        const std::string cmd =
            "XDG_DATA_HOME='" + (dir_ / "home").string() + "' " + JUICYDIG_EXE + " " + args + " 2>/dev/null";
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return out;
        std::array<char, 512> buf{};
        while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
        const int status = ::pclose(p);
        if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }
    std::string Folder(const std::string& name) const {
        std::filesystem::create_directories(dir_ / name);
        return (dir_ / name).string();
    }
    std::string File(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    // A save file in a folder of its own, from JSON.
    std::string SaveWith(const std::string& name, const std::string& json) const {
        const std::string folder = Folder(name);
        int rc = -1;
        Run("save write '" + File(name + ".json", json) + "' '" + folder + "/TarvoGames.tarvo'", &rc);
        EXPECT_EQ(rc, 0) << json;
        return folder;
    }
    static nlohmann::json Outcome(const std::string& out) {
        auto j = nlohmann::json::parse(out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << out;
        return j;
    }
    nlohmann::json PlayLevelOne(const std::string& options) const {
        return Outcome(Run("play --headless --level 1 --replay '" + std::string(JD_SOURCE_DIR) +
                           "/assets/replays/level_01.json' " + options));
    }
    static nlohmann::json ReadSave(const std::string& folder) {
        const std::string was = jd::app::PersistentDataPath();
        jd::app::SetPersistentDataPath(folder);
        std::unique_ptr<GameData> data = SaveLoadController::LoadData();
        jd::app::SetPersistentDataPath(was);
        nlohmann::json j;
        if (!data) return j;
        j["money"] = data->money;
        for (const auto& [k, v] : data->UpgradeData.Entries()) j["tiers"][k] = v;
        return j;
    }

    std::filesystem::path dir_;
};

TEST_F(UpgradeRun, TwoTapsBuyWiderDigAndTheLevelIsThenDugWider) {
    const std::string player = SaveWith("player", R"({"money": 500})");

    // Where the button and the buy button are on the game's 720 x 1280 screen.
    jd::screen::SetSize(720, 1280);
    jd::app::SetPersistentDataPath(Folder("layout"));
    jd::Vector2 open, buy;
    {
        jd::Scene scene;
        jd::Scene::SetActive(&scene);
        std::string error;
        ASSERT_TRUE(jd::LoadSceneFile(scene, jd::AssetPath(SceneList().at(1)), &error)) << error;
        open = OpenMenuPoint(scene, "Canvas/In Game/Top Bar/Right Slots/Upgrade Button");
        buy = OpenMenuPoint(scene, "Upgrade Canvas/Upgrade Panel/Wider Dig/Buy");
        jd::Scene::SetActive(nullptr);
    }
    // The main scene is up by frame 30; a tap is a finger down and up a frame later.
    std::vector<jd::InputFrame> frames(140);
    auto tap = [&](int frame, jd::Vector2 at) {
        frames[size_t(frame)].touches.push_back({0, jd::TouchPhase::Began, at, {0, 0}});
        frames[size_t(frame + 1)].touches.push_back({0, jd::TouchPhase::Ended, at, {0, 0}});
    };
    tap(60, open);
    tap(100, buy);  // the panel is in place a quarter of a second after the tap
    const std::string taps = File("taps.json", jd::ReplayToJson(frames));
    int rc = -1;
    Run("--headless --data-dir '" + player + "' --replay '" + taps + "' --frames 140", &rc);
    ASSERT_EQ(rc, 0);

    nlohmann::json saved = ReadSave(player);  // not const: a missing member reads as null
    EXPECT_EQ(saved["money"], 300);
    EXPECT_EQ(saved["tiers"]["WiderDigUpgrade"], 1);
    EXPECT_EQ(saved["tiers"]["CoinBonusUpgrade"], 0);
    std::ifstream logFile(player + "/juicydig.log");
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_NE(log.str().find("Dig diameter 1.35"), std::string::npos)
        << "the level in play took the new width";

    // The same solution at tier 0, at the tier just bought, and at tier 2: wider channels.
    nlohmann::json tier0 = PlayLevelOne("--data-dir '" + Folder("fresh") + "'");
    nlohmann::json tier1 = PlayLevelOne("--data-dir '" + player + "'");
    nlohmann::json tier2 =
        PlayLevelOne("--data-dir '" + SaveWith("tier2", R"({"UpgradeData": {"WiderDigUpgrade": 2}})") + "'");
    EXPECT_FLOAT_EQ(tier0["digDiameter"].get<float>(), 1.2f);
    EXPECT_FLOAT_EQ(tier1["digDiameter"].get<float>(), 1.35f);
    EXPECT_FLOAT_EQ(tier2["digDiameter"].get<float>(), 1.5f);
    const double a0 = tier0["dugArea"], a1 = tier1["dugArea"], a2 = tier2["dugArea"];
    EXPECT_GT(a0, 2.0);
    EXPECT_GT(a1, a0 * 1.06);
    EXPECT_GT(a2, a0 * 1.15) << a0 << " " << a2;  // widths 1.2 and 1.5 over the same stroke
    EXPECT_EQ(tier0["completed"], true);
}

TEST_F(UpgradeRun, ReplaysCarryTheirTiersAndPlayLeavesThePlayersSaveAlone) {
    // A replay's tiers apply on a fresh record; a save in the data folder keeps its own.
    std::ifstream in(std::string(JD_SOURCE_DIR) + "/assets/replays/level_01.json");
    nlohmann::json replay = nlohmann::json::parse(in);
    replay["upgrades"] = {{"WiderDigUpgrade", 2}, {"NoSuchUpgrade", 3}};
    const std::string withTiers = File("with_tiers.json", replay.dump());
    auto play = [&](const std::string& file, const std::string& options, int* rc = nullptr) {
        return Run("play --headless --level 1 --frames 120 --replay '" + file + "' " + options, rc);
    };
    EXPECT_FLOAT_EQ(Outcome(play(withTiers, ""))["digDiameter"].get<float>(), 1.5f);
    EXPECT_FLOAT_EQ(
        Outcome(play(withTiers, "--data-dir '" + Folder("empty") + "'"))["digDiameter"].get<float>(), 1.5f);
    const std::string owned = SaveWith("owned", R"({"UpgradeData": {"WiderDigUpgrade": 1}})");
    EXPECT_FLOAT_EQ(Outcome(play(withTiers, "--data-dir '" + owned + "'"))["digDiameter"].get<float>(),
                    1.35f);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "home" / "juicydig" / "TarvoGames.tarvo"))
        << "play without a data folder writes no save of the player's";

    // A malformed record is refused with the file named.
    replay["upgrades"] = "wide";
    int rc = 0;
    play(File("bad.json", replay.dump()), "", &rc);
    EXPECT_EQ(rc, 2);

    // Recording writes the tiers the level started with.
    const std::string recorded = (dir_ / "recorded.json").string();
    Run("play --headless --level 1 --frames 20 --drag '2:10:0,2;0,0' --record '" + recorded +
        "' --data-dir '" + owned + "'");
    std::ifstream rec(recorded);
    const nlohmann::json r = nlohmann::json::parse(rec, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    ASSERT_TRUE(r.contains("upgrades") && r.contains("strokes")) << r.dump();
    EXPECT_EQ(r.at("upgrades"), (nlohmann::json{{"WiderDigUpgrade", 1}, {"CoinBonusUpgrade", 0}}));
    EXPECT_EQ(r.at("strokes").size(), 1u);
}

}  // namespace
}  // namespace game::testing
