/*
 * Holds an integer list and a string-to-integer map that track the same bookkeeping as the
 * platform's collections (capacity or bucket count, entry order, version counter), and converts
 * both to and from objects in the binary stream's graph. Edits update that bookkeeping as they
 * happen; the encoder copies it into class objects, and the decoders check such objects before
 * passing their parts to the Restore functions. Restore sets the stored counters directly, because
 * replaying the edits would give other numbers. One encoder shares a single empty array and a
 * single comparer object among the collections it adds. A decoder that meets a malformed object
 * returns no value and sets the error text.
 */
#include "engine/serialization/collections.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace jd {

// ---- IntList ----

IntList::IntList(std::initializer_list<int32_t> values) {
    for (int32_t v : values) Add(v);
}

void IntList::Add(int32_t value) {
    // The capacity is counted here and not taken from the vector, because the encoder writes it as
    // the length of the item array. It goes 0, 4, 8, 16 and so on; a list restored with capacity 5
    // grows to 10. Doubling is done in 64 bits so that it can be clamped at INT32_MAX instead of
    // overflowing.
    if (items_.size() == static_cast<std::size_t>(capacity_)) {
        int64_t grown = capacity_ == 0 ? 4 : int64_t{capacity_} * 2;
        capacity_ = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
    }
    items_.push_back(value);
    ++version_;
}

void IntList::Set(std::size_t index, int32_t value) {
    // An index past the end is ignored and leaves the version alone; a valid one counts as a
    // change even when the value is the same.
    if (index >= items_.size()) return;
    items_[index] = value;
    ++version_;
}

bool IntList::Remove(int32_t value) {
    auto it = std::find(items_.begin(), items_.end(), value);
    if (it == items_.end()) return false;
    // Only the first match goes, and RemoveAt does the version step, so one removal counts once.
    RemoveAt(static_cast<std::size_t>(it - items_.begin()));
    return true;
}

void IntList::RemoveAt(std::size_t index) {
    if (index >= items_.size()) return;
    // The capacity stays as it was: removing items never shrinks the array that gets written.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    ++version_;
}

void IntList::Clear() {
    // Keeps the capacity, and the version moves even if the list was already empty, unlike the
    // map's Clear.
    items_.clear();
    ++version_;
}

bool IntList::Contains(int32_t value) const {
    return std::find(items_.begin(), items_.end(), value) != items_.end();
}

IntList IntList::Restore(std::vector<int32_t> items, int32_t capacity, int32_t version) {
    IntList list;
    // Must run before the items are moved away on the next line. Raising the capacity to at least
    // the item count keeps the rule Add depends on: it tests for equality, so a count already
    // above the capacity would never trigger growth.
    list.capacity_ = std::max<int32_t>(capacity, static_cast<int32_t>(items.size()));
    list.items_ = std::move(items);
    list.version_ = version;
    return list;
}

// ---- StringIntMap ----

namespace {
// Must stay in ascending order, since MapBucketCount returns the first entry that is large enough.
constexpr int32_t kPrimes[] = {
    3,       7,       11,      17,      23,      29,     37,      47,      59,      71,      89,
    107,     131,     163,     197,     239,     293,    353,     431,     521,     631,     761,
    919,     1103,    1327,    1597,    1931,    2333,   2801,    3371,    4049,    4861,    5839,
    7013,    8419,    10103,   12143,   14591,   17519,  21023,   25229,   30293,   36353,   43627,
    52361,   62851,   75431,   90523,   108631,  130363, 156437,  187751,  225307,  270371,  324449,
    389357,  467237,  560689,  672827,  807403,  968897, 1162687, 1395263, 1674319, 2009191, 2411033,
    2893249, 3471899, 4166287, 4999559, 5999471, 7199369};

bool IsPrime(int64_t n) {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    // Trial division by odd numbers up to the square root; the 64-bit divisor keeps d * d from
    // overflowing for any int32_t input.
    for (int64_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}
}  // namespace

// Returns the smallest accepted bucket count that is not below `min`: 0 gives 3, 6 gives 7 and 8
// gives 11.
int32_t MapBucketCount(int32_t min) {
    for (int32_t p : kPrimes)
        if (p >= min) return p;
    // Past the table the platform takes the next odd prime that is not 1 modulo 101.
    for (int64_t n = min | 1; n < INT32_MAX; n += 2)
        if (IsPrime(n) && (n - 1) % 101 != 0) return static_cast<int32_t>(n);
    return INT32_MAX;
}

StringIntMap::StringIntMap(std::initializer_list<Entry> entries) {
    for (const auto& [k, v] : entries) Add(k, v);
}

// Places a key that must not be present yet; Add, Set and Restore each check that first. The
// version is left to the caller, so that an edit counts once and Restore can set the stored
// number.
void StringIntMap::Insert(std::string_view key, int32_t value) {
    std::size_t slot;
    if (!free_.empty()) {
        // The slot freed last is reused first, which decides the entry order. With a, b, c stored,
        // removing a and then b and adding d and then e puts d in b's place and e in a's, so
        // Entries gives e, d, c.
        slot = free_.back();
        free_.pop_back();
    } else {
        // Reached only when no freed slot is left, so every slot is in use. The first insert takes
        // the bucket count from 0 to 3, the fourth asks for at least 6 and gets 7, the eighth asks
        // for 14 and gets 17.
        if (slots_.size() >= static_cast<std::size_t>(hashSize_))
            // Grows to the next bucket count for twice the entries, as the platform does.
            hashSize_ = hashSize_ == 0 ? MapBucketCount(0)
                                       : MapBucketCount(static_cast<int32_t>(
                                             std::min<int64_t>(int64_t(slots_.size()) * 2, INT32_MAX)));
        slot = slots_.size();
        slots_.emplace_back();
    }
    slots_[slot] = Slot{std::string(key), value, true};
    index_.emplace(std::string(key), slot);
}

bool StringIntMap::Add(std::string_view key, int32_t value) {
    // A key that is already there keeps its old value, and the version does not move.
    if (Contains(key)) return false;
    Insert(key, value);
    ++version_;
    return true;
}

void StringIntMap::Set(std::string_view key, int32_t value) {
    auto it = index_.find(key);
    if (it != index_.end())
        slots_[it->second].value = value;
    else
        Insert(key, value);
    ++version_;
}

bool StringIntMap::Remove(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    // The slot is emptied in place rather than erased from the vector, because the index stores
    // slot positions and erasing would shift all later ones.
    slots_[it->second] = Slot{};
    // The position has to be read before the erase below makes the iterator invalid.
    free_.push_back(it->second);
    index_.erase(it);
    ++version_;
    return true;
}

void StringIntMap::Clear() {
    // Tests the slots, not the live entries: a map whose entries were all removed one by one still
    // has slots, so clearing it counts as a change. The bucket count survives a clear.
    if (slots_.empty()) return;
    slots_.clear();
    free_.clear();
    index_.clear();
    ++version_;
}

std::optional<int32_t> StringIntMap::Get(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return slots_[it->second].value;
}

std::vector<StringIntMap::Entry> StringIntMap::Entries() const {
    std::vector<Entry> out;
    out.reserve(index_.size());
    // Walks the slots in position order, which is the order the encoder writes; it is neither
    // sorted by key nor, once slots have been reused, the order of insertion.
    for (const Slot& s : slots_)
        if (s.used) out.emplace_back(s.key, s.value);
    return out;
}

std::optional<StringIntMap> StringIntMap::Restore(const std::vector<Entry>& entries, int32_t hashSize,
                                                  int32_t version) {
    StringIntMap map;
    // A negative count would turn into a huge unsigned number in Insert's growth test and stop the
    // map from growing.
    map.hashSize_ = std::max(hashSize, 0);
    for (const auto& [k, v] : entries) {
        if (map.Contains(k)) return std::nullopt;
        // Starts from the stored bucket count, so 5 entries with 7 buckets keep 7, while 4 entries
        // with 3 buckets grow to 7 on the last insert.
        map.Insert(k, v);
    }
    map.version_ = version;
    return map;
}

// ---- graph form ----

namespace nrbf {

// Spliced into the class names below by joining adjacent literals. Those names go into the graph
// as they stand, so changing a single character changes the written file.
#define JD_MSCORLIB "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089"
const char* const kIntListClassName = "System.Collections.Generic.List`1[[System.Int32, " JD_MSCORLIB "]]";
const char* const kStringIntMapClassName =
    "System.Collections.Generic.Dictionary`2[[System.String, " JD_MSCORLIB "],[System.Int32, " JD_MSCORLIB
    "]]";
namespace {
const char* const kComparerClassName =
    "System.Collections.Generic.GenericEqualityComparer`1[[System.String, " JD_MSCORLIB "]]";
const char* const kPairClassName = "System.Collections.Generic.KeyValuePair`2[[System.String, " JD_MSCORLIB
                                   "],[System.Int32, " JD_MSCORLIB "]]";
const std::string kPairArrayClassName = std::string(kPairClassName) + "[]";
#undef JD_MSCORLIB

std::shared_ptr<const ClassLayout> MakeLayout(std::string name, std::vector<std::string> members,
                                              std::vector<MemberType> types) {
    auto l = std::make_shared<ClassLayout>();
    l->name = std::move(name);
    l->memberNames = std::move(members);
    l->memberTypes = std::move(types);
    return l;
}

const std::shared_ptr<const ClassLayout>& ListLayout() {
    // Built once and shared by all list objects. The member order must match the order in which
    // AddList supplies its values, since the two are paired by position.
    static const auto layout = MakeLayout(kIntListClassName, {"_items", "_size", "_version"},
                                          {{BinaryType::PrimitiveArray, PrimitiveType::Int32, {}, {}},
                                           MemberType::Primitive(PrimitiveType::Int32),
                                           MemberType::Primitive(PrimitiveType::Int32)});
    return layout;
}

const std::shared_ptr<const ClassLayout>& MapLayout(bool withPairs) {
    static const auto used = MakeLayout(
        kStringIntMapClassName, {"Version", "Comparer", "HashSize", "KeyValuePairs"},
        {MemberType::Primitive(PrimitiveType::Int32), MemberType::SystemClass(kComparerClassName),
         MemberType::Primitive(PrimitiveType::Int32), MemberType::SystemClass(kPairArrayClassName)});
    // A map that never held an entry writes no pairs member at all.
    static const auto fresh =
        MakeLayout(kStringIntMapClassName, {"Version", "Comparer", "HashSize"},
                   {MemberType::Primitive(PrimitiveType::Int32), MemberType::SystemClass(kComparerClassName),
                    MemberType::Primitive(PrimitiveType::Int32)});
    return withPairs ? used : fresh;
}

const std::shared_ptr<const ClassLayout>& PairLayout() {
    static const auto layout =
        MakeLayout(kPairClassName, {"key", "value"},
                   {MemberType::String(), MemberType::Primitive(PrimitiveType::Int32)});
    return layout;
}

Object IntArray(std::vector<uint64_t> values) {
    Object a;
    a.kind = Object::Kind::PrimitiveArray;
    a.element = MemberType::Primitive(PrimitiveType::Int32);
    // Takes the count before the values are moved out on the next line.
    a.lengths = {static_cast<int32_t>(values.size())};
    a.primitives = std::move(values);
    return a;
}

Object ClassObject(const std::shared_ptr<const ClassLayout>& layout, std::vector<Value> values) {
    Object o;
    o.kind = Object::Kind::Class;
    o.layout = layout;
    o.values = std::move(values);
    return o;
}

// Finds a member by name; fails on a missing member unless `optional`.
const Value* Member(const Object& o, std::string_view name, bool optional, std::string& error) {
    int i = o.layout->MemberIndex(name);
    if (i < 0) {
        // A missing optional member returns nullptr with `error` untouched, so the caller can tell
        // absence from failure.
        if (!optional) error = "member '" + std::string(name) + "' of " + o.layout->name + " is missing";
        return nullptr;
    }
    // Points into the object itself, and relies on there being one value per layout member.
    return &o.values[static_cast<std::size_t>(i)];
}

bool Int32Member(const Object& o, std::string_view name, int32_t& out, std::string& error) {
    const Value* v = Member(o, name, false, error);
    if (!v) return false;
    if (!v->Is(PrimitiveType::Int32)) {
        error = "member '" + std::string(name) + "' of " + o.layout->name + " is not an Int32";
        return false;
    }
    out = v->AsInt32();
    return true;
}

const Object* ClassAt(const Graph& graph, const Value& value, const char* what, std::string& error) {
    // Deref gives nullptr for null, primitives and unknown ids, so all of these end in the same
    // message as an object of the wrong kind.
    const Object* o = graph.Deref(value);
    if (!o || o->kind != Object::Kind::Class) {
        error = std::string(what) + " is not an object";
        return nullptr;
    }
    return o;
}
}  // namespace

int32_t CollectionEncoder::AddList(const IntList& list) {
    int32_t array;
    if (list.Capacity() == 0) {
        // The platform's empty lists all point at one shared empty array.
        if (emptyArray_ == 0) emptyArray_ = graph_.Add(IntArray({}));
        array = emptyArray_;
    } else {
        // The array is as long as the capacity, not the count: 3 items with capacity 4 become four
        // slots, the last one 0, beside a `_size` of 3.
        std::vector<uint64_t> slots(static_cast<std::size_t>(list.Capacity()), 0);
        // Going through uint32_t keeps the upper half zero, as the graph requires: -1 is stored as
        // 0xFFFFFFFF and not sign-extended to 64 bits.
        for (std::size_t i = 0; i < list.Count(); ++i) slots[i] = static_cast<uint32_t>(list[i]);
        array = graph_.Add(IntArray(std::move(slots)));
    }
    return graph_.Add(ClassObject(
        ListLayout(),
        {Value::Ref(array), Value::Int32(static_cast<int32_t>(list.Count())), Value::Int32(list.Version())}));
}

int32_t CollectionEncoder::AddMap(const StringIntMap& map) {
    if (comparer_ == 0) comparer_ = graph_.Add(ClassObject(MakeLayout(kComparerClassName, {}, {}), {}));
    // Zero buckets means that nothing was ever inserted. A map that was filled and then emptied
    // keeps its bucket count and goes on below to write an empty pairs array.
    if (map.HashSize() == 0)
        return graph_.Add(ClassObject(MapLayout(false),
                                      {Value::Int32(map.Version()), Value::Ref(comparer_), Value::Int32(0)}));
    Object pairs;
    pairs.kind = Object::Kind::Array;
    pairs.element = MemberType::SystemClass(kPairClassName);
    for (const auto& [key, value] : map.Entries()) {
        Object s;
        s.kind = Object::Kind::String;
        s.text = key;
        int32_t keyId = graph_.Add(std::move(s));
        Object pair = ClassObject(PairLayout(), {Value::Ref(keyId), Value::Int32(value)});
        // Marks the pair as a struct, so it is written inline at the array item that refers to it;
        // its key string stays an object of its own.
        pair.valueType = true;
        pairs.values.push_back(Value::Ref(graph_.Add(std::move(pair))));
    }
    pairs.lengths = {static_cast<int32_t>(pairs.values.size())};
    int32_t pairsId = graph_.Add(std::move(pairs));
    return graph_.Add(ClassObject(MapLayout(true), {Value::Int32(map.Version()), Value::Ref(comparer_),
                                                    Value::Int32(map.HashSize()), Value::Ref(pairsId)}));
}

std::optional<IntList> DecodeList(const Graph& graph, const Value& value, std::string& error) {
    const Object* list = ClassAt(graph, value, "a list", error);
    if (!list) return std::nullopt;
    int32_t size = 0, version = 0;
    const Value* items = Member(*list, "_items", false, error);
    if (!items || !Int32Member(*list, "_size", size, error) ||
        !Int32Member(*list, "_version", version, error))
        return std::nullopt;
    const Object* array = graph.Deref(*items);
    // Accepts only a plain one-dimensional Int32 array, so that the loop below can read each raw
    // value as 32 bits.
    if (!array || array->kind != Object::Kind::PrimitiveArray ||
        array->element.primitive != PrimitiveType::Int32 || array->lengths.size() != 1 ||
        array->arrayKind != 0) {
        error = "the items of a list are not an array of Int32";
        return std::nullopt;
    }
    if (size < 0 || static_cast<std::size_t>(size) > array->primitives.size()) {
        error = "a list claims " + std::to_string(size) + " items in an array of " +
                std::to_string(array->primitives.size());
        return std::nullopt;
    }
    // Slots past the count may hold stale values; only the first `size` are the list.
    std::vector<int32_t> values(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>(static_cast<uint32_t>(array->primitives[i]));
    // The array length comes back as the capacity, so encoding the list again gives an array of
    // the same length, with zeros past the count.
    return IntList::Restore(std::move(values), static_cast<int32_t>(array->primitives.size()), version);
}

std::optional<StringIntMap> DecodeMap(const Graph& graph, const Value& value, std::string& error) {
    const Object* map = ClassAt(graph, value, "a map", error);
    if (!map) return std::nullopt;
    int32_t version = 0, hashSize = 0;
    if (!Int32Member(*map, "Version", version, error) || !Int32Member(*map, "HashSize", hashSize, error))
        return std::nullopt;
    if (hashSize < 0) {
        error = "a map has a negative bucket count";
        return std::nullopt;
    }
    // The comparer is whatever the writing runtime used; it is not needed to rebuild the map.
    const Value* pairsValue = Member(*map, "KeyValuePairs", true, error);
    std::vector<StringIntMap::Entry> entries;
    if (!pairsValue || pairsValue->IsNull()) {
        // Mirrors AddMap: only a map with zero buckets may lack its pairs.
        if (hashSize != 0) {
            error = "a map with buckets has no entries member";
            return std::nullopt;
        }
    } else {
        // Pairs beside a zero bucket count are kept (the platform would drop them).
        const Object* pairs = graph.Deref(*pairsValue);
        if (!pairs || pairs->kind != Object::Kind::Array || pairs->lengths.size() != 1) {
            error = "the entries of a map are not an array";
            return std::nullopt;
        }
        entries.reserve(pairs->values.size());
        for (const Value& item : pairs->values) {
            // The pair is checked by its members and not by its class name or struct flag.
            const Object* pair = ClassAt(graph, item, "a map entry", error);
            if (!pair) return std::nullopt;
            int32_t v = 0;
            const Value* key = Member(*pair, "key", false, error);
            if (!key || !Int32Member(*pair, "value", v, error)) return std::nullopt;
            const Object* text = graph.Deref(*key);
            if (!text || text->kind != Object::Kind::String) {
                error = "a map entry has no string key";
                return std::nullopt;
            }
            entries.emplace_back(text->text, v);
        }
    }
    // Inserting in stored order fills the slots from the front, so Entries returns the pairs in
    // the order they were read. A repeated key is the only reason this fails, hence the fixed
    // message.
    auto restored = StringIntMap::Restore(entries, hashSize, version);
    if (!restored) error = "a map holds the same key twice";
    return restored;
}

}  // namespace nrbf
}  // namespace jd
