// The editor's window under a virtual display: Play, a channel dug with made-up mouse events, the
// goal bursts, Stop, and the level's node tree is as it was before Play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class EditorWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xvfb-run is not installed";
        const char* tmp = std::getenv("TEST_TMPDIR");
        dir_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
               ("jd_editor_window_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Runs the editor on level 1 in a window on a virtual display; its output.
    std::string Run(const std::string& scriptText, int* rc) {
        const auto script = dir_ / "window.txt", log = dir_ / "out.txt";
        std::ofstream(script) << scriptText;
        // The GL driver keeps its allocations to the end of the process: no leak check in the child.
        const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 xvfb-run -a '" +
                                std::string(JUICYDIG_EXE) + "' edit 1 --script '" + script.string() +
                                "' > '" + log.string() + "' 2>&1";
        *rc = std::system(cmd.c_str());
        return Read(log);
    }
    std::filesystem::path dir_;
};

TEST_F(EditorWindow, PlayDigTheGoalBurstsStopAndTheTreeIsUnchanged) {
    const auto after = dir_ / "after.json";
    // The drag is level 1's solution stroke, in level coordinates, moved by the window's pointer.
    int rc = 0;
    const std::string out =
        Run("wait 3\n"
            "press Play\n"
            "wait 60\n"
            "drag 60 -2.5,7 -1.5,4 0,1.2 0,-1.5\n"
            "wait-burst 1200\n"
            "press Stop\n"
            "wait 2\n"
            "save " +
                after.string() + "\n",
            &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("burst at frame"), std::string::npos) << out;
    EXPECT_TRUE(Read(after) == Read(std::string(JD_SOURCE_DIR) + "/assets/levels/level_01.json"))
        << "the tree after Stop differs from the level as shipped";
}

// The play-test's touches become the level's solution replay, in level coordinates: played back
// on the level, it wins; the presses on the editor's own buttons are not in it.
TEST_F(EditorWindow, RecordSolutionSavesTheTouchesAsAReplayThatWins) {
    const auto replay = dir_ / "recorded.json";
    int rc = 0;
    const std::string out = Run("record-to " + replay.string() +
                                    "\n"
                                    "wait 3\n"
                                    "press Record solution\n"
                                    "wait 60\n"
                                    "drag 60 -2.5,7 -1.5,4 0,1.2 0,-1.5\n"
                                    "wait-burst 1200\n"
                                    "press Stop\n"
                                    "wait 2\n"
                                    "play " +
                                    replay.string() + "\n",
                                &rc);
    EXPECT_EQ(rc, 0) << out;
    const std::string text = Read(replay);
    EXPECT_NE(text.find("\"space\": \"level\""), std::string::npos) << text;
    const size_t first = text.find("\"begin\"");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("\"begin\"", first + 1), std::string::npos) << "one stroke: " << text;
    EXPECT_NE(out.find("\"won\": true"), std::string::npos) << out;
}

}  // namespace

namespace {

// In the view: a drag moves the node under the pointer (and undo takes it back), painting takes a
// block of ground out, and clicks draw a rock corner by corner; each saved level loads.
TEST_F(EditorWindow, TheViewMovesNodesPaintsGroundAndDrawsRocks) {
    const auto moved = dir_ / "moved.json", painted = dir_ / "painted.json";
    int rc = 0;
    const std::string out =
        Run("wait 3\n"
            "drag 20 0,-3.5 2,-3.5\n"
            "wait 2\n"
            "save " +
                moved.string() +
                "\n"
                "undo\n"
                "press Paint ground\n"
                "wait 2\n"
                "drag 10 -5.9,1.2 -5.8,1.3\n"
                "wait 2\n"
                "press Done\n"
                "press Draw a rock\n"
                "click 3,3\n"
                "click 4.5,3\n"
                "click 4.5,4.5\n"
                "press Finish the rock\n"
                "wait 2\n"
                "save " +
                painted.string() + "\n",
            &rc);
    ASSERT_EQ(rc, 0) << out;
    auto child = [](const nlohmann::json& level, const std::string& name) {
        for (const auto& c : level["children"])
            if (c["name"] == name) return c;
        return nlohmann::json();
    };
    const auto a = nlohmann::json::parse(Read(moved));
    EXPECT_GT(child(a, "Bottle")["position"][0].get<double>(), 1.5) << "the bottle was dragged right";
    const auto b = nlohmann::json::parse(Read(painted));
    EXPECT_EQ(child(b, "Bottle")["position"][0], 0) << "undo put it back";
    EXPECT_EQ(child(b, "Ground")["components"][0]["emptyBlocks"], nlohmann::json::parse("[[1, 2]]"));
    const auto rock = child(b, "Rock");
    ASSERT_TRUE(rock.is_object()) << Read(painted);
    const auto& points = rock["components"][0]["points"];
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[1][0].get<double>(), 4.5, 0.05);
    EXPECT_NEAR(points[2][1].get<double>(), 4.5, 0.05);
}

}  // namespace

namespace {

// The editor plays the level's replay again after a change, in a run of its own, and shows whether
// it still wins.
TEST_F(EditorWindow, TheReplayIsPlayedAgainAfterEachChange) {
    int rc = 0;
    const std::string out =
        Run("wait-check 6000\n"
            "add rock {\"at\": [0, 2.5], \"points\": [[-7, -0.3], [7, -0.3], [7, 0.3], [-7, 0.3]]}\n"
            "wait-check 6000\n"
            "undo\n"
            "wait-check 6000\n",
            &rc);
    ASSERT_EQ(rc, 0) << out;
    const size_t first = out.find("replay wins");
    const size_t blocked = out.find("replay does not win", first);
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(blocked, std::string::npos) << out;
    EXPECT_NE(out.find("replay wins", blocked), std::string::npos) << out;
}

}  // namespace
