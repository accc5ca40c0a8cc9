// The scripted editor, run as a designer runs it: a rock laid across level 1's channel makes the
// old solution lose, and undoing it saves the original file again, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The real editor program is started as a child process with a script file, and is judged by its
// exit code, its printed output and the files it saves. Each test writes its script into a scratch
// directory that is made before the test and removed after it. One test follows a full add, save,
// play and undo session; the other goes through commands that must fail. Errors are found in the
// same text as normal output, because both streams are captured together.
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct RunResult {
    // Stays -1 if the process can't be started, which matches none of the exit codes the tests
    // expect.
    int code = -1;
    std::string out;
};

RunResult Edit(const std::string& args) {
    RunResult r;
    // 2>&1 sends the error stream into the pipe as well; popen would otherwise capture standard
    // output alone.
    const std::string cmd = std::string(JUICYDIG_EXE) + " edit " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    // pclose returns a packed wait status, so the exit code has to be extracted, and that is valid
    // only after a normal exit.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class EditorScript : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        const std::filesystem::path root =
            tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        dir_ = root / ("jd_editor_script_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    RunResult Script(const std::string& level, const std::string& text) {
        const auto file = dir_ / "script.txt";
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before the editor is started.
        std::ofstream(file) << text;
        // The name script.txt matters, because the expected error messages quote it together with
        // the line number.
        return Edit(level + " --headless --script " + file.string());
    }
    std::filesystem::path dir_;
};

TEST_F(EditorScript, ARockAcrossTheChannelLosesAndUndoSavesTheOriginalAgain) {
    const std::string original = std::string(JD_SOURCE_DIR) + "/assets/levels/level_01.json";
    const std::string replay = std::string(JD_SOURCE_DIR) + "/assets/replays/level_01.json";
    const auto blocked = dir_ / "blocked.json", restored = dir_ / "restored.json";
    const RunResult r =
        Script("1",
               "# a slab across the whole ground, under the nozzle's pool\n"
               "add rock {\"at\": [0, 2.5], \"points\": [[-7, -0.3], [7, -0.3], [7, 0.3], [-7, 0.3]]}\n"
               "save " +
                   blocked.string() +
                   "\n"
                   "play " +
                   replay +
                   "\n"
                   "undo\n"
                   "save " +
                   restored.string() +
                   "\n"
                   "play\n");
    // A lost level is a result and not a failed command, so the script still ends with 0 although
    // its first play loses.
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string text = Read(blocked);
    EXPECT_NE(text.find("\"RockOutline\""), std::string::npos);
    EXPECT_TRUE(text != Read(original));
    EXPECT_TRUE(Read(restored) == Read(original)) << "undo gives back the file as shipped, byte for byte";
    // The two plays, in order: the blocked level, then the level as shipped, on its own replay.
    const size_t first = r.out.find("{\"level\": 1");
    ASSERT_NE(first, std::string::npos) << r.out;
    // Searching from first + 1 skips the match already found.
    const size_t second = r.out.find("{\"level\": 1", first + 1);
    ASSERT_NE(second, std::string::npos) << r.out;
    // The text is cut at the second result, so the loss must belong to the blocked level and the
    // win to the restored one.
    EXPECT_NE(r.out.substr(first, second - first).find("\"won\": false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(second).find("\"won\": true"), std::string::npos) << r.out;
}

TEST_F(EditorScript, AFailingCommandStopsTheScriptWithItsLine) {
    const auto out = dir_ / "never.json";
    struct Case {
        const char* script;
        const char* says;
    };
    const Case cases[] = {
        {"select Ground\nset DestructibleTerrain.resolutionY 900\nsave OUT\n",
         "script.txt:3: not saved, the level has an error: "},
        {"select Nowhere\nsave OUT\n", "script.txt:1: no node at path \"Nowhere\""},
        {"add volcano\n", "script.txt:1: no piece \"volcano\""},
        {"undo\n", "script.txt:1: nothing to undo"},
        {"select Ground\nset NoSuchComponent.x 1\n", "has no component NoSuchComponent"},
        {"fly\n", "unknown command \"fly\""},
    };
    for (const Case& c : cases) {
        std::string script = c.script;
        // OUT stands for the real output path, known only at run time. Scripts without it are left
        // as they are.
        if (const size_t at = script.find("OUT"); at != std::string::npos)
            script.replace(at, 3, out.string());
        const RunResult r = Script("1", script);
        EXPECT_EQ(r.code, 1) << c.script;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // The cases share one output path, so a file written by any of them would show up here.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Here validate prints the error and the script still ends with 0, whereas a save of the same
    // level ends with 1.
    const RunResult bad = Script("1", "select Ground\nset DestructibleTerrain.resolutionY 900\nvalidate\n");
    EXPECT_EQ(bad.code, 0);
    EXPECT_NE(bad.out.find("level_01.json: node 'Level 01/Ground': component 'DestructibleTerrain': field "
                           "'resolutionY': must be from 1 to 256, got 900"),
              std::string::npos)
        << bad.out;
    // Asking for level 999, or giving no arguments, ends with 2, which sets it apart from the 1 of
    // a failing script command.
    EXPECT_EQ(Edit("999 --headless --script x").code, 2);
    EXPECT_EQ(Edit("").code, 2);
}

}  // namespace
