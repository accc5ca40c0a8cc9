/*
 * Checks that a game record turns into an exact byte stream and back again. A stream built by hand
 * pins down the bytes of a fresh record, and a filled record pins down size, object ids and array
 * contents. Other tests read an encoded record into an object graph, alter its root, write it
 * again and decode the result, to see which differences are accepted and which error the rest
 * give. Random edits then test the same path on damaged bytes, and the last test covers adding
 * level events to a record in memory.
 */
#include <engine/serialization/nrbf.h>
#include <gtest/gtest.h>

#include <game/core/game_data_file.h>
#include <random>

#include "../serialization/byte_builder.h"

namespace game {
namespace {

using jd::test::Bytes;

// The order counts: RootRecord writes types in this order, FreshReference writes values in it, and
// later tests use the same indices, such as 2 for money, 7 for stage and 12 for
// levelStartEventLevels.
const char* const kNames[15] = {"highScore",
                                "numberOfSessions",
                                "money",
                                "playerName",
                                "adsDisabled",
                                "version",
                                "level",
                                "stage",
                                "audioMuted",
                                "hapticMuted",
                                "AttemptCount",
                                "UpgradeData",
                                "levelStartEventLevels",
                                "levelEndEventLevels",
                                "levelFailEventLevels"};

// The class record of the root as the layouts give it, up to and including the library id.
void RootRecord(Bytes& e) {
    e.u8(0x05).i32(1).lps("GameData").i32(15);
    for (const char* n : kNames) e.lps(n);
    // Fifteen bytes, one for each name, in the order of kNames.
    e.bytes({0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3});
    e.bytes({8, 8, 8, 1, 8, 8, 1, 1, 8});
    e.lps(jd::test::kDict).lps(jd::test::kList).lps(jd::test::kList).lps(jd::test::kList);
    e.i32(2);
}

// Put together byte by byte without the encoder or the graph writer, so that a mistake in either
// can't hide in the expected result.
std::vector<uint8_t> FreshReference() {
    Bytes e;
    e.header().u8(0x0C).i32(2).lps("JuicyDig, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    RootRecord(e);
    // Values follow the order of kNames, from highScore 0 through the name "Player 1" under id 3
    // to AttemptCount 1.
    e.i32(0).i32(0).i32(0).u8(0x06).i32(3).lps("Player 1").u8(0).u8(0x0A).i32(0).i32(0).u8(0).u8(0).i32(1);
    // The four collections appear here only as ids 4 to 7; the objects themselves follow after the
    // root.
    e.u8(0x09).i32(4).u8(0x09).i32(5).u8(0x09).i32(6).u8(0x09).i32(7);
    // the never-used map: three members, no pairs
    e.u8(0x04).i32(4).lps(jd::test::kDict).i32(3).lps("Version").lps("Comparer").lps("HashSize");
    e.bytes({0x00, 0x03, 0x00}).u8(0x08).lps(jd::test::kComparer).u8(0x08);
    // Refers ahead to object 8, the comparer written after the lists.
    e.i32(0).u8(0x09).i32(8).i32(0);
    // the lists share one empty array
    e.u8(0x04).i32(5).lps(jd::test::kList).i32(3).lps("_items").lps("_size").lps("_version");
    e.bytes({0x07, 0x00, 0x00, 0x08, 0x08, 0x08}).u8(0x09).i32(9).i32(0).i32(0);
    // Lists 6 and 7 name list 5 instead of repeating its member names and types. All three refer
    // to array 9.
    e.u8(0x01).i32(6).i32(5).u8(0x09).i32(9).i32(0).i32(0);
    e.u8(0x01).i32(7).i32(5).u8(0x09).i32(9).i32(0).i32(0);
    e.u8(0x04).i32(8).lps(jd::test::kComparer).i32(0);
    e.u8(0x0F).i32(9).i32(0).u8(0x08);
    e.u8(0x0B);
    return e.b;
}

// Fields not set here keep their defaults, so the fail list stays empty beside a start list of two
// items and an end list of one. Tests below depend on these contents and on the size they give.
GameData Used() {
    GameData d;
    d.highScore = 1234;
    d.money = 50;
    d.adsDisabled = true;
    d.version = "1.0";
    d.level = 3;
    d.UpgradeData.Add("speed", 2);
    d.UpgradeData.Add("power", 1);
    d.levelStartEventLevels = jd::IntList{1, 2};
    d.levelEndEventLevels = jd::IntList{1};
    return d;
}

TEST(GameDataFile, FreshRecordMatchesTheReferenceStream) {
    std::vector<uint8_t> expected = FreshReference();
    // Checks the reference itself, 1806 bytes, so that a slip in building it is not taken for a
    // fault of the encoder.
    EXPECT_EQ(expected.size(), 1743u + 63u);
    EXPECT_EQ(EncodeGameData(GameData{}), expected);
}

// The used record of the format notes: same size, and the ids of its inline entries and arrays.
TEST(GameDataFile, UsedRecordHasTheStandardLayout) {
    std::vector<uint8_t> bytes = EncodeGameData(Used());
    EXPECT_EQ(bytes.size(), 2652u - 1u);  // the notes' library name is one byte longer
    jd::nrbf::ReadResult r = jd::nrbf::Read(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<int32_t> ids;
    for (const auto& [id, object] : r.graph.objects) ids.push_back(id);
    // The comparison includes the order in which the graph's objects are walked: ascending ids,
    // negative ones first.
    EXPECT_EQ(ids, (std::vector<int32_t>{-16, -14, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17}));
    // Array 11 belongs to the start list {1, 2}: two items in an array of four, with the spare
    // places written as zeros.
    EXPECT_EQ(r.graph.objects.at(11).primitives, (std::vector<uint64_t>{1, 2, 0, 0}));
    std::string error;
    EXPECT_EQ(DecodeGameData(bytes, error), Used()) << error;
}

// A record whose members come in another order, with an extra member, from another library.
TEST(GameDataFile, MembersAreMatchedByName) {
    jd::nrbf::ReadResult r = jd::nrbf::Read(EncodeGameData(Used()));
    ASSERT_TRUE(r.ok);
    jd::nrbf::Object& root = r.graph.objects.at(r.graph.root);
    // The layout is held by shared pointer, so a copy is edited and the original stays as it was.
    auto layout = std::make_shared<jd::nrbf::ClassLayout>(*root.layout);
    layout->library = "SomeOtherLibrary";
    // Takes members alternately from the end and the start, and each index from 0 to 14 once.
    // levelFailEventLevels comes first and stage last.
    std::vector<std::size_t> order = {14, 0, 13, 1, 12, 2, 11, 3, 10, 4, 9, 5, 8, 6, 7};
    jd::nrbf::ClassLayout shuffled{layout->name, layout->library, {}, {}};
    std::vector<jd::nrbf::Value> values;
    // Name, type and value move under the same index; moving one alone would pair a value with
    // another member's type.
    for (std::size_t i : order) {
        shuffled.memberNames.push_back(layout->memberNames[i]);
        shuffled.memberTypes.push_back(layout->memberTypes[i]);
        values.push_back(root.values[i]);
    }
    // A member the record does not know, with a value to match. Decoding must skip it and still
    // give the same record.
    shuffled.memberNames.push_back("futureField");
    shuffled.memberTypes.push_back(jd::nrbf::MemberType::Primitive(jd::nrbf::PrimitiveType::Int64));
    values.push_back(jd::nrbf::Value::Of(jd::nrbf::PrimitiveType::Int64, 99));
    root.layout = std::make_shared<jd::nrbf::ClassLayout>(shuffled);
    root.values = values;

    std::string error;
    auto data = DecodeGameData(jd::nrbf::Write(r.graph), error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(*data, Used());
}

// Streams that are well-formed but not a usable record.
TEST(GameDataFile, RejectsOtherRecords) {
    // Changes the root in the graph and writes it out again, so each case is a complete stream and
    // the refusal comes from the record's own checks.
    auto withRoot = [](const std::function<void(jd::nrbf::Object&)>& change) {
        jd::nrbf::ReadResult r = jd::nrbf::Read(EncodeGameData(Used()));
        change(r.graph.objects.at(r.graph.root));
        return jd::nrbf::Write(r.graph);
    };
    // Edits a copy of the layout and then points the root at it, leaving alone any other holder of
    // the old one.
    auto relayout = [](jd::nrbf::Object& root, const std::function<void(jd::nrbf::ClassLayout&)>& change) {
        auto l = std::make_shared<jd::nrbf::ClassLayout>(*root.layout);
        change(*l);
        root.layout = l;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // A readable stream whose root, object 1, is a list with an empty array as object 2.
    Bytes list;
    list.header().u8(0x04).i32(1).lps(jd::test::kList).i32(3).lps("_items").lps("_size").lps("_version");
    list.bytes({0x07, 0x00, 0x00, 0x08, 0x08, 0x08})
        .u8(0x09)
        .i32(2)
        .i32(0)
        .i32(0)
        .u8(0x0F)
        .i32(2)
        .i32(0)
        .u8(8)
        .u8(0x0B);
    // Each error is a part of the expected message. In the "member twice" case index 7 becomes a
    // second "level", which also leaves "stage" missing; the duplicate is what must be reported.
    std::vector<Case> cases = {
        {"zero-length file", {}, "empty"},
        {"another class", withRoot([&](auto& o) { relayout(o, [](auto& l) { l.name = "PlayerData"; }); }),
         "is a PlayerData"},
        {"a list at the root", list.b, "not a GameData"},
        {"missing member",
         withRoot([&](auto& o) { relayout(o, [](auto& l) { l.memberNames[7] = "stages"; }); }),
         "'stage' is missing"},
        {"member twice", withRoot([&](auto& o) { relayout(o, [](auto& l) { l.memberNames[7] = "level"; }); }),
         "appears twice"},
        {"int stored as bool", withRoot([&](auto& o) {
             relayout(o, [](auto& l) { l.memberTypes[2].primitive = jd::nrbf::PrimitiveType::Boolean; });
             // The value changes along with its declared type, so the two still agree and only the
             // record's expectation of an Int32 is broken.
             o.values[2] = jd::nrbf::Value::Boolean(true);
         }),
         "'money' is not an Int32"},
        {"string that is a list", withRoot([&](auto& o) { o.values[3] = o.values[12]; }), "not a string"},
        {"null collection", withRoot([&](auto& o) { o.values[12] = jd::nrbf::Value::Null(); }),
         "levelStartEventLevels"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeGameData(c.bytes, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// Random byte changes: whatever loads must be a record that writes and loads again the same.
TEST(GameDataFile, MutatedStreamsFailCleanlyOrLoadConsistently) {
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 rng(1234);
    const std::vector<uint8_t> base = EncodeGameData(Used());
    int failed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = base;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            // Drawn from the current size, which earlier erasures and insertions may have changed.
            // At most four bytes are erased from 2651, so the size can't reach zero.
            std::size_t at = rng() % bytes.size();
            switch (rng() % 3) {
                case 0:
                    bytes[at] = static_cast<uint8_t>(rng());
                    break;
                case 1:
                    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 static_cast<uint8_t>(rng()));
            }
        }
        std::string error;
        auto data = DecodeGameData(bytes, error);
        if (!data) {
            ASSERT_FALSE(error.empty());
            ++failed;
            continue;
        }
        // A changed value may still load, for instance another score, so the result is compared
        // with its own second load and not with Used().
        auto again = DecodeGameData(EncodeGameData(*data), error);
        ASSERT_TRUE(again) << error;
        ASSERT_EQ(*again, *data);
    }
    // Guards against a decoder that accepts damage: more than two thirds of the 3000 rounds must
    // be refused.
    EXPECT_GT(failed, 2000);  // most edits break the structure
}

TEST(GameData, AddLevelEventAppendsToTheListOfItsKind) {
    GameData d;
    // The same level is added twice on purpose: repeats are kept, not merged.
    d.AddLevelEvent(3, GameData::EventType::Start);
    d.AddLevelEvent(3, GameData::EventType::Start);
    d.AddLevelEvent(4, GameData::EventType::End);
    d.AddLevelEvent(5, GameData::EventType::Fail);
    // 3 and -1 match none of the three kinds; levels 6 and 7 must end up in no list.
    d.AddLevelEvent(6, static_cast<GameData::EventType>(3));
    d.AddLevelEvent(7, static_cast<GameData::EventType>(-1));
    EXPECT_EQ(d.levelStartEventLevels.Items(), (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(d.levelEndEventLevels.Items(), (std::vector<int32_t>{4}));
    EXPECT_EQ(d.levelFailEventLevels.Items(), (std::vector<int32_t>{5}));
}

}  // namespace
}  // namespace game
