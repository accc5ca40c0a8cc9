/*
 * Runs the level editor on one level and turns the result into an exit code. The options, the
 * script text and the output paths are checked first, so bad ones end the run before the scratch
 * folder is made. Then the shared state is set in order: log, data folder, random seed, registered
 * types and assets. One session opens the level and goes either to the script runner or to the
 * editor window, and both ways end in the same removal of the scratch folder.
 */
#include "app/edit_tool.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/options.h"
#include "app/register_types.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/editor/editor_session.h"
#include "game/editor/editor_window.h"

namespace {

void PrintEditHelp() {
    std::puts(
        "usage: juicydig edit LEVEL [options]\n"
        "  opens the level editor on LEVEL: a level number of the main order, or a template file\n"
        "  --script FILE     run editor commands from FILE (see docs/editor.md)\n"
        "  --headless        no window (with --script: run the script and end)\n"
        "  --size WxH        window size (default 1280x800)\n"
        "  --screenshot FILE with --headless and no script: draw the editor offscreen, write a PNG\n"
        "  --select PATH     with --screenshot: the node the inspector shows\n"
        "  --frames N        with --screenshot: frames to draw first (default 3)\n"
        "  exit code: 0 done, 1 a command failed, 2 bad usage or an unreadable level");
}

}  // namespace

int RunEditTool(int argc, char** argv) {
    std::string level, script, screenshot, select;
    bool headless = false;
    int width = 1280, height = 800, frames = 3;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value, so the loop doesn't read it again as an option. Whatever follows
        // is taken: "--script --headless" names a file "--headless". A lambda cannot return from
        // the function around it, hence the exit.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "juicydig edit: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            PrintEditHelp();
            return 0;
        } else if (a == "--script") {
            script = value();
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--screenshot") {
            screenshot = value();
        } else if (a == "--select") {
            select = value();
        } else if (a == "--frames") {
            long long n = 0;
            if (!app::ParseInteger(value(), 1, 100000, n))
                return std::fprintf(stderr, "juicydig edit: bad --frames\n"), 2;
            frames = static_cast<int>(n);
        } else if (a == "--size") {
            // Both numbers must convert: "1280x800" gives 2, while "1280" gives 1 and is refused
            // before the range is looked at.
            if (std::sscanf(value(), "%dx%d", &width, &height) != 2 || width < 320 || height < 240 ||
                width > 8192 || height > 8192)
                return std::fprintf(stderr, "juicydig edit: bad --size (WxH)\n"), 2;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "juicydig edit: unknown option %s (see edit --help)\n", a.c_str());
            return 2;
        } else if (level.empty()) {
            level = a;
        } else {
            std::fprintf(stderr, "juicydig edit: one level at a time\n");
            return 2;
        }
    }
    if (level.empty()) return std::fprintf(stderr, "juicydig edit: which level? (see edit --help)\n"), 2;
    if (headless && script.empty() && screenshot.empty())
        return std::fprintf(stderr, "juicydig edit: --headless needs --script or --screenshot\n"), 2;
    std::string scriptText;
    if (!script.empty()) {
        std::ifstream in(script, std::ios::binary);
        if (!in) return std::fprintf(stderr, "juicydig edit: %s: cannot open file\n", script.c_str()), 2;
        std::stringstream ss;
        // An empty script file sets the fail bit of ss here, yet str() still gives the empty text.
        ss << in.rdbuf();
        scriptText = ss.str();
    }
    std::string outputError;
    if (!app::PrepareRunOutputs(screenshot, "", "", "", outputError))
        return std::fprintf(stderr, "juicydig edit: %s\n", outputError.c_str()), 2;

    // Play-tests run on a fresh record in a scratch folder: editing never touches the player's save.
    jd::LogOpenFile(jd::app::PersistentDataPath() + "/juicydig.log");
    std::error_code ec;
    const auto scratch =
        std::filesystem::temp_directory_path(ec) / ("juicydig-edit-" + std::to_string(::getpid()));
    // The process id keeps editors running side by side apart, but ids are reused, so a folder
    // left under the same name is removed first.
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    // Has to follow the opening of the log, whose path is built from the data folder in force at
    // that moment. The other way round, the log would land in the scratch folder and be deleted at
    // the end.
    jd::app::SetPersistentDataPath(scratch.string());
    jd::GlobalRandom().Seed(12345);
    app::RegisterAllTypes();
    app::RegisterAllAssets();

    int rc = 0;
    game::editor::LevelSource source;
    game::editor::EditorSession session;
    std::string error;
    // The short circuit keeps Open from running on an unresolved source. Failure sets rc instead
    // of returning, so the scratch folder is still removed.
    if (!game::editor::ResolveLevel(level, source, &error) || !session.Open(source, &error)) {
        std::fprintf(stderr, "juicydig edit: %s\n", error.c_str());
        rc = 2;
    } else if (!script.empty() && headless) {
        rc = game::editor::RunScript(session, scriptText, script, std::cout, std::cerr);
    } else {
        // Reached with a window, or headless with only a screenshot; a headless script takes the
        // branch above even when a screenshot is named.
        game::editor::WindowOptions w;
        w.headless = headless;
        w.width = width;
        w.height = height;
        w.screenshot = screenshot;
        w.frames = frames;
        w.select = select;
        w.script = scriptText;
        w.scriptName = script;
        rc = game::editor::RunEditorWindow(session, w);
    }
    jd::LogOpenFile("");
    std::filesystem::remove_all(scratch, ec);
    return rc;
}
