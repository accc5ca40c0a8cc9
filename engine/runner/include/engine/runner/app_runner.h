#pragma once
// The application loop: window and context, a scene, and the frame driver (frame_driver.h).
#include <functional>
#include <memory>
#include <string>

namespace jd {
class Scene;
class InputSource;
}  // namespace jd

namespace jd::runner {

struct RunOptions {
    bool headless = false;              // offscreen context, fixed 1/60 s frames, as fast as it can
    int frames = -1;                    // stop after this many frames; -1: until quit (headless: 60)
    std::string sceneFile;              // loaded with LoadSceneFile; empty: setup() builds the scene
    std::function<bool(Scene&)> setup;  // called after sceneFile is loaded (or instead of it)
    std::string screenshotPath;         // PNG of frame screenshotFrame (default: the last frame)
    int screenshotFrame = -1;
    int screenshotEvery = 0;  // also write outDir/frame_NNNNN.png every N frames
    std::string outDir;
    // Frames of exactly 1/60 s instead of the measured time: always when headless, and in a window
    // whenever a screenshot is asked for, so a window and a headless run give the same picture.
    bool fixedStep = false;
    // Scripted input (a replay, keys) instead of the window's; and work before every frame.
    std::shared_ptr<InputSource> input;
    std::function<void(Scene&)> beforeFrame;
    // Called once the window and its context exist, before the scene is made (a caller that
    // prepares things on another thread meanwhile waits for them here).
    std::function<void()> windowReady;
    int width = 720;
    int height = 1280;
};

// Returns the process exit code: 0, or 1 when the window, the scene or a screenshot failed.
int RunApp(const RunOptions& options);

// Reads the options RunApp knows from a command line (argv[i] and maybe its value); returns
// true and advances i when argv[i] was one of them. --headless, --frames N, --scene FILE,
// --screenshot FILE, --screenshot-frame N, --screenshot-every N, --screenshot-dir DIR,
// --size WxH, --fixed-step. *error is set for a bad value.
bool ParseRunOption(int argc, char** argv, int& i, RunOptions& options, std::string* error);

}  // namespace jd::runner
