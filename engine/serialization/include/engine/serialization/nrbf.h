#pragma once
// MS-NRBF, the published binary object-graph stream of the standard binary formatter, as a small
// object graph.
//
//   Read()  parses a stream into a Graph. The input is treated as hostile: every length is checked
//           against the bytes left and against ReadLimits, nesting is bounded, and any fault ends the
//           read with one error message. References are checked to resolve.
//   Write() emits a Graph the way the standard formatter does: the same object ids (including the
//           gaps its id counter leaves), the same record kinds and the same breadth-first order, so a
//           graph read from such a file writes back byte for byte.
//
// Supported records: header, library, the five class records, string, null (and null runs inside
// arrays), member reference, member primitive typed, the single-primitive / single-object /
// single-string arrays, the general array, and the end record. Remoting records and Decimal values
// are rejected by the reader.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jd::nrbf {

enum class PrimitiveType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

// The declared type of a class member or of an array's elements.
struct MemberType {
    BinaryType binary = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::Null;  // Primitive and PrimitiveArray only
    std::string className;                          // SystemClass and Class only
    std::string library;                            // Class only: the library's display name

    static MemberType Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static MemberType String() { return {BinaryType::String, PrimitiveType::Null, {}, {}}; }
    static MemberType SystemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::Null, std::move(name), {}};
    }
    bool operator==(const MemberType&) const = default;
};

// Class name, library and members; shared by every object of that class in a graph.
struct ClassLayout {
    std::string name;
    std::string library;  // empty for a system class (written without a library record)
    std::vector<std::string> memberNames;
    std::vector<MemberType> memberTypes;  // same length as memberNames

    int MemberIndex(std::string_view member) const;  // -1 when absent
};

// A member value or array item: null, a primitive held by value, or a reference to an object.
struct Value {
    enum class Kind : uint8_t { Null, Primitive, Ref };
    Kind kind = Kind::Null;
    PrimitiveType primitive = PrimitiveType::Null;
    uint64_t bits = 0;  // the primitive's little-endian bits, zero-extended; Char holds the code point
    int32_t ref = 0;    // object id (Ref only)

    static Value Null() { return {}; }
    static Value Of(PrimitiveType p, uint64_t bits) { return {Kind::Primitive, p, bits, 0}; }
    static Value Int32(int32_t v) { return Of(PrimitiveType::Int32, static_cast<uint32_t>(v)); }
    static Value Boolean(bool v) { return Of(PrimitiveType::Boolean, v ? 1 : 0); }
    static Value Ref(int32_t id) { return {Kind::Ref, PrimitiveType::Null, 0, id}; }

    bool IsNull() const { return kind == Kind::Null; }
    bool Is(PrimitiveType p) const { return kind == Kind::Primitive && primitive == p; }
    int32_t AsInt32() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
    bool AsBoolean() const { return bits != 0; }
    bool operator==(const Value&) const = default;
};

struct Object {
    enum class Kind : uint8_t { Class, String, PrimitiveArray, Array };
    Kind kind = Kind::Class;

    // Class: layout plus one value per member, in layout order. A value-type object (a struct) is
    // written inline where it is referenced and gets a negative id; it is referenced from one place
    // only and never contains itself (Read guarantees both).
    std::shared_ptr<const ClassLayout> layout;
    bool valueType = false;

    std::string text;  // String: UTF-8

    // Arrays. PrimitiveArray keeps raw values in `primitives`; Array keeps items in `values`.
    // `lengths` has one entry per rank (a single array: {count}); lower bounds only for the
    // offset kinds of the general array record.
    MemberType element;
    uint8_t arrayKind = 0;  // 0 single, 1 jagged, 2 rectangular, 3..5 the same with lower bounds
    std::vector<int32_t> lengths;
    std::vector<int32_t> lowerBounds;
    std::vector<uint64_t> primitives;

    std::vector<Value> values;  // Class members or Array items
};

struct Graph {
    int32_t root = 0;
    std::map<int32_t, Object> objects;  // by object id; for the writer ids are handles only

    const Object* Find(int32_t id) const;
    // The object a value refers to, or nullptr for null, primitives and missing ids.
    const Object* Deref(const Value& v) const { return v.kind == Value::Kind::Ref ? Find(v.ref) : nullptr; }
    // Adds an object under the next free positive id and returns the id.
    int32_t Add(Object object);
};

struct ReadLimits {
    // Members plus array items over the whole stream; a save file holds about one per level event.
    std::size_t maxItems = std::size_t{1} << 20;
    int maxDepth = 64;  // records nested inside records
};

struct ReadResult {
    bool ok = false;
    Graph graph;
    std::string error;  // one line, set when !ok
};

ReadResult Read(std::span<const uint8_t> bytes, const ReadLimits& limits = {});

// Writes a graph whose references all resolve and whose class values match their layouts (what
// Read returns, or what the caller builds). The root must be graph.root.
std::vector<uint8_t> Write(const Graph& graph);

// Helpers shared by the collection codecs and tests.
std::string_view PrimitiveTypeName(PrimitiveType p);

}  // namespace jd::nrbf
