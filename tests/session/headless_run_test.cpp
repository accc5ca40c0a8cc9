// The game itself, started headless on an empty data folder, as a player's first launch.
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
