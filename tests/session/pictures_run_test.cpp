// Runs of the game with pictures are as exact as runs without: the same frames (the default frame
// count does not change), the main scene in view once its load is done, and the same pictures
// byte for byte; and a window asked for with no display to show it on is a clear failure.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "session_fixture.h"

namespace game::testing {
namespace {

class PicturesRunTest : public SessionTest {
protected:
    // A small picture keeps the software rasteriser quick; the game runs the same at any size.
    // The GL driver keeps a few allocations until the process ends: not ours to report.
    int Run(const std::string& args, const std::string& out = "stdout.txt") {
        const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + std::string(JUICYDIG_EXE) + " --no-development --data-dir '" + DataDir() + "' " + args +
                                " > '" + DataDir() + "/" + out + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(PicturesRunTest, TwoRunsGiveTheSamePictureOfLevelOne) {
    const auto a = dir_ / "a.png", b = dir_ / "b.png";
    for (const auto& p : {a, b})
        ASSERT_EQ(Run("--headless --size 180x320 --frames 300 --screenshot-frame 300 --screenshot '" + p.string() + "'"), 0)
            << Read(dir_ / "stdout.txt");
    const std::string first = Read(a), second = Read(b);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "two identical runs drew different pictures";
    // Level 1 is in view, not the loading screen: the level was started before the picture.
    auto lines = Analytics();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["event"], "level_started");
}

TEST_F(PicturesRunTest, APictureEverySixtyFramesOfTheDefaultRunMakesTen) {
    const auto d = dir_ / "pictures";
    ASSERT_EQ(Run("--headless --size 180x320 --screenshot-every 60 --screenshot-dir '" + d.string() + "'"), 0)
        << Read(dir_ / "stdout.txt");
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(d)) count += e.path().extension() == ".png";
    EXPECT_EQ(count, 10);
    EXPECT_TRUE(std::filesystem::exists(d / "frame_00600.png"));
    EXPECT_FALSE(std::filesystem::exists(d / "frame_00660.png"));
}

TEST_F(PicturesRunTest, AWindowWithNoDisplayToShowItFailsInOneLine) {
    // A display number nobody serves; the run must neither hang nor fall back to an invisible one.
    const std::string env = "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:" + std::to_string(7000 + getpid() % 1000) + " ";
    const std::string cmd = env + "timeout 5 " + std::string(JUICYDIG_EXE) + " --no-development --frames 600 --data-dir '" +
                            DataDir() + "' > '" + DataDir() + "/stdout.txt' 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << "a window nobody can see counted as a run";
    EXPECT_NE(WEXITSTATUS(status), 124) << "still running after 5 s";
    const std::string out = Read(dir_ / "stdout.txt");
    EXPECT_NE(out.find("cannot open a window"), std::string::npos) << out;
}

}  // namespace
}  // namespace game::testing
