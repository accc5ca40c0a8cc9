/*
 * Opens a window, fills a scene and hands both to DriveFrames, turning the outcome into an exit
 * code. ParseRunOption fills the same options from a command line, one argument per call, moving
 * the caller's index past any value it consumes.
 */
#include "engine/runner/app_runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/runner/frame_driver.h"

namespace jd::runner {
namespace {

bool ParseInt(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // Accepts only a whole number with nothing after it: "12x" stops at x, and an empty string
    // leaves end at s.
    if (!end || *end || end == s) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int RunApp(const RunOptions& o) {
    std::string error;
    auto window =
        platform::Window::Create({.headless = o.headless, .width = o.width, .height = o.height}, &error);
    if (!window) return 1;
    if (o.windowReady) o.windowReady();
    // Declared after the window, so it is destroyed first, while the window still exists.
    Scene scene;
    render::EnsureRenderer(scene);
    if (!o.sceneFile.empty() && !LoadSceneFile(scene, o.sceneFile)) return 1;
    if (o.setup && !o.setup(scene)) return 1;
    FrameDriverOptions d;
    d.window = window.get();
    // Zero is kept and runs no frames; only a negative count picks the default.
    d.frames = o.frames >= 0 ? o.frames : (o.headless ? 60 : -1);
    // Pictures force fixed steps so that their content does not depend on how fast the machine
    // draws.
    d.fixedStep = o.headless || o.fixedStep || !o.screenshotPath.empty() || o.screenshotEvery > 0;
    d.input = o.input;
    d.beforeFrame = o.beforeFrame;
    d.screenshotPath = o.screenshotPath;
    d.screenshotFrame = o.screenshotFrame;
    d.screenshotEvery = o.screenshotEvery;
    d.screenshotDir = o.outDir.empty() ? std::string("out") : o.outDir;
    return DriveFrames(scene, d).picturesFailed ? 1 : 0;
}

bool ParseRunOption(int argc, char** argv, int& i, RunOptions& o, std::string* error) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
        if (i + 1 >= argc) {
            if (error) *error = a + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    // Returns true even for a bad value, because the option was recognised; the caller learns of
    // the failure from error.
    auto number = [&](int& out) {
        const char* v = value();
        if (v && !ParseInt(v, out) && error) *error = "bad value for " + a;
        return true;
    };
    if (a == "--headless") {
        o.headless = true;
        return true;
    }
    if (a == "--fixed-step") {
        o.fixedStep = true;
        return true;
    }
    if (a == "--frames") return number(o.frames);
    if (a == "--screenshot-frame") return number(o.screenshotFrame);
    if (a == "--screenshot-every") return number(o.screenshotEvery);
    if (a == "--scene" || a == "--screenshot" || a == "--screenshot-dir") {
        const char* v = value();
        if (v) (a == "--scene" ? o.sceneFile : a == "--screenshot" ? o.screenshotPath : o.outDir) = v;
        // A folder alone asks for a picture every 60 frames, one per second at fixed steps; a
        // positive interval given earlier is kept, and a later --screenshot-every replaces it.
        if (v && a == "--screenshot-dir" && o.screenshotEvery <= 0) o.screenshotEvery = 60;
        return true;
    }
    if (a == "--size") {
        const char* v = value();
        if (v && std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 && error)
            *error = "bad value for --size (WxH)";
        return true;
    }
    return false;
}

}  // namespace jd::runner
