#pragma once
// The two platform collections the save file holds, with the bookkeeping their standard serialized
// form records (list capacity and change counter; map bucket count and change counter), so a
// record written here is byte for byte what the standard formatter writes for the same history,
// and values read from a file are kept as read.
//
//   IntList       a generic list of 32-bit integers: capacity 0, then 4, doubling when full.
//   StringIntMap  a generic map from string to 32-bit integer. Entries keep insertion order; a
//                 removed entry's slot is reused by the next insertion (most recent first).
//
// ListCodec / MapCodec turn them into graph objects and back (the standard form's class names and
// members), for records that embed them.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/serialization/nrbf.h"

namespace jd {

class IntList {
  public:
    IntList() = default;
    IntList(std::initializer_list<int32_t> values);

    void Add(int32_t value);
    void Set(std::size_t index, int32_t value);  // an index past the end changes nothing
    bool Remove(int32_t value);                  // first occurrence; false when absent
    void RemoveAt(std::size_t index);            // an index past the end changes nothing
    void Clear();

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    bool Contains(int32_t value) const;
    int32_t operator[](std::size_t index) const { return items_[index]; }
    const std::vector<int32_t>& Items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    int32_t Capacity() const { return capacity_; }
    int32_t Version() const { return version_; }

    // A list exactly as stored: capacity is raised to the count when it is smaller.
    static IntList Restore(std::vector<int32_t> items, int32_t capacity, int32_t version);

    // Equal contents (what the game sees); the bookkeeping is not compared.
    bool operator==(const IntList& other) const { return items_ == other.items_; }

  private:
    std::vector<int32_t> items_;
    int32_t capacity_ = 0;
    int32_t version_ = 0;
};

class StringIntMap {
  public:
    using Entry = std::pair<std::string, int32_t>;

    StringIntMap() = default;
    StringIntMap(std::initializer_list<Entry> entries);  // Add in order; later duplicates are skipped

    bool Add(std::string_view key, int32_t value);  // false (and no change) when the key exists
    void Set(std::string_view key, int32_t value);  // adds or replaces
    bool Remove(std::string_view key);
    void Clear();

    std::size_t Count() const { return index_.size(); }
    bool Empty() const { return index_.empty(); }
    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    std::optional<int32_t> Get(std::string_view key) const;
    // Live entries in slot order (insertion order while nothing was removed).
    std::vector<Entry> Entries() const;

    int32_t HashSize() const { return hashSize_; }
    int32_t Version() const { return version_; }

    // A map as stored: entries inserted in order into a table of hashSize buckets (grown as
    // insertion needs), then the counter set. Fails on a duplicate key.
    static std::optional<StringIntMap> Restore(const std::vector<Entry>& entries, int32_t hashSize,
                                               int32_t version);

    // Equal entries in equal order; the bookkeeping is not compared.
    bool operator==(const StringIntMap& other) const { return Entries() == other.Entries(); }

  private:
    void Insert(std::string_view key, int32_t value);

    struct Slot {
        std::string key;
        int32_t value = 0;
        bool used = false;
    };
    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;  // freed slots, most recent last
    std::map<std::string, std::size_t, std::less<>> index_;
    int32_t hashSize_ = 0;
    int32_t version_ = 0;
};

// The smallest bucket count the map uses for at least `min` entries.
int32_t MapBucketCount(int32_t min);

namespace nrbf {

// Exact type names of the standard form.
extern const char* const kIntListClassName;
extern const char* const kStringIntMapClassName;

// Adds collections to a graph. Lists with capacity 0 share one empty array and maps share one
// comparer, as the platform's own objects do.
class CollectionEncoder {
  public:
    explicit CollectionEncoder(Graph& graph) : graph_(graph) {}
    int32_t AddList(const IntList& list);
    int32_t AddMap(const StringIntMap& map);

  private:
    Graph& graph_;
    int32_t emptyArray_ = 0;
    int32_t comparer_ = 0;
};

// Reads a collection a value refers to; on failure returns nothing and sets `error`.
std::optional<IntList> DecodeList(const Graph& graph, const Value& value, std::string& error);
std::optional<StringIntMap> DecodeMap(const Graph& graph, const Value& value, std::string& error);

}  // namespace nrbf
}  // namespace jd
