// The game's start in a window under a virtual display: it logs when the first picture of a level
// was shown, counted from the start of main, and leaves its font and sound caches in the data
// folder for the next start, which logs the same line. (How long it took is a benchmark figure,
// bench_startup, not something a test checks.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Startup, LogsTheFirstLevelPictureAndCachesWhatItMade) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string data = ::testing::TempDir() + "startup_data";
    std::filesystem::remove_all(data);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "second start");
        bool ran = false;
        // xvfb-run -a can lose the race for a display number to another server starting at the
        // same moment; another number is tried.
        for (int attempt = 0; attempt < 3 && !ran; ++attempt) {
            const std::string num = std::to_string(6200 + getpid() % 3000 + attempt * 11 + run * 5);
            // The GL driver and the X libraries keep allocations until exit: no leak check.
            const std::string cmd = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -n " + num +
                                    " -s '-screen 0 1080x1440x24' '" JUICYDIG_EXE "' --data-dir '" + data +
                                    "' --frames 40 > '" + data + ".out' 2>&1";
            ran = std::system(cmd.c_str()) == 0;
        }
        ASSERT_TRUE(ran) << ReadAll(data + ".out");
        const std::string log = ReadAll(data + "/juicydig.log");
        const size_t at = log.rfind("First level picture after ");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_GT(std::atoi(log.c_str() + at + 26), 0);
        EXPECT_TRUE(std::filesystem::exists(data + "/cache/sounds.pcm"));
        EXPECT_TRUE(std::filesystem::exists(data + "/cache/font_regular.sdf") ||
                    std::filesystem::exists(data + "/cache/font_bold.sdf"));
    }
    std::filesystem::remove_all(data);
}

}  // namespace
