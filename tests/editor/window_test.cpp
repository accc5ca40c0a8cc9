// The editor's window under a virtual display: Play, a channel dug with made-up mouse events, the
// goal bursts, Stop, and the level's node tree is as it was before Play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TEST(EditorWindow, PlayDigTheGoalBurstsStopAndTheTreeIsUnchanged) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const char* tmp = std::getenv("TEST_TMPDIR");
    const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                      ("jd_editor_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "window.txt", after = dir / "after.json", log = dir / "out.txt";
    // The drag is level 1's solution stroke, in level coordinates, moved by the window's pointer.
    std::ofstream(script) << "wait 3\n"
                             "press Play\n"
                             "wait 60\n"
                             "drag 60 -2.5,7 -1.5,4 0,1.2 0,-1.5\n"
                             "wait-burst 1200\n"
                             "press Stop\n"
                             "wait 2\n"
                             "save "
                          << after.string() << "\n";
    // The GL driver keeps its allocations to the end of the process: no leak check in the child.
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 xvfb-run -a '" +
                            std::string(JUICYDIG_EXE) + "' edit 1 --script '" + script.string() + "' > '" +
                            log.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string out = Read(log);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("burst at frame"), std::string::npos) << out;
    EXPECT_TRUE(Read(after) == Read(std::string(JD_SOURCE_DIR) + "/assets/levels/level_01.json"))
        << "the tree after Stop differs from the level as shipped";
    std::filesystem::remove_all(dir);
}

}  // namespace
