#include <gtest/gtest.h>

#include <game/core/game_data_file.h>
#include <game/core/game_data_json.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "save_tool.h"

namespace game {
namespace {

namespace fs = std::filesystem;

class SaveTool : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/jd_save_tool_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        out_.str("");
        err_.str("");
        return RunSaveTool(static_cast<int>(argv.size()), argv.data(), out_, err_);
    }
    std::string File(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string dir_;
    std::ostringstream out_, err_;
};

TEST_F(SaveTool, WriteThenPrintGivesTheSameJson) {
    const std::string json = R"({
  "highScore": 0,
  "numberOfSessions": 2,
  "money": -5,
  "playerName": "Ana",
  "adsDisabled": true,
  "version": null,
  "level": 12,
  "stage": 0,
  "audioMuted": false,
  "hapticMuted": true,
  "AttemptCount": 4,
  "UpgradeData": {
    "speed": 3,
    "area": 1
  },
  "levelStartEventLevels": [
    1,
    2
  ],
  "levelEndEventLevels": [],
  "levelFailEventLevels": [
    2,
    2
  ]
})";
    std::string save = dir_ + "/out.sav";
    ASSERT_EQ(Run({"write", File("in.json", json), save}), 0) << err_.str();
    ASSERT_EQ(Run({"print", save}), 0) << err_.str();
    EXPECT_EQ(out_.str(), json + "\n");
}

TEST_F(SaveTool, ReportsErrors) {
    std::string save = dir_ + "/out.sav";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* error;
    };
    for (const Case& c : std::vector<Case>{
             {{"print", File("empty.sav", "")}, 1, "empty"},
             {{"print", dir_ + "/missing.sav"}, 1, "cannot open"},
             {{"write", File("a.json", "{\"money\": 1.5}"), save}, 1, "'money' must be a 32-bit integer"},
             {{"write", File("b.json", "{\"money\": 3000000000}"), save}, 1, "'money'"},
             {{"write", File("c.json", "{\"gold\": 1}"), save}, 1, "unknown member 'gold'"},
             {{"write", File("d.json", "{\"levelEndEventLevels\": [1, \"x\"]}"), save},
              1,
              "levelEndEventLevels"},
             {{"write", File("e.json", "{"), save}, 1, "not valid JSON"},
             {{"print"}, 2, "usage"},
             {{"copy", "a", "b"}, 2, "usage"},
         }) {
        EXPECT_EQ(Run(c.args), c.code) << c.args[0];
        EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    }
    EXPECT_FALSE(fs::exists(save));
}

TEST(GameDataJson, MissingMembersKeepTheirDefaults) {
    std::string error;
    auto d = GameDataFromJson(nlohmann::ordered_json::parse(R"({"money": 9})"), error);
    ASSERT_TRUE(d) << error;
    GameData expected;
    expected.money = 9;
    EXPECT_EQ(*d, expected);
    EXPECT_EQ(EncodeGameData(*d).size(), EncodeGameData(expected).size());
}

}  // namespace
}  // namespace game
