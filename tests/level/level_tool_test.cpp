// juicydig level create-circle: the gate's ring written into a level file, and what it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <unistd.h>

namespace {

// Runs the level tool as a separate process on a small JSON level in the scratch folder, then
// judges it by its exit code and by the file it leaves behind. The process id in the file name
// keeps parallel runs apart.
std::filesystem::path Scratch() {
    const char* tmp = std::getenv("TEST_TMPDIR");
    const std::filesystem::path root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
    return root / ("jd_level_tool_" + std::to_string(::getpid()) + ".json");
}

// A run that does not exit normally gives -1, which matches none of the codes the test expects.
int Tool(const std::string& args) {
    const int rc = std::system((std::string(JUICYDIG_EXE) + " level " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(LevelTool, CreateCircleLaysTheRingIntoTheGatesEdgeCollider) {
    const auto file = Scratch();
    auto write = [&](int edges) {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the tool starts.
        std::ofstream(file) << R"({"name": "L", "components": [], "children": [{"name": "Gate", "components": [
            {"type": "EdgeCollider2D", "points": [[0, 0], [1, 0]]}, {"type": "TestCollision", "NumEdges": )"
                            << edges << "}]}]}";
    };
    write(8);
    ASSERT_EQ(Tool("create-circle " + file.string() + " L/Gate"), 0);
    std::ifstream in(file);
    const auto doc = nlohmann::json::parse(in);
    const auto& points = doc["children"][0]["components"][0]["points"];
    ASSERT_EQ(points.size(), 8u);
    EXPECT_NEAR(points[0][0].get<float>(), 2.4f, 1e-5f);
    // Eight points lie 45 degrees apart, so point 2 is at 90 degrees with y = 2.4, and point 7 at
    // 315 degrees with x = 2.4 * cos 45.
    EXPECT_NEAR(points[2][1].get<float>(), 2.4f, 1e-5f) << "counter-clockwise";
    EXPECT_NEAR(points[7][0].get<float>(), 2.4f * 0.70710678f, 1e-5f) << "the last point does not close the ring";
    EXPECT_EQ(doc["children"][0]["components"][1]["NumEdges"], 8) << "the rest of the file is kept";

    EXPECT_EQ(Tool("create-circle " + file.string() + " L/Nothing"), 1);
    write(1);
    EXPECT_EQ(Tool("create-circle " + file.string() + " L/Gate"), 1);
    EXPECT_EQ(Tool("create-circle " + file.string()), 2);
    std::filesystem::remove(file);
}

}  // namespace
