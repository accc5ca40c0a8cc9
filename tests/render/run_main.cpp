// A stand-alone runner for the render tests: the app loop with only the engine's own types and
// the game's meshes made by code, so the picture tests do not depend on the game's logic.
#include <cstdio>
#include <string>

#include "engine/camera/camera.h"
#include "engine/runner/app_runner.h"
#include "engine/render/render_types.h"
#include "game/content/meshes.h"

// The GL driver keeps a few allocations until the process ends; they are not ours to free, and the
// leak checks of the engine's own code run in the in-process tests.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    jd::runner::RunOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        if (!jd::runner::ParseRunOption(argc, argv, i, o, &error)) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    jd::RegisterCameraTypes();
    jd::RegisterRenderTypes();
    game::RegisterGameMeshes();
    return jd::runner::RunApp(o);
}
