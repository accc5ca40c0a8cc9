// The shipped solution of level 1, played by the game itself: it completes the level, and a
// second run prints the same outcome, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::string Play(const std::string& dataDir) {
    const std::string cmd = std::string(JUICYDIG_EXE) + " play --headless --level 1 --replay " + JD_SOURCE_DIR +
                            "/assets/replays/level_01.json --data-dir " + dataDir + " 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 512> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

TEST(LevelReplay, SolutionOfLevelOneCompletesAndRepeatsByteForByte) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    const std::filesystem::path root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
    const auto base = root / ("jd_replay_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    const std::string first = Play((base / "a").string());
    const std::string second = Play((base / "b").string());
    std::filesystem::remove_all(base);
    EXPECT_NE(first.find("\"completed\": true"), std::string::npos) << first;
    EXPECT_NE(first.find("\"burst\": true"), std::string::npos) << first;
    EXPECT_EQ(first, second);
}

}  // namespace
