/*
 * Holds the stream writer to exact bytes and the reader to exact results. Writer tests build a
 * Graph, mostly through CollectionEncoder, pick its root, and compare the output with a stream
 * assembled by hand in Bytes or read it back to look at the ids. Reader tests feed such streams to
 * Read: unusual but valid forms, malformed ones with a fragment of the expected error, and strings
 * cut at exact byte positions. Ids inside a stream are given out by the writer in the order it
 * meets objects.
 */
#include <engine/serialization/collections.h>
#include <engine/serialization/nrbf.h>
#include <gtest/gtest.h>

#include "byte_builder.h"

namespace jd::nrbf {
namespace {

using test::Bytes;

// Sets the root on the caller's graph, which stays changed after the call.
std::vector<uint8_t> WriteRoot(Graph& g, int32_t root) {
    g.root = root;
    return Write(g);
}

// The published vector for a list of {1,2,3,5,8}: capacity 8, five adds.
TEST(NrbfWriter, ListMatchesPublishedVector) {
    Bytes e;
    e.header()
        .u8(0x04)
        .i32(1)
        .lps(test::kList)
        .i32(3)
        .lps("_items")
        .lps("_size")
        .lps("_version")
        .bytes({0x07, 0x00, 0x00, 0x08, 0x08, 0x08})
        .u8(0x09)
        .i32(2)
        .i32(5)
        .i32(5)
        .u8(0x0F)
        .i32(2)
        .i32(8)
        .u8(0x08);
    // Five items and three zeros: the whole array of capacity 8 is written, not just the part in
    // use.
    for (int v : {1, 2, 3, 5, 8, 0, 0, 0}) e.i32(v);
    e.u8(0x0B);
    // Checks the hand-built stream before it is used: 17 header bytes, 169 up to the reference to
    // the items, 8 for size and version, 10 to open the array, 32 for its elements and 1 to end. A
    // slip in the expectation shows here rather than as a writer error.
    ASSERT_EQ(e.b.size(), 237u);

    Graph g;
    CollectionEncoder enc(g);
    int32_t list = enc.AddList(IntList{1, 2, 3, 5, 8});
    EXPECT_EQ(WriteRoot(g, list), e.b);

    ReadResult r = Read(e.b);
    ASSERT_TRUE(r.ok) << r.error;
    // Reading and writing again must lose nothing, spare capacity included.
    EXPECT_EQ(Write(r.graph), e.b);
}

// The published vector for a map "Test1".."Test5" -> 0..4: value-type entries written inline with
// negative ids, later entries pointing at the first one's class.
TEST(NrbfWriter, MapMatchesPublishedVector) {
    Bytes e;
    e.header()
        .u8(0x04)
        .i32(1)
        .lps(test::kDict)
        .i32(4)
        .lps("Version")
        .lps("Comparer")
        .lps("HashSize")
        .lps("KeyValuePairs")
        .bytes({0x00, 0x03, 0x00, 0x03})
        .u8(0x08)
        .lps(test::kComparer)
        .u8(0x08)
        .lps(test::kPair + "[]")
        .i32(5)
        .u8(0x09)
        .i32(2)
        .i32(7)
        .u8(0x09)
        .i32(3)
        .u8(0x04)
        .i32(2)
        .lps(test::kComparer)
        .i32(0)
        .u8(0x07)
        .i32(3)
        .u8(0x00)
        .i32(1)
        .i32(5)
        .u8(0x03)
        .lps(test::kPair);
    e.u8(0x04).i32(-4).lps(test::kPair).i32(2).lps("key").lps("value").bytes({0x01, 0x00, 0x08});
    e.u8(0x06).i32(5).lps("Test1").i32(0);
    // Pairs and their keys draw on one counter: 4 and 5, 6 and 7, up to 12 and 13, with the sign
    // of a pair's id turned negative. For i = 1 that is pair -6 with key 7, and for i = 4 pair -12
    // with key 13.
    for (int i = 1; i < 5; ++i)
        e.u8(0x01).i32(-4 - 2 * i).i32(-4).u8(0x06).i32(5 + 2 * i).lps("Test" + std::to_string(i + 1)).i32(i);
    e.u8(0x0B);
    ASSERT_EQ(e.b.size(), 1460u);

    StringIntMap map;
    // Five adds give the version 5 and, having outgrown 3 buckets, the bucket count 7 that the
    // expected stream contains.
    for (int i = 0; i < 5; ++i) map.Add("Test" + std::to_string(i + 1), i);
    Graph g;
    CollectionEncoder enc(g);
    int32_t root = enc.AddMap(map);
    EXPECT_EQ(WriteRoot(g, root), e.b);

    ReadResult r = Read(e.b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Write(r.graph), e.b);
}

// Looking up an object that already has an id still moves the id counter, unless it is the object
// looked up just before; the next new object shows the gap.
TEST(NrbfWriter, IdCounterStepsOnRepeatedLookups) {
    Graph g;
    CollectionEncoder enc(g);
    auto layout = std::make_shared<ClassLayout>();
    layout->name = "Holder";
    layout->library = "Lib";
    std::vector<Value> values;
    for (const char* name : {"a", "b", "c"}) {
        layout->memberNames.push_back(name);
        layout->memberTypes.push_back(MemberType::SystemClass(kIntListClassName));
    }
    layout->memberNames.push_back("m");
    layout->memberTypes.push_back(MemberType::SystemClass(kStringIntMapClassName));
    values.push_back(Value::Ref(enc.AddList(IntList{})));
    // This list's own array has to come between the two empty ones. Without it the shared empty
    // array would be looked up twice in a row, and the counter would not move.
    values.push_back(Value::Ref(enc.AddList(IntList{7})));
    values.push_back(Value::Ref(enc.AddList(IntList{})));
    values.push_back(Value::Ref(enc.AddMap(StringIntMap{})));
    Object root;
    root.layout = layout;
    root.values = values;
    int32_t id = g.Add(std::move(root));

    // Reading the output back reveals the ids the writer gave out; those returned by the encoder
    // and by Add belong to the graph g.
    ReadResult r = Read(WriteRoot(g, id));
    ASSERT_TRUE(r.ok) << r.error;
    // root 1, library 2, lists 3-5, map 6, shared empty array 7, own array 8, the second lookup of
    // the empty array spends 9, comparer 10.
    std::vector<int32_t> ids;
    for (const auto& [objectId, object] : r.graph.objects) ids.push_back(objectId);
    // Two numbers are absent for different reasons: 2 belongs to the library, which is not kept
    // among the objects, and 9 was spent on the repeated lookup.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 4, 5, 6, 7, 8, 10}));
    // The third list points at the first list's array, so the two empty lists really share one
    // record.
    EXPECT_EQ(r.graph.objects.at(5).values[0], Value::Ref(7));
}

TEST(NrbfWriter, LengthPrefixesUseSevenBitGroups) {
    struct Case {
        std::size_t length;
        std::vector<uint8_t> prefix;
    };
    // Lengths on both sides of each added byte: 127 is the largest for one byte, 128 the smallest
    // for two and 16384 the smallest for three. 146 is 128 + 18, so the low group 0x12 gains the
    // continuation bit and becomes 0x92, followed by 0x01.
    for (const Case& c : std::vector<Case>{{8, {0x08}},
                                           {127, {0x7F}},
                                           {128, {0x80, 0x01}},
                                           {146, {0x92, 0x01}},
                                           {229, {0xE5, 0x01}},
                                           {16384, {0x80, 0x80, 0x01}}}) {
        Graph g;
        Object s;
        s.kind = Object::Kind::String;
        s.text = std::string(c.length, 'x');
        std::vector<uint8_t> out = WriteRoot(g, g.Add(std::move(s)));
        // 17 header bytes, 5 for the record type and id, the prefix, the text, and one end byte.
        // The prefix therefore starts at offset 22, where the next check cuts it out.
        ASSERT_EQ(out.size(), 17 + 5 + c.prefix.size() + c.length + 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 22, out.begin() + 22 + c.prefix.size()), c.prefix)
            << c.length;
        ReadResult r = Read(out);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.graph.objects.at(1).text.size(), c.length);
    }
}

// Forms the standard formatter or other runtimes produce that our writer does not.
TEST(NrbfReader, AcceptsOtherWritersForms) {
    Bytes e;
    e.header()
        // an untyped user class: every member comes as a record of its own
        .u8(0x0C)
        .i32(2)
        .lps("Other, Version=1.0.0.0")
        .u8(0x03)
        .i32(1)
        .lps("Bag")
        .i32(3)
        .lps("items")
        .lps("count")
        .lps("name")
        .i32(2)
        .u8(0x09)
        .i32(3)
        .u8(0x08)
        .u8(0x08)
        .i32(42)
        // a library record may stand in front of a value
        .u8(0x0C)
        .i32(4)
        .lps("Late")
        .u8(0x06)
        .i32(5)
        .lps("Jöns 🎮")
        .u8(0x10)
        .i32(3)
        .i32(6)
        .u8(0x0D)
        .u8(2)
        .u8(0x0A)
        .u8(0x0E)
        .i32(2)
        .u8(0x08)
        .u8(0x01)
        .u8(1)
        .u8(0x0B)
        .bytes({0xFF, 0xFF});  // bytes after the end record are ignored
    ReadResult r = Read(e.b);
    ASSERT_TRUE(r.ok) << r.error;
    const Object& bag = r.graph.objects.at(1);
    // The class names its library by id; the reader resolves that to the library's text in the
    // layout.
    EXPECT_EQ(bag.layout->library, "Other, Version=1.0.0.0");
    EXPECT_EQ(bag.values[1], Value::Int32(42));
    // The length prefix counts UTF-8 bytes, ten here, and not the six characters.
    EXPECT_EQ(r.graph.objects.at(5).text, "Jöns 🎮");
    const Object& items = r.graph.objects.at(3);
    // The records add up to the declared length: a run of two nulls, a single null, another run of
    // two, and one value. The runs differ in the width of their count, one byte in the first and
    // four in the second.
    ASSERT_EQ(items.values.size(), 6u);
    EXPECT_TRUE(items.values[0].IsNull() && items.values[4].IsNull());
    // Index 5 comes right after the last null, so a run expanded by one too many or too few would
    // shift this value.
    EXPECT_EQ(items.values[5], Value::Boolean(true));
}

std::vector<uint8_t> Nested(int depth) {
    Bytes e;
    e.header();
    // Each array has one element, which is the next array; the innermost holds a null. The reader
    // has to refuse 200 levels and accept 40.
    for (int i = 0; i < depth; ++i) e.u8(0x10).i32(i + 1).i32(1);
    e.u8(0x0A).u8(0x0B);
    return e.b;
}

TEST(NrbfReader, RejectsMalformedStreams) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    auto stream = [](auto build) {
        Bytes e;
        e.header();
        build(e);
        return e.b;
    };
    // The errors are fragments, so the wording around them may change. Each stream should break a
    // single rule, or another check could answer first with a different message.
    std::vector<Case> cases = {
        {"empty", {}, "empty"},
        {"no header", Bytes().u8(0x0B).b, "header"},
        {"version 2.0", Bytes().u8(0).i32(1).i32(-1).i32(2).i32(0).u8(0x0B).b, "version"},
        {"no end record", stream([](Bytes& e) { e.u8(0x06).i32(1).lps("x"); }), "ends"},
        {"remoting record", stream([](Bytes& e) { e.u8(0x15); }), "0x15"},
        {"reference at top level", stream([](Bytes& e) { e.u8(0x09).i32(1); }), "0x09"},
        {"six-byte length", stream([](Bytes& e) {
             // Five groups of seven bits already cover 32 bits, so a prefix that still continues
             // after its fifth byte is refused whatever its value.
             e.u8(0x06).i32(1).bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
         }),
         "too large"},
        {"length above 2^31-1", stream([](Bytes& e) {
             // Five bytes are allowed, but these decode to 2^32 - 1, which is beyond the largest
             // signed 32-bit length.
             e.u8(0x06).i32(1).bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
         }),
         "too large"},
        {"string past the end", stream([](Bytes& e) { e.u8(0x06).i32(1).u8(100).raw("abc"); }), "ends"},
        {"invalid UTF-8", stream([](Bytes& e) {
             // 0xC3 opens a two-byte sequence and 0x28 cannot continue one. The stated length of 2
             // is right, so only the text check can object.
             e.u8(0x06).i32(1).u8(2).bytes({0xC3, 0x28}).u8(0x0B);
         }),
         "UTF-8"},
        {"dangling reference", stream([](Bytes& e) { e.u8(0x10).i32(1).i32(1).u8(0x09).i32(5).u8(0x0B); }),
         "does not contain"},
        {"negative reference", stream([](Bytes& e) { e.u8(0x10).i32(1).i32(1).u8(0x09).i32(-4).u8(0x0B); }),
         "reference"},
        {"unknown class metadata", stream([](Bytes& e) { e.u8(0x01).i32(1).i32(9).u8(0x0B); }),
         "not been read"},
        {"duplicate id",
         stream([](Bytes& e) { e.u8(0x06).i32(1).lps("a").u8(0x06).i32(1).lps("b").u8(0x0B); }), "twice"},
        {"library before its record",
         stream([](Bytes& e) { e.u8(0x05).i32(1).lps("C").i32(0).i32(7).u8(0x0B); }), "library id 7"},
        {"negative array length", stream([](Bytes& e) { e.u8(0x0F).i32(1).i32(-1).u8(0x08).u8(0x0B); }),
         "negative"},
        {"huge primitive array", stream([](Bytes& e) { e.u8(0x0F).i32(1).i32(0x7FFFFFFF).u8(0x08).i32(1); }),
         "allows"},
        {"huge run of nulls",
         stream([](Bytes& e) { e.u8(0x10).i32(1).i32(0x7FFFFFFF).u8(0x0E).i32(0x7FFFFFFF).u8(0x0B); }),
         "allows"},
        {"run of nulls past the array",
         stream([](Bytes& e) { e.u8(0x10).i32(1).i32(2).u8(0x0D).u8(3).u8(0x0B); }), "does not fit"},
        {"deep nesting", Nested(200), "deeper"},
        {"decimal member", stream([](Bytes& e) {
             e.u8(0x04).i32(1).lps("D").i32(1).lps("d").u8(0x00).u8(0x05).lps("1.5").u8(0x0B);
         }),
         "Decimal"},
        {"unknown member type",
         stream([](Bytes& e) { e.u8(0x04).i32(1).lps("D").i32(1).lps("d").u8(0x09).u8(0x0B); }),
         "member type"},
        {"missing root", Bytes().header(5).u8(0x06).i32(1).lps("x").u8(0x0B).b, "root"},
    };
    for (const Case& c : cases) {
        ReadResult r = Read(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        // The reason matters as much as the refusal: a huge length must be rejected for what the
        // input allows, not after an attempt to fill the array.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
    }
    // Nesting within the limit is fine.
    EXPECT_TRUE(Read(Nested(40)).ok);
}

// Strings at the very end of the stream and empty strings, exactly: the byte counts, not a
// sanitizer, tell a reader that reads one byte too many or too few.
TEST(NrbfReader, StringsAtTheEndOfTheStreamAndEmptyStrings) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* text;  // the root string, or the whole error line
    };
    auto stream = [](auto build) {
        Bytes e;
        e.header();
        build(e);
        return e.b;
    };
    // 17 header bytes, 5 for type and id, 1 for the prefix and 3 for the text make 26. Dropping
    // the last one gives the 25 in the first message, and the empty string without an end record
    // stops at 23.
    std::vector<uint8_t> lastByteMissing = stream([](Bytes& e) { e.u8(0x06).i32(1).lps("abc"); });
    lastByteMissing.pop_back();
    const Case cases[] = {
        {"last byte missing", lastByteMissing, false, "the stream ends at byte 25 inside a string"},
        {"whole string, then the end", stream([](Bytes& e) { e.u8(0x06).i32(1).lps("abc").u8(0x0B); }), true, "abc"},
        {"whole string, no end record", stream([](Bytes& e) { e.u8(0x06).i32(1).lps("abc"); }), false,
         "the stream ends at byte 26 inside record type"},
        {"empty string", stream([](Bytes& e) { e.u8(0x06).i32(1).lps("").u8(0x0B); }), true, ""},
        {"empty string, no end record", stream([](Bytes& e) { e.u8(0x06).i32(1).lps(""); }), false,
         "the stream ends at byte 23 inside record type"},
        {"length prefix missing", stream([](Bytes& e) { e.u8(0x06).i32(1); }), false,
         "the stream ends at byte 22 inside a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = Read(c.bytes);
        ASSERT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) {
            // Goes through the graph's root id rather than a fixed 1, so the header's root is
            // checked as well.
            const Object* root = r.graph.Find(r.graph.root);
            ASSERT_TRUE(root);
            EXPECT_EQ(root->kind, Object::Kind::String);
            EXPECT_EQ(root->text, c.text);
        } else {
            // Compares the whole line, byte position included, where the malformed streams above
            // needed only a fragment.
            EXPECT_EQ(r.error, c.text);
        }
    }
    // An empty member name and an empty string member, then more records after them.
    ReadResult r = Read(stream([](Bytes& e) {
        // An empty name takes up its prefix byte and nothing more; consuming one byte too many
        // would garble the name "s" and everything after it.
        e.u8(0x04).i32(1).lps("C").i32(2).lps("").lps("s").u8(0x01).u8(0x01);
        e.u8(0x06).i32(2).lps("").u8(0x06).i32(3).lps("x").u8(0x0B);
    }));
    ASSERT_TRUE(r.ok) << r.error;
    const Object* c = r.graph.Find(1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->layout->memberNames, (std::vector<std::string>{"", "s"}));
    // Stops the test if either reference leads nowhere, since the next two lines dereference the
    // pointers.
    ASSERT_TRUE(r.graph.Deref(c->values[0]) && r.graph.Deref(c->values[1]));
    EXPECT_EQ(r.graph.Deref(c->values[0])->text, "");
    EXPECT_EQ(r.graph.Deref(c->values[1])->text, "x");
}

}  // namespace
}  // namespace jd::nrbf
