// The game in a window under a virtual X display: hiding its window pauses the application, which
// saves the player's record while the game keeps running; a SIGTERM quits it cleanly, saving
// again. When no display is set, the test starts itself again under xvfb-run (and is skipped
// without it).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

std::string g_self;

bool UnderX() { return std::getenv("JD_UNDER_XVFB") != nullptr; }

TEST(Pause, UnderVirtualDisplay) {
    if (UnderX()) GTEST_SKIP();
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string num = std::to_string(5200 + getpid() % 4000);
    const std::string cmd = "JD_UNDER_XVFB=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy xvfb-run -a -n " + num +
                            " -s '-screen 0 1280x1600x24' '" + g_self + "' --gtest_filter='InX.*' 2>&1";
    EXPECT_TRUE(std::system(cmd.c_str()) == 0 || std::system(cmd.c_str()) == 0) << "under xvfb-run: " << cmd;
}

// Waits up to seconds for a condition, polling.
bool WaitFor(double seconds, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The top-level window with this title; 0 if none.
Window FindWindow(Display* d, const std::string& title) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

TEST(InX, HidingTheWindowSavesAndSigtermQuitsCleanly) {
    if (!UnderX()) GTEST_SKIP() << "runs inside Pause.UnderVirtualDisplay";
    const char* tmp = std::getenv("TEST_TMPDIR");
    const auto dir = (tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
                     ("jd_pause_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto save = dir / "TarvoGames.tarvo";

    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        const std::string data = dir.string();
        // The window system's libraries keep allocations until exit; the exit code is what counts.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execl(JUICYDIG_EXE, JUICYDIG_EXE, "--data-dir", data.c_str(), "--size", "360x640", static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = 0;
    EXPECT_TRUE(WaitFor(60, [&] { return (w = FindWindow(d, "Juicy Dig")) != 0; })) << "no game window";
    // The main scene writes a fresh record when it starts; take it away, then hide the window.
    EXPECT_TRUE(WaitFor(120, [&] { return std::filesystem::exists(save); })) << "the main scene never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::filesystem::remove(save);
    if (w) {
        XUnmapWindow(d, w);
        XFlush(d);
    }
    EXPECT_TRUE(WaitFor(30, [&] { return std::filesystem::exists(save); })) << "no save at the pause";
    int status = 0;
    EXPECT_EQ(waitpid(game, &status, WNOHANG), 0) << "the game stopped at the pause";
    if (w) {
        XMapWindow(d, w);
        XFlush(d);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::filesystem::remove(save);
    kill(game, SIGTERM);
    const bool ended = WaitFor(60, [&] { return waitpid(game, &status, WNOHANG) == game; });
    if (!ended) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(std::filesystem::exists(save)) << "no save at the quit";
    XCloseDisplay(d);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    g_self = argv[0];
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
