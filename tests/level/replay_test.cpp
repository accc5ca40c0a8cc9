// The shipped solutions, played by the game itself: each completes its level, and a second run
// prints the same outcome, byte for byte. A losing replay of the drain level ends with its juice
// swallowed and the level not completed.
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

// The 1-based place of a level in the shipped level order (what play --level takes).
int PlaceInOrder(const std::string& levelName) {
    // Returns 0 when the file is missing, is not valid JSON or does not list the level; callers
    // assert a place above 0 before playing.
    std::ifstream in(std::string(JD_SOURCE_DIR) + "/assets/levels/level_order.json");
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || doc.empty()) return 0;
    // The list sits inside the document's first member, whatever that member's key is.
    const auto& order = doc.begin()->at("levelOrder");
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == levelName) return static_cast<int>(i) + 1;
    return 0;
}

// Runs the game as a child process and returns what it wrote to standard output. Its error output
// is dropped and its exit status is not looked at, so the tests judge by the text alone; if the
// process can't be started the text is empty and their checks fail.
std::string Play(int place, const std::string& replay, const std::string& dataDir, int frames) {
    const std::string cmd = std::string(JUICYDIG_EXE) + " play --headless --level " + std::to_string(place) +
                            " --frames " + std::to_string(frames) + " --replay " + JD_SOURCE_DIR + "/assets/replays/" +
                            replay + " --data-dir " + dataDir + " 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 512> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// Only builds the path. The process id keeps test processes running side by side out of each
// other's folders.
std::filesystem::path Scratch(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    const std::filesystem::path root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
    return root / ("jd_replay_" + name + "_" + std::to_string(::getpid()));
}

struct Solution {
    const char* level;
    const char* replay;
};

// GoogleTest finds this by argument lookup and shows the level's name in place of the struct's raw
// bytes.
void PrintTo(const Solution& s, std::ostream* os) { *os << s.level; }

class LevelReplay : public ::testing::TestWithParam<Solution> {};

TEST_P(LevelReplay, CompletesWithABurstAndRepeatsByteForByte) {
    const Solution s = GetParam();
    const int place = PlaceInOrder(s.level);
    ASSERT_GT(place, 0) << s.level << " is not in the level order";
    const auto base = Scratch(s.replay);
    std::filesystem::remove_all(base);
    // Each run gets its own data folder, so nothing saved by the first can change the second. 3600
    // frames are a minute of play.
    const std::string first = Play(place, s.replay, (base / "a").string(), 3600);
    const std::string second = Play(place, s.replay, (base / "b").string(), 3600);
    // Removed before the checks, so a failed expectation leaves no folder behind.
    std::filesystem::remove_all(base);
    EXPECT_NE(first.find("\"completed\": true"), std::string::npos) << first;
    EXPECT_NE(first.find("\"burst\": true"), std::string::npos) << first;
    // The closing brace pins the value to exactly 0 and the field to the end of its object.
    EXPECT_NE(first.find("\"particlesDrained\": 0}"), std::string::npos) << first;
    EXPECT_EQ(first, second);
}

// Test names may hold only letters, digits and underscores, so the first eight characters are
// kept: "level_01.json" becomes "level_01".
INSTANTIATE_TEST_SUITE_P(Shipped, LevelReplay,
                         ::testing::Values(Solution{"Level 1", "level_01.json"}, Solution{"Level 6", "level_06.json"},
                                           Solution{"Level 7", "level_07.json"}, Solution{"Level 11", "level_11.json"}),
                         [](const auto& info) { return std::string(info.param.replay).substr(0, 8); });

TEST(LevelReplayLoses, AStrokeThroughTheDrainLosesTheJuiceAndTheLevel) {
    const int place = PlaceInOrder("Level 6");
    ASSERT_GT(place, 0);
    const auto base = Scratch("drain");
    std::filesystem::remove_all(base);
    // Twenty seconds: long after the juice is spent.
    const std::string out = Play(place, "level_06_lose.json", (base / "a").string(), 1200);
    std::filesystem::remove_all(base);
    // The whole output must be one JSON value. Empty or broken text gives a discarded value, and
    // the assertion below stops the test before any field is read.
    const auto outcome = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(outcome.is_object()) << out;
    EXPECT_FALSE(outcome["completed"].get<bool>()) << out;
    EXPECT_EQ(outcome["particlesAbsorbed"].get<int>(), 0) << "none reached the bottle: " << out;
    // Together with none absorbed, this shows the juice did flow and went down the drain, rather
    // than never having been released.
    EXPECT_GT(outcome["particlesDrained"].get<int>(), 0) << out;
    EXPECT_LT(outcome["particlesEmitted"].get<int>(), 420) << "the drain stopped the emitter short of its 420: " << out;
}

}  // namespace
