/*
 * Checks that the list and map keep the bookkeeping that ends up in a stream (capacity, bucket
 * count, version, slot order) and that decoding restores it or refuses bad input. The first two
 * tests drive the collections directly. The codec tests build streams by hand with ListStream and
 * MapStream, pass them through nrbf::Read and then DecodeList or DecodeMap, and look for a
 * fragment of the error text. The last test goes from collection to graph and back without bytes
 * in between, then compares two written streams.
 */
#include <engine/serialization/collections.h>
#include <gtest/gtest.h>

#include "byte_builder.h"

namespace jd {
namespace {

using test::Bytes;

TEST(IntList, CapacityGrowsLikeThePlatformList) {
    struct Case {
        int count;
        int32_t capacity;
    };
    // The counts sit at the edges of the growth steps: no array until the first add, then room for
    // 4, doubled whenever an add finds it full. Four items still fit in 4, the fifth makes it 8,
    // and the 129th makes it 256.
    for (Case c : {Case{0, 0}, {1, 4}, {4, 4}, {5, 8}, {9, 16}, {17, 32}, {33, 64}, {65, 128}, {129, 256}}) {
        IntList list;
        for (int i = 0; i < c.count; ++i) list.Add(i);
        EXPECT_EQ(list.Capacity(), c.capacity) << c.count;
        EXPECT_EQ(list.Version(), c.count);
    }
    IntList list{7, 8, 9};
    list.Clear();
    EXPECT_EQ(list.Capacity(), 4);  // a cleared list keeps its array
    // Three adds and one clear: each counts as one change, so the version goes on from 3 to 4
    // instead of starting over.
    EXPECT_EQ(list.Version(), 4);
}

TEST(StringIntMap, BucketCountAndSlotOrderFollowThePlatformMap) {
    struct Case {
        int count;
        int32_t hashSize;
    };
    // The table grows only when an add finds every slot taken, so the rows pair a full table with
    // the count one above it: 17 entries stay at 17 buckets and the 18th moves to 37. Later rows
    // give just the count that triggers the step, such as 38 for 37 + 1.
    for (Case c : {Case{0, 0},
                   {1, 3},
                   {3, 3},
                   {4, 7},
                   {7, 7},
                   {8, 17},
                   {17, 17},
                   {18, 37},
                   {38, 89},
                   {90, 197},
                   {198, 431},
                   {432, 919},
                   {920, 1931},
                   {1932, 4049}}) {
        StringIntMap map;
        for (int i = 0; i < c.count; ++i) map.Add("k" + std::to_string(i), i);
        EXPECT_EQ(map.HashSize(), c.hashSize) << c.count;
        EXPECT_EQ(map.Version(), c.count);
    }

    StringIntMap map{{"a", 1}, {"b", 2}, {"c", 3}};
    EXPECT_TRUE(map.Remove("b"));
    EXPECT_TRUE(map.Add("d", 4));  // takes the freed slot
    EXPECT_FALSE(map.Add("a", 9));
    map.Set("a", 5);
    // Entries come in slot order, not in order of insertion: "d" sits between "a" and "c" because
    // it took the slot "b" left.
    EXPECT_EQ(map.Entries(), (std::vector<StringIntMap::Entry>{{"a", 5}, {"d", 4}, {"c", 3}}));
    // Three adds, one remove, the add of "d" and the Set make 6; the refused add of "a" must not
    // count.
    EXPECT_EQ(map.Version(), 6);
    map.Clear();
    EXPECT_EQ(map.HashSize(), 3);  // clearing never shrinks the table
    EXPECT_TRUE(map.Empty());
}

// A list wrapped as the root of a stream, with the given _items record and _size.
std::vector<uint8_t> ListStream(const std::function<void(Bytes&)>& items, int32_t size) {
    // The callback must write the array record under id 2, since the _items member refers to that
    // id. The version is fixed at 9, a number no test list would reach by adding its items, so a
    // decoder that recounts is noticed.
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
        .i32(size)
        .i32(9);
    items(e);
    e.u8(0x0B);
    return e.b;
}

std::optional<IntList> DecodeRoot(const std::vector<uint8_t>& bytes, std::string& error) {
    nrbf::ReadResult r = nrbf::Read(bytes);
    if (!r.ok) {
        error = r.error;
        return std::nullopt;
    }
    // A stream that cannot be read and a graph that is not a list both end as an empty optional,
    // with the reason in error.
    return nrbf::DecodeList(r.graph, nrbf::Value::Ref(r.graph.root), error);
}

TEST(ListCodec, ReadsEitherArrayFormAndTrustsOnlyTheCount) {
    std::string error;
    // The general array record for the items; stale values past the count are dropped.
    auto general = DecodeRoot(
        ListStream(
            [](Bytes& e) {
                // The array holds four values while _size says 2, so 9 and 10 must vanish from the
                // items yet the capacity stays at the array's length, 4.
                e.u8(0x07).i32(2).u8(0).i32(1).i32(4).u8(0x00).u8(0x08).i32(7).i32(8).i32(9).i32(10);
            },
            2),
        error);
    ASSERT_TRUE(general) << error;
    EXPECT_EQ(general->Items(), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(general->Capacity(), 4);
    EXPECT_EQ(general->Version(), 9);

    struct Bad {
        int32_t size;
        const char* error;
    };
    // The array has four elements, so a count of 5 reaches past it and -1 is below the range;
    // neither may be clamped.
    for (Bad b : {Bad{5, "claims 5"}, Bad{-1, "claims -1"}}) {
        auto list = DecodeRoot(
            ListStream([](Bytes& e) { e.u8(0x0F).i32(2).i32(4).u8(0x08).i32(1).i32(2).i32(3).i32(4); },
                       b.size),
            error);
        EXPECT_FALSE(list);
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
    // A different element type, with eight bytes for its single element, in a stream whose count
    // of 1 is in range: the type alone must make the decoder refuse it.
    auto wrongType =
        DecodeRoot(ListStream([](Bytes& e) { e.u8(0x0F).i32(2).i32(1).u8(0x09).i32(1).i32(0); }, 1), error);
    EXPECT_FALSE(wrongType);
}

// A map root with optional pairs, each given as (key record writer, value).
std::vector<uint8_t> MapStream(int32_t hashSize, const std::vector<std::function<void(Bytes&)>>* keys,
                               const std::string& comparer = test::kComparer) {
    // Without keys the fourth member has to disappear from the count, the names, the types and the
    // values together, or the fields after it would be read out of step. Id 2 is the comparer and
    // id 3 the array of pairs.
    Bytes e;
    e.header()
        .u8(0x04)
        .i32(1)
        .lps(test::kDict)
        .i32(keys ? 4 : 3)
        .lps("Version")
        .lps("Comparer")
        .lps("HashSize");
    if (keys) e.lps("KeyValuePairs");
    e.bytes({0x00, 0x03, 0x00});
    if (keys) e.u8(0x03);
    e.u8(0x08).lps(comparer).u8(0x08);
    if (keys) e.lps(test::kPair + "[]");
    e.i32(3).u8(0x09).i32(2).i32(hashSize);
    if (keys) e.u8(0x09).i32(3);
    e.u8(0x04).i32(2).lps(comparer).i32(0);
    if (keys) {
        e.u8(0x07).i32(3).u8(0).i32(1).i32(static_cast<int32_t>(keys->size())).u8(0x03).lps(test::kPair);
        for (std::size_t i = 0; i < keys->size(); ++i) {
            // The first pair carries the class description under id -4; later ones name only that
            // id and take -6, -8 and so on. Each key writer has to pick an id of its own that is
            // still free.
            if (i == 0)
                e.u8(0x04).i32(-4).lps(test::kPair).i32(2).lps("key").lps("value").bytes({0x01, 0x00, 0x08});
            else
                e.u8(0x01).i32(-4 - 2 * static_cast<int32_t>(i)).i32(-4);
            (*keys)[i](e);
            // A pair's value is its index, which is why the test below expects "speed" to map to 0
            // and "power" to 1.
            e.i32(static_cast<int32_t>(i));
        }
    }
    e.u8(0x0B);
    return e.b;
}

TEST(MapCodec, ChecksWhatTheStandardReaderChecks) {
    auto key = [](int32_t id, const char* text) { return [=](Bytes& e) { e.u8(0x06).i32(id).lps(text); }; };
    auto decode = [](const std::vector<uint8_t>& bytes, std::string& error) -> std::optional<StringIntMap> {
        nrbf::ReadResult r = nrbf::Read(bytes);
        if (!r.ok) {
            error = r.error;
            return std::nullopt;
        }
        return nrbf::DecodeMap(r.graph, nrbf::Value::Ref(r.graph.root), error);
    };
    std::string error;

    std::vector<std::function<void(Bytes&)>> two = {key(5, "speed"), key(6, "power")};
    // Another runtime's comparer is accepted and ignored.
    auto map =
        decode(MapStream(3, &two, "System.Collections.Generic.NonRandomizedStringEqualityComparer"), error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->Entries(), (std::vector<StringIntMap::Entry>{{"speed", 0}, {"power", 1}}));
    EXPECT_EQ(map->HashSize(), 3);
    // The 3 is the version stored by MapStream; adding the two entries afresh would have given 2.
    EXPECT_EQ(map->Version(), 3);

    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<std::function<void(Bytes&)>> dup = {key(5, "a"), key(6, "a")};
    std::vector<std::function<void(Bytes&)>> nullKey = {[](Bytes& e) { e.u8(0x0A); }};
    // Both streams without pairs differ only in the sign of the bucket count, so the negative
    // count must be reported as such and not as lacking entries.
    for (const Bad& b : {Bad{"buckets without pairs", MapStream(3, nullptr), "no entries"},
                         Bad{"duplicate key", MapStream(3, &dup), "same key"},
                         Bad{"null key", MapStream(3, &nullKey), "string key"},
                         Bad{"negative bucket count", MapStream(-3, nullptr), "negative"}}) {
        EXPECT_FALSE(decode(b.bytes, error)) << b.name;
        EXPECT_NE(error.find(b.error), std::string::npos) << b.name << ": " << error;
    }
}

// What is read keeps its bookkeeping, so writing it again gives the same bytes.
TEST(Codecs, RestoredCollectionsWriteBackUnchanged) {
    StringIntMap map{{"x", 1}, {"y", 2}};
    // Leaves slot 0 free and "y" in slot 1, with a version of 3 after two adds and a remove. A
    // decoder that simply added "y" to a new map would give version 1.
    map.Remove("x");
    IntList list{1, 2, 3};
    list.RemoveAt(0);

    nrbf::Graph g;
    nrbf::CollectionEncoder enc(g);
    int32_t m = enc.AddMap(map);
    int32_t l = enc.AddList(list);
    std::string error;
    auto restoredMap = nrbf::DecodeMap(g, nrbf::Value::Ref(m), error);
    auto restoredList = nrbf::DecodeList(g, nrbf::Value::Ref(l), error);
    ASSERT_TRUE(restoredMap && restoredList) << error;
    EXPECT_EQ(restoredMap->HashSize(), map.HashSize());
    EXPECT_EQ(restoredMap->Version(), map.Version());
    EXPECT_EQ(restoredList->Capacity(), 4);
    EXPECT_EQ(restoredList->Version(), 4);

    nrbf::Graph again;
    nrbf::CollectionEncoder enc2(again);
    again.root = enc2.AddMap(*restoredMap);
    // The graph g also holds the list, which the map does not refer to. Equal output therefore
    // also shows that an object out of the root's reach leaves no trace in the stream.
    g.root = m;
    EXPECT_EQ(nrbf::Write(again), nrbf::Write(g));
}

}  // namespace
}  // namespace jd
