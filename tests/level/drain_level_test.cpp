// The drain level's losing stroke, played by the game itself: the channel runs into the drain,
// which swallows the juice and stops the emitter, and the level is lost.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <unistd.h>

namespace {

// The 1-based place of a level in the main level order (what play --level takes).
int PlaceInOrder(const std::string& levelName) {
    std::ifstream in(std::string(JD_SOURCE_DIR) + "/assets/levels/level_order.json");
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("Main")) return 0;
    const auto order = doc["Main"].value("levelOrder", nlohmann::json::array());
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == levelName) return static_cast<int>(i) + 1;
    return 0;
}

TEST(DrainLevel, AStrokeThroughTheDrainLosesTheJuiceAndTheLevel) {
    const int place = PlaceInOrder("Level 6");
    ASSERT_GT(place, 0) << "Level 6 is not in the level order";
    const char* tmp = std::getenv("TEST_TMPDIR");
    const std::filesystem::path root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
    const auto dir = root / ("jd_drain_" + std::to_string(::getpid()));
    // Twenty seconds: long after the juice is spent.
    const std::string cmd = std::string(JUICYDIG_EXE) + " play --headless --level " + std::to_string(place) +
                            " --frames 1200 --replay " + JD_SOURCE_DIR + "/assets/replays/level_06_lose.json --data-dir " +
                            dir.string() + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 512> buf{};
        while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
        ::pclose(p);
    }
    std::filesystem::remove_all(dir);
    const auto outcome = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(outcome.is_object()) << out;
    EXPECT_TRUE(outcome.value("lost", false)) << "the juice is spent: the lose screen" << out;
    EXPECT_FALSE(outcome["won"].get<bool>()) << out;
    EXPECT_FALSE(outcome["completed"].get<bool>()) << out;
    EXPECT_EQ(outcome["particlesAbsorbed"].get<int>(), 0) << "none reached the bottle: " << out;
    EXPECT_GT(outcome["particlesDrained"].get<int>(), 0) << out;
    EXPECT_LT(outcome["particlesEmitted"].get<int>(), 420) << "the drain stopped the emitter short of its 420: " << out;
}

}  // namespace
