// juicydig: the game, and the tools for the people who make and check its data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/register_types.h"
#include "app/save_tool.h"
#include "engine/core/app.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"

namespace {

struct Options {
    bool headless = false;
    std::string scene;
    int frames = -1;
    std::string dataDir;
    uint64_t seed = 12345;
};

void PrintHelp() {
    std::puts(
        "usage: juicydig [options]\n"
        "  --headless          run without a window (fixed 1/60 s frames)\n"
        "  --scene FILE        load this scene file instead of the game\n"
        "  --frames N          stop after N frames\n"
        "  --data-dir DIR      where the save file, log and analytics go\n"
        "  --seed N            seed of the random source\n"
        "  --help, --version");
}

bool ParseInt(const char* s, long long& out) {
    char* end = nullptr;
    out = std::strtoll(s, &end, 10);
    return end && *end == '\0' && end != s;
}

int RunHeadlessScene(const Options& o) {
    jd::Scene scene;
    scene.GetRandom().Seed(o.seed);
    if (!jd::LoadSceneFile(scene, o.scene)) return 1;
    const int frames = o.frames < 0 ? 60 : o.frames;
    for (int i = 0; i < frames; ++i) scene.Frame(1.f / 60.f);
    jd::LogInfo("Ran " + std::to_string(frames) + " frames of " + o.scene);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "save") return RunSaveTool(argc - 2, argv + 2);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "juicydig: %s needs %s\n", a.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        } else if (a == "--version") {
            std::printf("juicydig %s\n", jd::app::Version().c_str());
            return 0;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--scene") {
            o.scene = value("a file");
        } else if (a == "--frames") {
            if (!ParseInt(value("a number"), n) || n < 0) return std::fprintf(stderr, "juicydig: bad --frames\n"), 2;
            o.frames = static_cast<int>(n);
        } else if (a == "--data-dir") {
            o.dataDir = value("a folder");
        } else if (a == "--seed") {
            if (!ParseInt(value("a number"), n)) return std::fprintf(stderr, "juicydig: bad --seed\n"), 2;
            o.seed = static_cast<uint64_t>(n);
        } else {
            std::fprintf(stderr, "juicydig: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (!o.dataDir.empty()) jd::app::SetPersistentDataPath(o.dataDir);
    jd::GlobalRandom().Seed(o.seed);
    app::RegisterAllTypes();
    if (o.scene.empty()) o.scene = jd::AssetPath("scenes/sample.json");
    return RunHeadlessScene(o);
}
