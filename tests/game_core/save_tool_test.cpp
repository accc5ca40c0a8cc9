/*
 * Runs the save tool in-process through RunSaveTool and checks its exit code, its two output
 * streams and the files it leaves behind. "write" turns a JSON file into a save file and "print"
 * turns a save file back into JSON, so the round-trip tests chain the two and compare text. Each
 * fixture test works in its own temporary directory, where File places the inputs. Run clears the
 * captured streams before each call, so a test must read out_ and err_ before it runs the tool
 * again. The last test calls the JSON conversion directly and needs no directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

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
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array rather than a string literal.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Takes the arguments by value because argv points into these strings, which must stay alive
    // and writable for the whole call. The first element is the command itself; no program name
    // goes before it.
    int Run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        out_.str("");
        err_.str("");
        return RunSaveTool(static_cast<int>(argv.size()), argv.data(), out_, err_);
    }
    // Returns the path, so a call can stand inside an argument list. The temporary stream is
    // closed at the end of its statement, so the bytes are on file before the tool opens it.
    std::string File(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string dir_;
    std::ostringstream out_, err_;
};

TEST_F(SaveTool, WriteThenPrintGivesTheSameJson) {
    // Laid out exactly as the tool prints, since the check is plain string equality. "speed"
    // stands before "area" so that sorting the keys would fail, and the repeated 2 shows that
    // duplicates are kept.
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
    // Code 1 stands for input that failed and 2 for wrong usage; error is only a fragment that the
    // message must contain.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* error;
    };
    // The File calls run while this list is built, so all inputs exist before the first Run.
    // 3000000000 is refused because a signed 32-bit integer ends at 2147483647.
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
    // The failing writes share one output path, so a single check shows that none of them created
    // it.
    EXPECT_FALSE(fs::exists(save));
}

// The writer refuses what the reader would refuse, and what is at OUT when it is not a file.
TEST_F(SaveTool, WriteRefusesWhatCouldNotBeReadBackOrIsNoFile) {
    std::string big = "{\"levelFailEventLevels\": [";
    for (int i = 0; i < 1000000; ++i) big += i ? ",7" : "7";
    big += "]}";
    const std::string bigJson = File("big.json", big);
    const std::string good = File("good.json", "{\"money\": 3}");
    std::ofstream(dir_ + "/target") << "target";
    // Nothing reads this fifo, and an ordinary open for writing waits for a reader, so a tool that
    // opened the path before checking its type would hang here.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir_ + "/target").c_str(), (dir_ + "/link").c_str()), 0);
    // A device node needs the right to make one; without it that case is left out.
    const bool device = ::mknod((dir_ + "/device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // When no device node could be made, the fourth case repeats the fifo, which gives the same
    // message.
    struct Case {
        std::string json, out, error;
    } cases[] = {
        {bigJson, dir_ + "/big.sav", "the record would not read back: "},
        {good, dir_ + "/fifo", dir_ + "/fifo is not a regular file"},
        {good, dir_ + "/link", dir_ + "/link is not a regular file"},
        {good, device ? dir_ + "/device" : dir_ + "/fifo", "is not a regular file"},
        {File("twice.json", "{\"money\": 1, \"money\": 2}"), dir_ + "/twice.sav", "'money' appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(Run({"write", c.json, c.out}), 1);
        const std::string err = err_.str();
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        // Exactly one line per refusal: a second message about the same failure would break this.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/big.sav"));
    // The types are checked again because a writer that renamed a finished file over the path
    // would have replaced the fifo or the link. The target's text below shows that nothing was
    // written through the link either.
    EXPECT_TRUE(fs::is_fifo(dir_ + "/fifo"));
    EXPECT_TRUE(fs::is_symlink(dir_ + "/link"));
    if (device) {
        EXPECT_TRUE(fs::is_character_file(dir_ + "/device"));
    }
    std::ifstream target(dir_ + "/target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "target");
}

// A negative level is only warned about: the exit code stays 0 and the value comes back unchanged.
TEST_F(SaveTool, NegativeLevelIsWrittenWithAWarning) {
    ASSERT_EQ(Run({"write", File("n.json", "{\"level\": -4}"), dir_ + "/n.sav"}), 0);
    EXPECT_NE(err_.str().find("warning: 'level' is negative (-4)"), std::string::npos) << err_.str();
    ASSERT_EQ(Run({"print", dir_ + "/n.sav"}), 0);
    EXPECT_NE(out_.str().find("\"level\": -4"), std::string::npos);
}

// A large upgrades map goes through both tools whole and in order (both are linear in its size).
TEST_F(SaveTool, LargeUpgradeMapRoundTrips) {
    GameData d;
    // 7919 shares no factor with 300000, so the products visit every remainder once: the keys are
    // distinct but out of order (0, 7919, 15838, ...). The product is taken in 64 bits because
    // 299999 * 7919 is 2375692081, past the 32-bit signed limit.
    for (int i = 0; i < 300000; ++i) d.UpgradeData.Add("upgrade" + std::to_string((int64_t{i} * 7919) % 300000), i);
    const std::string json = GameDataToJson(d).dump(2);
    ASSERT_EQ(Run({"write", File("map.json", json), dir_ + "/map.sav"}), 0) << err_.str();
    ASSERT_EQ(Run({"print", dir_ + "/map.sav"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), json + "\n");
}

TEST(GameDataJson, MissingMembersKeepTheirDefaults) {
    std::string error;
    auto d = GameDataFromJson(nlohmann::ordered_json::parse(R"({"money": 9})"), error);
    ASSERT_TRUE(d) << error;
    GameData expected;
    expected.money = 9;
    EXPECT_EQ(*d, expected);
    // Comparing encoded lengths as well can reveal a difference that the equality operator does
    // not look at.
    EXPECT_EQ(EncodeGameData(*d).size(), EncodeGameData(expected).size());
}

}  // namespace
}  // namespace game
