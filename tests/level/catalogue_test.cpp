// Every level of the catalogue, played by the game itself from its solution replay: it is won,
// and a second run prints the same outcome, byte for byte. From level 4 on, the naive stroke
// (straight from the nozzle to the goal) and a press held at the nozzle do not win. The list
// comes from the catalogue, so a level without a replay fails here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct CatalogueLevel {
    int number = 0;        // 1-based
    std::string name;      // the record's name
    std::string templ;     // the template, and the replay's file name
};

// The main level order and its records, read as the game reads them.
std::vector<CatalogueLevel> Catalogue() {
    std::vector<CatalogueLevel> out;
    const std::string dir = std::string(JD_SOURCE_DIR) + "/assets/levels/";
    std::ifstream orderIn(dir + "level_order.json"), levelsIn(dir + "levels.json");
    const auto order = nlohmann::json::parse(orderIn, nullptr, false);
    const auto levels = nlohmann::json::parse(levelsIn, nullptr, false);
    if (!order.is_object() || !levels.is_object() || !order.contains("Main")) return out;
    int n = 0;
    for (const auto& name : order["Main"].value("levelOrder", nlohmann::json::array())) {
        CatalogueLevel l;
        l.number = ++n;
        l.name = name.get<std::string>();
        if (levels.contains(l.name)) l.templ = levels[l.name].value("levelObject", std::string());
        out.push_back(l);
    }
    return out;
}

std::string Play(int level, const std::string& how, const std::string& dataDir) {
    const std::string cmd = std::string(JUICYDIG_EXE) + " play --headless --level " + std::to_string(level) + " " + how +
                            " --data-dir " + dataDir + " 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 512> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

bool Won(const std::string& outcome) { return outcome.find("\"won\": true") != std::string::npos; }

class LevelSolution : public ::testing::TestWithParam<CatalogueLevel> {};

TEST_P(LevelSolution, IsWonTwiceAlikeAndTheNaiveStrokesLose) {
    const CatalogueLevel& l = GetParam();
    const std::string replay = std::string(JD_SOURCE_DIR) + "/assets/replays/" + l.templ + ".json";
    ASSERT_FALSE(l.templ.empty()) << l.name << ": no template in the catalogue";
    ASSERT_TRUE(std::filesystem::exists(replay)) << l.name << ": no solution replay at " << replay;
    const char* tmp = std::getenv("TEST_TMPDIR");
    const std::filesystem::path root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
    const auto base = root / ("jd_catalogue_" + std::to_string(::getpid()) + "_" + std::to_string(l.number));
    std::filesystem::remove_all(base);
    const std::string first = Play(l.number, "--replay " + replay, (base / "a").string());
    const std::string second = Play(l.number, "--replay " + replay, (base / "b").string());
    EXPECT_TRUE(Won(first)) << first;
    EXPECT_EQ(first, second);
    if (l.number >= 4) {
        const std::string naive = Play(l.number, "--naive --frames 2400", (base / "n").string());
        EXPECT_FALSE(Won(naive)) << "the naive stroke wins: " << naive;
        const std::string hold = Play(l.number, "--hold --frames 2400", (base / "h").string());
        EXPECT_FALSE(Won(hold)) << "a press held at the nozzle wins: " << hold;
    }
    std::filesystem::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, LevelSolution, ::testing::ValuesIn(Catalogue()),
                         [](const ::testing::TestParamInfo<CatalogueLevel>& info) {
                             return "Level" + std::to_string(info.param.number);
                         });

TEST(LevelCatalogue, HoldsLevels) { EXPECT_FALSE(Catalogue().empty()); }

}  // namespace
