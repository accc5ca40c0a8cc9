// The game itself, started headless on an empty data folder, as a player's first launch.
#include <sys/wait.h>

#include <cstdlib>

#include "session_fixture.h"

namespace game::testing {
namespace {

class HeadlessRunTest : public SessionTest {
protected:
    // As a release build runs, unless the arguments say otherwise.
    int RunGame(const std::string& args) { return RunAsBuilt("--no-development " + args); }
    int RunAsBuilt(const std::string& args) {
        const std::string cmd = std::string(JUICYDIG_EXE) + " --headless --data-dir '" + DataDir() + "' " + args +
                                " > '" + DataDir() + "/stdout.txt' 2>&1";
        return std::system(cmd.c_str());
    }
};

TEST_F(HeadlessRunTest, FirstLaunchBootsIntoLevelOneAndLeavesSaveAndAnalytics) {
    ASSERT_EQ(RunGame("--frames 30"), 0);
    auto saved = SaveLoadController::LoadData();
    ASSERT_TRUE(saved) << "no readable save file";
    EXPECT_EQ(saved->level, 0);
    EXPECT_EQ(saved->version, jd::app::Version());  // saved again on quit, stamped by then
    auto lines = Analytics();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["event"], "level_started");
    EXPECT_EQ(lines[0]["level"], 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "juicydig.log"));
}

TEST_F(HeadlessRunTest, ThreeDebugKeyPressesEndOnLevelFour) {
    // The same presses from a key script and from a replay file.
    std::vector<jd::InputFrame> frames(40);
    for (int f : {20, 30, 40}) frames[static_cast<size_t>(f - 1)].keysDown = {'d'};
    const std::string replay = (dir_.parent_path() / (dir_.filename().string() + "_replay.json")).string();
    std::ofstream(replay) << jd::ReplayToJson(frames);
    for (const std::string& input : std::vector<std::string>{"--keys D@20,D@30,D@40", "--replay '" + replay + "'"}) {
        SCOPED_TRACE(input);
        std::filesystem::remove(dir_ / "analytics.jsonl");
        std::filesystem::remove(SaveLoadController::SavePath());
        ASSERT_EQ(RunGame("--frames 60 " + input), 0);
        auto saved = SaveLoadController::LoadData();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->level, 3);  // the fourth level
        EXPECT_EQ(Reported("level_started"), (std::vector<int>{1, 2, 3, 4}));
    }
    std::filesystem::remove(replay);
}

// A readable save may hold any level number; each one starts the game on some catalogue entry
// and keeps the file, however far outside the catalogue it lies.
TEST_F(HeadlessRunTest, OutOfRangeSavedLevelsStartOnACatalogueEntry) {
    for (int32_t level : {-1, -4, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(level);
        std::filesystem::remove(dir_ / "analytics.jsonl");
        GameData saved;
        saved.level = level;
        saved.version = jd::app::Version();
        WriteSave(saved);
        ASSERT_EQ(RunGame("--frames 30"), 0);
        auto after = SaveLoadController::LoadData();
        ASSERT_TRUE(after) << "the save was not kept";
        EXPECT_EQ(after->level, level);
        EXPECT_FALSE(std::filesystem::exists(SaveLoadController::SavePath() + ".unreadable"));
        const std::vector<int> started = Reported("level_started");
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], level == INT32_MAX ? INT32_MAX : level + 1);
    }
}

// Out-of-range numbers and outputs that cannot be written are one line and exit code 2, before
// anything runs (no log file is opened in the data folder).
TEST_F(HeadlessRunTest, BadNumbersAndUnwritableOutputsStopBeforeTheRun) {
    const std::string file = (dir_ / "a_file").string();
    std::ofstream(file) << "x";
    struct Case {
        std::string args, line;
    } cases[] = {
        {"--frames 2147483648", "juicydig: bad --frames"},
        {"--frames -1", "juicydig: bad --frames"},
        {"--seed 99999999999999999999", "juicydig: bad --seed"},
        {"--size 0x0", "juicydig: bad --size (WxH, each side from 1 to 16384)"},
        {"--size 720x1280junk", "juicydig: bad --size (WxH, each side from 1 to 16384)"},
        {"--screenshot-frame 2147483648 --screenshot x.png",
         "juicydig: bad --screenshot-frame (a frame count from 1 to 2147483647)"},
        {"--screenshot-every 0", "juicydig: bad --screenshot-every (a frame count from 1 to 2147483647)"},
        {"--screenshot /proc/x/y.png", "juicydig: cannot make the folder /proc/x for --screenshot: "},
        {"--screenshot-dir " + file, "juicydig: cannot make the folder " + file + " for --screenshot-dir: "},
        {"--record /proc/x/r.json", "juicydig: cannot write /proc/x/r.json for --record: "},
        {"play --out " + file, "juicydig play: cannot make the folder " + file + " for --out: "},
        {"play --record /proc/x/r.json", "juicydig play: cannot write /proc/x/r.json for --record: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::filesystem::remove(dir_ / "juicydig.log");
        const bool play = c.args.rfind("play ", 0) == 0;
        const std::string cmd = std::string(JUICYDIG_EXE) + (play ? " play --data-dir '" + DataDir() + "' " + c.args.substr(5)
                                                                   : " --headless --data-dir '" + DataDir() + "' " + c.args) +
                                " > /dev/null 2> '" + DataDir() + "/stderr.txt'";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::ifstream err(dir_ / "stderr.txt");
        std::string line, more;
        std::getline(err, line);
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
        EXPECT_FALSE(std::getline(err, more)) << more;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "juicydig.log"));
    }
}

TEST_F(HeadlessRunTest, StartLevelAndBadOptions) {
    ASSERT_EQ(RunGame("--frames 30 --level 2"), 0);
    EXPECT_EQ(Reported("level_started"), std::vector<int>{2});
    EXPECT_NE(RunGame("--level 0"), 0);
    EXPECT_NE(RunGame("--keys D@x"), 0);
    EXPECT_NE(RunGame("--bogus"), 0);
}

TEST_F(HeadlessRunTest, DevelopmentBuildsReportNothingAndTheFlagOverridesIt) {
    // The sanitizer and debug builds are development builds, Release is not; the publisher bridge
    // stays silent in development builds.
    const bool development = JD_DEVELOPMENT_BUILD != 0;
    struct Case {
        std::string args;
        bool reports;
    } cases[] = {{"", !development}, {"--development", false}, {"--no-development", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::filesystem::remove(dir_ / "analytics.jsonl");
        ASSERT_EQ(RunAsBuilt("--frames 20 " + c.args), 0);
        EXPECT_EQ(!Reported("level_started").empty(), c.reports);
    }
    ASSERT_EQ(RunAsBuilt("--version"), 0);
    std::ifstream out(dir_ / "stdout.txt");
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line.find("(development build)") != std::string::npos, development) << line;
}

}  // namespace
}  // namespace game::testing
