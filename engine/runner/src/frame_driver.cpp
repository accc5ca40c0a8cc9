#include "engine/runner/frame_driver.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"

namespace jd::runner {

bool WriteScreenshot(const std::string& path) {
    std::vector<uint8_t> px;
    const int w = screen::Width(), h = screen::Height();
    if (!render::ReadPixels(w, h, px)) {
        LogError("screenshot failed: no pixels to read");
        return false;
    }
    const auto parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) {
        LogError("screenshot failed: cannot create the folder " + parent.string() + ": " + ec.message());
        return false;
    }
    if (!render::WritePng(path, w, h, px)) return false;
    LogInfo("Wrote " + path);
    return true;
}

std::string NumberedScreenshotPath(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    return (std::filesystem::path(dir.empty() ? std::string("out") : dir) / name).string();
}

namespace {

// Notes scene changes. A frame at whose end a new scene came in drew the outgoing one, whose
// picture is as good as on screen already: a window paced by the clock goes straight on to the
// new scene's first frame instead of presenting it (a present waits for the frame's drawing, and
// under a software rasteriser that is most of a frame).
class SceneChangeWatch : public System {
  public:
    bool changed = false;
    void Run(Phase, Scene&, float) override {}
    bool RunsIn(Phase) const override { return false; }
    void OnSceneCleared(Scene&) override { changed = true; }
};

}  // namespace

FrameDriverResult DriveFrames(Scene& scene, const FrameDriverOptions& o) {
    FrameDriverResult result;
    SceneChangeWatch* watch = o.window && !o.fixedStep ? &scene.Sys<SceneChangeWatch>() : nullptr;
    InputSystem& input = input::System(scene);
    if (o.input) {
        input.SetSource(o.input);
    } else if (!o.window) {
        // No window: nothing to read touches from.
        input.SetSource(std::make_shared<ReplaySource>(std::vector<InputFrame>{}));
    }
    const bool pictures = o.window && (!o.screenshotPath.empty() || o.screenshotEvery > 0 || o.extraPicture);
    const int shotFrame = o.screenshotFrame > 0 ? o.screenshotFrame : (o.frames > 0 ? o.frames : 1);
    double last = platform::Now();
    for (int frame = 1; o.frames < 0 || frame <= o.frames; ++frame) {
        if (o.window) {
            if (!platform::PumpEvents()) break;
            if (bool paused = false; platform::TakeApplicationPauseChange(&paused))
                scene.SendApplicationPause(paused);
        }
        if (o.beforeFrame) o.beforeFrame(scene);
        const double start = platform::Now();
        const float dt = o.fixedStep || frame == 1 ? kFixedStep : static_cast<float>(start - last);
        last = start;
        if (watch) watch->changed = false;
        scene.Frame(dt);
        result.framesRun = frame;
        const bool goOn = !o.afterFrame || o.afterFrame(scene, frame, platform::Now() - start);
        if (pictures) {
            if (!o.screenshotPath.empty() && frame == shotFrame && !WriteScreenshot(o.screenshotPath))
                result.picturesFailed = true;
            const bool numbered = (o.screenshotEvery > 0 && frame % o.screenshotEvery == 0) ||
                                  (o.extraPicture && o.extraPicture(frame));
            if (numbered && !WriteScreenshot(NumberedScreenshotPath(o.screenshotDir, frame)))
                result.picturesFailed = true;
        }
        if (o.window && !(watch && watch->changed)) o.window->Present();
        if (!goOn) break;
    }
    scene.SendApplicationQuit();
    return result;
}

}  // namespace jd::runner
