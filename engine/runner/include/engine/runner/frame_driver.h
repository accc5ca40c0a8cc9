#pragma once
// The one frame driver: every run of a scene (the window loop, the headless run, a played level)
// is this loop, configured. Per frame, in order: window events (with a window), the hook before
// the frame (waiting for background loads), one Scene::Frame, the hook after it, pictures, and
// presenting (which, headless, waits for the frame's drawing to finish; a window paced by the
// clock does not present a frame at whose end a new scene came in: it drew the outgoing scene).
//
// Frames are exactly 1/60 s when the run is paced by fixed steps (headless, pictures, replays),
// or the measured time between frames in a window. A run with pictures computes exactly what the
// same run without pictures computes: pictures only read the frame that was drawn.
#include <functional>
#include <memory>
#include <string>

namespace jd {
class Scene;
class InputSource;
namespace platform {
class Window;
}
}  // namespace jd

namespace jd::runner {

constexpr float kFixedStep = 1.f / 60.f;

struct FrameDriverOptions {
    int frames = -1;        // stop after this many frames; -1: until the window is closed
    bool fixedStep = true;  // 1/60 s frames; false: the measured time (a window)
    // The window to pump and present, or none (a run that neither draws nor reads the platform).
    platform::Window* window = nullptr;
    // Where the scene's input comes from: nullptr keeps the platform's (with a window) or gives
    // no input at all (without one); otherwise a replay or scripted keys.
    std::shared_ptr<InputSource> input;
    // Runs before each frame: the game waits here for background loads, so a run repeats exactly.
    std::function<void(Scene&)> beforeFrame;
    // Runs after each frame with its number (from 1) and its duration in seconds; false stops.
    std::function<bool(Scene&, int frame, double seconds)> afterFrame;
    // Pictures (need a window): one of frame `screenshotFrame` (default: the last frame; frame 1
    // when the run has no end), and one every `screenshotEvery` frames into screenshotDir.
    std::string screenshotPath;
    int screenshotFrame = -1;
    int screenshotEvery = 0;
    std::string screenshotDir = "out";
    // Also a picture (into screenshotDir) of any frame this says yes to.
    std::function<bool(int frame)> extraPicture;
};

struct FrameDriverResult {
    int framesRun = 0;
    bool picturesFailed = false;  // a picture could not be read or written (one error line each)
};

// Runs the scene's frames as configured; sends the application-quit message at the end.
FrameDriverResult DriveFrames(Scene& scene, const FrameDriverOptions& options);

// The one way a picture is taken: the current framebuffer to a PNG at path (folders made as
// needed). false, with one error line, when it cannot be read or written.
bool WriteScreenshot(const std::string& path);
// dir/frame_NNNNN.png
std::string NumberedScreenshotPath(const std::string& dir, int frame);

}  // namespace jd::runner
