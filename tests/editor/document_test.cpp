// The editor's level document: the kit's layout written back byte for byte, values keeping their
// kind, undo and redo, the data file's errors, and the palette's pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/register_types.h"
#include "engine/core/data_file.h"
#include "game/editor/json_tree.h"
#include "game/editor/level_document.h"
#include "game/editor/palette.h"

namespace {

using game::editor::Json;
using game::editor::LevelDocument;

// Level files are loaded into a document, edited through its field and node setters, and compared
// as text with the bytes on disk. Edits are accepted even when their values are bad; the checks
// come later, when the document is validated or saved. Most of the editing tests finish by undoing
// until the text equals the starting text, which shows that no edit leaves a trace. Tests that
// load levels need the types and assets registered first, which the fixture does once for its
// suite.
std::string Read(const std::filesystem::path& p) {
    // Binary mode stops newline translation, which would upset the byte for byte comparisons. A
    // file that can't be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path Scratch(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    // An unset or empty TEST_TMPDIR falls back to the system's temporary directory. The process id
    // in the file name keeps test processes running side by side from overwriting each other's
    // output.
    const std::filesystem::path root =
        tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
    return root / ("jd_editor_" + std::to_string(::getpid()) + "_" + name);
}

class EditorDocument : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        app::RegisterAllTypes();
        app::RegisterAllAssets();
    }
    LevelDocument Level1() {
        LevelDocument doc;
        std::string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns a document. After a failed load the test goes on with whatever the
        // document holds.
        EXPECT_TRUE(doc.Load(jd::AssetPath("levels/level_01.json"), &error)) << error;
        return doc;
    }
};

TEST(EditorJson, NumbersAreWrittenAsTheKitWritesThem) {
    // The table marks the edges of the format: 0.0001 and 1e15 are written out while 1e-05 and
    // 1e+16 take an exponent of at least two digits. Whole values keep a trailing .0, negative
    // zero keeps its sign, and 0.1 + 0.2 needs all 17 digits to read back as the same double.
    const std::vector<std::pair<double, const char*>> cases = {
        {-8.0, "-8.0"},
        {0.35, "0.35"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {123.456, "123.456"},
        {-0.0, "-0.0"},
        {2.5e-7, "2.5e-07"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {100.0, "100.0"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {12345678901234567.0, "1.2345678901234568e+16"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(game::editor::FloatText(v), text) << v;
}

TEST(EditorJson, LayoutAndEscapesMatchTheKit) {
    Json doc;
    ASSERT_TRUE(game::editor::ParseJson(R"({"a": [], "b": {}, "c": [1, [2.0, 1.50]], "s": "x"})", doc));
    doc.Set("s", Json::Str("a\"b\\\n\t\u00e9\u20ac\U0001F600\x01\x7f/"));
    EXPECT_EQ(game::editor::WriteJson(doc),
              "{\n \"a\": [],\n \"b\": {},\n \"c\": [\n  1,\n  [\n   2.0,\n   1.50\n  ]\n ],\n"
              " \"s\": \"a\\\"b\\\\\\n\\t\\u00e9\\u20ac\\ud83d\\ude00\\u0001\\u007f/\"\n}\n")
        << "a number keeps the text it was read with (1.50)";
    std::string error;
    EXPECT_FALSE(game::editor::ParseJson("{\"a\": [1,}", doc, &error));
    EXPECT_FALSE(error.empty());
}

// Every level in the folder (the catalogue's templates among them) loads and saves unchanged.
TEST_F(EditorDocument, LoadThenSaveOfEveryShippedLevelChangesNoByte) {
    // A set, so a level found both in the folder and in the catalogue is tested once.
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(jd::AssetPath("levels"))) {
        const std::string name = e.path().filename().string();
        // level_order.json fits the name pattern too, so it has to be excluded by name.
        if (name.starts_with("level_") && name.ends_with(".json") && name != "level_order.json")
            files.insert(name);
    }
    std::ifstream in(jd::AssetPath("levels/levels.json"));
    // With exceptions turned off, a missing or malformed catalogue gives a discarded value, which
    // the is_object check below turns into a test failure.
    const auto records = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(records.is_object());
    for (const auto& r : records) {
        // A record without levelObject yields just ".json", which isn't in the set and so is
        // reported by the check below.
        const std::string t = r.value("levelObject", std::string()) + ".json";
        EXPECT_TRUE(files.count(t)) << t << " is in the catalogue but not in the folder";
        files.insert(t);
    }
    // Without this check an empty folder and catalogue would let the loop below pass having tested
    // nothing.
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        const auto path = std::filesystem::path(jd::AssetPath("levels")) / name;
        LevelDocument doc;
        std::string error;
        ASSERT_TRUE(doc.Load(path.string(), &error)) << error;
        // Comparing inside EXPECT_TRUE keeps a failure message down to the file name; EXPECT_EQ
        // would print both texts.
        EXPECT_TRUE(doc.Text() == Read(path)) << name;
        const auto out = Scratch(name);
        ASSERT_TRUE(doc.Save(out.string(), &error)) << name << ": " << error;
        EXPECT_TRUE(Read(out) == Read(path)) << name;
        std::filesystem::remove(out);
    }
}

TEST_F(EditorDocument, EditsKeepEachValuesKindAndUndoRestoresTheTextExactly) {
    LevelDocument doc = Level1();
    const std::string original = doc.Text();
    std::string error;
    const int terrain = LevelDocument::FindComponent(*doc.FindNode("Ground"), "DestructibleTerrain");
    // The index is cast to size_t further down, where a negative "not found" would turn into a
    // huge position.
    ASSERT_GE(terrain, 0);
    Json v;
    struct Case {
        const char* field;
        const char* value;
        const char* written;
    };
    const Case cases[] = {
        {"resolutionX", "30.0", "30"},  // an int stays an int
        {"blockSize", "1", "1.0"},      // a float stays a float
        {"depth", "1.50", "1.5"},       // the same number keeps its text
        {"simplifyEpsilonPercent", "0.25", "0.25"},
        {"outline", "[[0, 0.5], [1, 1e-5]]", "[\n [\n  0,\n  0.5\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(game::editor::ParseValue(c.value, v));
        ASSERT_TRUE(doc.SetField("Ground", terrain, c.field, v, &error)) << error;
        const Json* set = game::editor::FindField(
            doc.FindNode("Ground")->Find("components")->items[static_cast<size_t>(terrain)], c.field);
        ASSERT_NE(set, nullptr);
        // Only as many characters as the expected text has are compared, which lets the outline
        // case check just the start of a long list.
        EXPECT_EQ(game::editor::WriteJsonValue(*set).substr(0, std::string(c.written).size()), c.written)
            << c.field;
    }
    ASSERT_TRUE(game::editor::ParseValue("[-6.5, 1.25, 0.0]", v));
    ASSERT_TRUE(doc.SetNodeField("Ground", "position", v, &error)) << error;
    // The last coordinate goes in as 0.0 and comes out as 0, in the same way as 30.0 became 30
    // above.
    EXPECT_EQ(game::editor::WriteJsonValue(*doc.FindNode("Ground")->Find("position")),
              "[\n -6.5,\n 1.25,\n 0\n]");
    EXPECT_EQ(doc.Validate(), "");

    // Undo takes back every step, in order; redo gives them back.
    int steps = 0;
    while (doc.Undo()) ++steps;
    // Five field edits and one position edit make six calls, but setting depth to 1.50 changes
    // nothing, so five steps remain.
    EXPECT_EQ(steps, 5) << "setting a number to itself is no step";
    EXPECT_TRUE(doc.Text() == original);
    // Redo starts with the edit that was made first, so one call brings back resolutionX and
    // leaves four edits still to be redone.
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(
        game::editor::FindField(
            doc.FindNode("Ground")->Find("components")->items[static_cast<size_t>(terrain)], "resolutionX")
            ->text,
        "30");
    // A new change drops what could be redone.
    ASSERT_TRUE(doc.SetNodeField("Ground", "name", Json::Str("Earth"), &error));
    EXPECT_FALSE(doc.CanRedo());
}

// A list grows by one at its end and shrinks by its last element (the inspector's + and -); a
// position past the end is refused.
TEST_F(EditorDocument, ListsGrowAndShrinkByOneElement) {
    LevelDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Load(jd::AssetPath("levels/level_04.json"), &error)) << error;
    const int rock = LevelDocument::FindComponent(*doc.FindNode("Rock 1"), "RockOutline");
    ASSERT_GE(rock, 0);
    // The list is looked up again on each call, so no pointer into the document is kept across an
    // edit or an undo.
    auto points = [&] {
        return game::editor::FindField(
            doc.FindNode("Rock 1")->Find("components")->items[static_cast<size_t>(rock)], "points");
    };
    const size_t n = points()->items.size();
    Json p;
    ASSERT_TRUE(game::editor::ParseValue("[0.5, 0.75]", p));
    // Index n is one past the last element, and setting it appends. After that the size is n + 1,
    // so n + 5 further down leaves a gap and is refused.
    ASSERT_TRUE(doc.SetField("Rock 1", rock, "points." + std::to_string(n), p, &error)) << error;
    EXPECT_EQ(points()->items.size(), n + 1);
    EXPECT_EQ(doc.Validate(), "");
    EXPECT_FALSE(doc.SetField("Rock 1", rock, "points." + std::to_string(n + 5), p, &error));
    ASSERT_TRUE(doc.RemoveField("Rock 1", rock, "points." + std::to_string(n), &error)) << error;
    ASSERT_TRUE(doc.RemoveField("Rock 1", rock, "points." + std::to_string(n - 1), &error)) << error;
    EXPECT_EQ(points()->items.size(), n - 1);
    // Three undos match the append and the two removals. The refused edit left no step behind, or
    // the text would not be back to the file's.
    doc.Undo();
    doc.Undo();
    doc.Undo();
    EXPECT_TRUE(doc.Text() == Read(jd::AssetPath("levels/level_04.json")));
}

TEST_F(EditorDocument, ChangesWithOneMergeKeyAreOneStepOfUndo) {
    LevelDocument doc = Level1();
    const std::string original = doc.Text();
    std::string error;
    for (int i = 1; i <= 5; ++i) {
        Json p = Json::Array();
        p.items = {Json::Float(i * 0.5), Json::Int(0), Json::Int(0)};
        // The shared key folds all five positions into one undo step, as in a mouse drag, where x
        // runs from 0.5 to 2.5.
        ASSERT_TRUE(doc.SetNodeField("Bottle", "position", p, &error, "drag Bottle"));
    }
    // Closes the open step. The next edit uses the same key, yet it must become a step of its own.
    doc.EndMerge();
    ASSERT_TRUE(doc.SetNodeField("Bottle", "position", Json::Array(), &error, "drag Bottle"));
    ASSERT_TRUE(doc.Undo());
    // The first undo takes back only the empty array, so x is the last dragged value, 5 * 0.5 =
    // 2.5. The second takes back the whole drag.
    EXPECT_EQ(doc.FindNode("Bottle")->Find("position")->items[0].text, "2.5");
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(doc.Text() == original);
    EXPECT_FALSE(doc.CanUndo());
}

// The data file's error line names file, node, component and field; saving is refused.
TEST_F(EditorDocument, ErrorsNameTheFieldAndSavingIsRefused) {
    struct Case {
        const char* node;
        const char* component;
        const char* field;
        const char* value;
        const char* says;
    };
    const Case cases[] = {
        {"Ground", "DestructibleTerrain", "resolutionX", "1000", "must be from 1 to 256"},
        {"Ground", "DestructibleTerrain", "material", "NoSuchMaterial", "no asset named"},
        {"Bottle", "BottleController", "line", "\"Bottle/Nowhere\"", "no node at path"},
        {"Bottle", "BottleController", "waterToBrokeGlass", "\"many\"", "expected"},
        {"Ground", "DestructibleTerrain", "sizeOfThings", "3", "unknown field"},
    };
    for (const Case& c : cases) {
        // A fresh document for each case, so an error left by one can't show up in the next.
        LevelDocument doc = Level1();
        std::string error;
        Json v;
        // ParseValue also accepts the bare word NoSuchMaterial, which plain JSON would reject.
        ASSERT_TRUE(game::editor::ParseValue(c.value, v));
        const int comp = LevelDocument::FindComponent(*doc.FindNode(c.node), c.component);
        // Setting a bad value or an unknown field succeeds; it is Validate that reports it.
        ASSERT_TRUE(doc.SetField(c.node, comp, c.field, v, &error)) << error;
        const std::string line = doc.Validate();
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        const game::editor::Issue issue = game::editor::ParseIssue(line);
        EXPECT_NE(line.find("level_01.json"), std::string::npos) << line;
        EXPECT_EQ(issue.node, std::string("Level 01/") + c.node) << line;
        // For a path that leads nowhere only the node is checked, not the component or the field.
        if (std::string(c.says) != "no node at path") {
            EXPECT_EQ(issue.component, c.component) << line;
            EXPECT_EQ(issue.field, c.field) << line;
        }
        const auto out = Scratch("refused.json");
        // Save must fail with the same line that Validate gave, and must not leave even an empty
        // file behind.
        EXPECT_FALSE(doc.Save(out.string(), &error));
        EXPECT_NE(error.find(line), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(out));
        ASSERT_TRUE(doc.Undo());
        EXPECT_EQ(doc.Validate(), "");
    }
}

// Every piece of the palette drops into a level that then still loads, twice over: the second copy
// gets a name of its own and its references follow it.
TEST_F(EditorDocument, EveryPalettePieceDropsIntoALevelThatLoads) {
    std::vector<game::editor::Piece> palette;
    std::string error;
    ASSERT_TRUE(game::editor::LoadPalette(jd::AssetPath("editor/palette.json"), palette, &error)) << error;
    // These names have to be in the palette, but the loop below goes through every piece,
    // including ones not listed here.
    for (const char* name : {"ground", "rock", "emitter", "bottle", "creature", "gate", "drain", "turner",
                             "board", "collector", "camera", "carver"})
        EXPECT_NE(game::editor::FindPiece(palette, name), nullptr) << name;
    LevelDocument doc = Level1();
    Json at;
    ASSERT_TRUE(game::editor::ParseJson(R"({"at": [1.5, 2]})", at));
    for (const game::editor::Piece& p : palette) {
        for (int copy = 0; copy < 2; ++copy) {
            std::string added;
            ASSERT_TRUE(game::editor::AddPiece(doc, p, at, &added, &error)) << p.name << ": " << error;
            // The node is looked up by the name AddPiece hands back, since a copy can't keep a
            // name that is already taken.
            const Json* node = doc.FindNode(added);
            ASSERT_NE(node, nullptr) << added;
            EXPECT_EQ(node->Find("position")->items[0].text, "1.5");
            EXPECT_EQ(doc.Validate(), "") << p.name << " (copy " << copy << ")";
        }
    }
    const Json* bottle2 = doc.FindNode("Bottle 2");
    ASSERT_NE(bottle2, nullptr);
    // Level 1 has a Bottle of its own, so a dropped one is renamed. Its line must carry the new
    // name, or it would point into the other bottle.
    EXPECT_EQ(bottle2->Find("components")->items[0].Find("line")->text, "Bottle 2/Fill Line");
    while (doc.Undo()) {
    }
    EXPECT_TRUE(doc.Text() == Read(jd::AssetPath("levels/level_01.json")));
}

}  // namespace
