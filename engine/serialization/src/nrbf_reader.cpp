// The reader: one pass over the records, building the graph, then a check that every reference
// resolves. Faults are thrown as ReadFault inside this file only and turned into ReadResult.error.
#include <cstring>
#include <string>

#include "engine/serialization/nrbf.h"
#include "nrbf_common.h"

namespace jd::nrbf {
namespace {

using namespace detail;

// Carries the final error text from Fail up through any depth of nested records to Read, which
// copies it into the result.
struct ReadFault {
    std::string message;
};

// Decodes one UTF-8 sequence at s[i]; returns its length or 0 when it is not well-formed
// (overlong forms, surrogates and code points above U+10FFFF are refused).
int DecodeUtf8(const uint8_t* s, std::size_t n, uint32_t* codePoint) {
    if (n == 0) return 0;
    uint8_t b = s[0];
    // The lead byte fixes the length and supplies the top bits of the code point; a lone
    // continuation byte or anything from 0xF8 up matches no branch and is refused.
    int len;
    uint32_t cp;
    if (b < 0x80) {
        *codePoint = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are touched, so a sequence cut off by the end of the
    // buffer is refused, not read past.
    if (n < static_cast<std::size_t>(len)) return 0;
    for (int k = 1; k < len; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length and holds the smallest code point that needs that many bytes. C0
    // 80 decodes to 0, which is below 0x80, so it is refused as overlong.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *codePoint = cp;
    return len;
}

// A cursor over the input with one graph under construction. Run loops over the top-level records;
// ReadObjectRecord and ReadValue call each other for objects nested inside members and array
// items. Every read goes through Need, so pos_ never passes the end of in_, and Spend keeps a
// running total of items against the limit. The graph is moved out at the end, so an instance
// serves one Run.
class Reader {
  public:
    Reader(std::span<const uint8_t> bytes, const ReadLimits& limits) : in_(bytes), limits_(limits) {}

    Graph Run() {
        if (in_.empty()) Fail("the stream is empty");
        if (U8("record type") != kHeader) Fail("the stream does not start with a serialization header");
        graph_.root = I32("root id");
        // Read only to step over it; the value is not checked or kept.
        I32("header id");
        int32_t major = I32("major version");
        int32_t minor = I32("minor version");
        if (major != 1 || minor != 0)
            Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));

        for (;;) {
            // Remembers where the tag stood, because U8 moves pos_ before an error can be
            // reported.
            std::size_t at = pos_;
            uint8_t type = U8("record type");
            if (type == kMessageEnd) break;
            if (type == kLibrary) {
                ReadLibrary();
                continue;
            }
            // Nulls, references and typed primitives are valid only as values inside an object, so
            // at this level they are errors.
            if (!IsObjectRecord(type)) Fail(RecordError(type, at, "where an object record was expected"));
            ReadObjectRecord(type, 0);
        }
        // Bytes after the end record are ignored, as the standard reader does.

        for (const auto& [id, object] : graph_.objects)
            for (const Value& v : object.values)
                if (v.kind == Value::Kind::Ref && graph_.objects.count(v.ref) == 0)
                    Fail("object " + std::to_string(id) + " refers to object " + std::to_string(v.ref) +
                         ", which the stream does not contain");
        // Like the references above, the root can be checked only now, since its id comes in the
        // header before any object has been read.
        if (graph_.objects.count(graph_.root) == 0)
            Fail("the root object " + std::to_string(graph_.root) + " is missing");
        // graph_ is a member, so without the explicit move the return would copy the whole graph.
        return std::move(graph_);
    }

  private:
    // Being noreturn lets value-returning methods end in Fail without a dummy return.
    [[noreturn]] void Fail(const std::string& message) { throw ReadFault{message}; }

    static std::string Hex(uint8_t b) {
        static const char* d = "0123456789ABCDEF";
        return std::string("0x") + d[b >> 4] + d[b & 15];
    }
    static std::string RecordError(uint8_t type, std::size_t at, const char* what) {
        return "unexpected record " + Hex(type) + " at byte " + std::to_string(at) + " " + what;
    }

    void Need(std::size_t n, const char* what) {
        // Written as a subtraction because pos_ + n could wrap for a huge n; pos_ is at most
        // in_.size(), so the difference cannot.
        if (in_.size() - pos_ < n)
            Fail(std::string("the stream ends at byte ") + std::to_string(in_.size()) + " inside " + what);
    }
    uint8_t U8(const char* what) {
        Need(1, what);
        return in_[pos_++];
    }
    // Assembles a little-endian value byte by byte, whatever the byte order of the host: 01 02 00
    // 00 gives 0x0201, or 513. Smaller sizes leave the upper bits zero, so signed values are not
    // sign-extended here.
    uint64_t Raw(int size, const char* what) {
        Need(static_cast<std::size_t>(size), what);
        uint64_t v = 0;
        for (int k = 0; k < size; ++k) v |= uint64_t{in_[pos_ + k]} << (8 * k);
        pos_ += static_cast<std::size_t>(size);
        return v;
    }
    // The bits are kept and only reinterpreted as signed, so FF FF FF FF reads as -1.
    int32_t I32(const char* what) { return static_cast<int32_t>(static_cast<uint32_t>(Raw(4, what))); }
    // For lengths and counts: a negative value must stop here, since the callers cast the result
    // to size_t, where -1 would turn into a huge number.
    int32_t Count(const char* what) {
        int32_t n = I32(what);
        if (n < 0) Fail(std::string("negative ") + what + " " + std::to_string(n));
        return n;
    }

    // The text follows a length in bytes, stored seven bits at a time with the low group first and
    // the high bit meaning that more follows. AC 02 gives 44 + (2 << 7) = 300. A length of zero
    // gives an empty string.
    std::string String(const char* what) {
        uint32_t length = 0;
        for (int k = 0;; ++k) {
            uint8_t b = U8(what);
            // The fifth byte may hold only the top three bits of 31 and no continuation, which also
            // ends any prefix longer than five bytes.
            if (k == 4 && (b & 0xF8) != 0) Fail(std::string("the length of ") + what + " is too large");
            length |= uint32_t{b & 0x7Fu} << (7 * k);
            if ((b & 0x80) == 0) break;
        }
        // Must come before the scan and the copy below, which both trust length to lie within the
        // input.
        Need(length, what);
        const uint8_t* s = in_.data() + pos_;
        for (std::size_t i = 0; i < length;) {
            uint32_t cp;
            // Passing length - i keeps a sequence from borrowing bytes that belong to the record
            // after the string.
            int n = DecodeUtf8(s + i, length - i, &cp);
            if (n == 0)
                Fail(std::string(what) + " is not valid UTF-8 (byte " + std::to_string(pos_ + i) + ")");
            i += static_cast<std::size_t>(n);
        }
        pos_ += length;
        return std::string(reinterpret_cast<const char*>(s), length);
    }

    // Charges items against one budget for the whole stream, so many small arrays are limited as
    // well as one large one. Call it before allocating for the items. used_ never exceeds
    // maxItems, so the subtraction cannot wrap.
    void Spend(std::size_t items) {
        if (items > limits_.maxItems - used_) Fail("the stream holds more items than the reader allows");
        used_ += items;
    }

    PrimitiveType ReadPrimitiveType(const char* what) {
        uint8_t p = U8(what);
        // The check comes before the cast so that later switches meet only known values; 4 is the
        // one gap refused within 1 to 18.
        if (p < 1 || p > 18 || p == 4)
            Fail(std::string("unknown primitive type ") + std::to_string(p) + " in " + what);
        return static_cast<PrimitiveType>(p);
    }

    // A raw primitive value, as stored in class members and primitive arrays.
    uint64_t ReadPrimitive(PrimitiveType p) {
        if (int size = PrimitiveSize(p)) {
            uint64_t v = Raw(size, "a primitive value");
            // Any nonzero byte counts as true and is stored as 1, so equal Booleans have equal
            // bits.
            if (p == PrimitiveType::Boolean) v = v != 0;
            return v;
        }
        if (p == PrimitiveType::Char) {
            Need(1, "a Char value");
            uint32_t cp;
            // A Char has no length prefix; its first byte tells how many bytes to consume, and the
            // value kept is the code point, not the UTF-8 bytes.
            int n = DecodeUtf8(in_.data() + pos_, in_.size() - pos_, &cp);
            if (n == 0) Fail("a Char value at byte " + std::to_string(pos_) + " is not valid UTF-8");
            pos_ += static_cast<std::size_t>(n);
            return cp;
        }
        // Decimal, Null and String end up here, having neither a fixed size nor a Char encoding.
        Fail("values of type " + std::string(PrimitiveTypeName(p)) + " are not supported");
    }

    // Library records may stand between top-level records or just before a value, so both loops
    // call this. The id must be new among libraries, which are kept apart from object ids.
    void ReadLibrary() {
        int32_t id = I32("library id");
        std::string name = String("a library name");
        if (!libraries_.emplace(id, std::move(name)).second)
            Fail("library id " + std::to_string(id) + " is defined twice");
    }
    // Resolves an id to its name at once, so layouts and member types hold the name and do not
    // depend on libraries_ after reading.
    const std::string& Library(int32_t id) {
        auto it = libraries_.find(id);
        if (it == libraries_.end())
            Fail("library id " + std::to_string(id) + " is used before its library record");
        return it->second;
    }

    static bool IsObjectRecord(uint8_t type) {
        switch (type) {
            case kClassWithId:
            case kSystemClassWithMembers:
            case kClassWithMembers:
            case kSystemClassWithMembersAndTypes:
            case kClassWithMembersAndTypes:
            case kObjectString:
            case kBinaryArray:
            case kArraySinglePrimitive:
            case kArraySingleObject:
            case kArraySingleString:
                return true;
            default:
                return false;
        }
    }

    // Claims an id and returns the empty entry to fill. All object kinds share this one id space,
    // and negative ids are accepted because inline value-type objects use them.
    Object& NewObject(int32_t id, Object::Kind kind) {
        if (id == 0) Fail("object id 0 is not allowed");
        auto [it, inserted] = graph_.objects.try_emplace(id);
        if (!inserted) Fail("object id " + std::to_string(id) + " is defined twice");
        it->second.kind = kind;
        return it->second;
    }

    // Reads the extra data that follows a type byte. Only primitives, primitive arrays and the two
    // class types have any; for the rest nothing is consumed, and reading a byte there would put
    // the cursor out of step.
    MemberType ReadAdditionalInfo(BinaryType binary) {
        MemberType t;
        t.binary = binary;
        switch (binary) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                t.primitive = ReadPrimitiveType("a member type");
                if (t.primitive == PrimitiveType::Null || t.primitive == PrimitiveType::String)
                    Fail("a member is declared with primitive type " +
                         std::string(PrimitiveTypeName(t.primitive)));
                break;
            case BinaryType::SystemClass:
                t.className = String("a class name");
                break;
            case BinaryType::Class:
                t.className = String("a class name");
                // The library record has to come earlier in the stream, otherwise Library fails.
                t.library = Library(I32("library id"));
                break;
            default:
                break;
        }
        return t;
    }

    BinaryType ReadBinaryType() {
        uint8_t b = U8("a member type");
        if (b > 7) Fail("unknown member type " + std::to_string(b));
        return static_cast<BinaryType>(b);
    }

    // Returns the id of the object the record defines.
    int32_t ReadObjectRecord(uint8_t type, int depth) {
        // Nested records recurse on the call stack, so this limit is what stops a deeply nested
        // stream from exhausting it. Top-level records start at depth 0 and ReadValue adds one for
        // each level.
        if (depth > limits_.maxDepth) Fail("records are nested deeper than the reader allows");
        switch (type) {
            case kObjectString: {
                int32_t id = I32("object id");
                std::string text = String("a string");
                // The text is read before the id is claimed, which is harmless because a string
                // cannot contain other objects.
                NewObject(id, Object::Kind::String).text = std::move(text);
                return id;
            }
            case kClassWithId: {
                int32_t id = I32("object id");
                int32_t meta = I32("metadata id");
                // The metadata id is the id of an earlier object that carried a full class record.
                // Its layout is shared by pointer, not copied.
                auto it = layouts_.find(meta);
                if (it == layouts_.end())
                    Fail("object " + std::to_string(id) + " reuses the class of object " +
                         std::to_string(meta) + ", which has not been read");
                return ReadClassValues(id, it->second, depth);
            }
            case kClassWithMembersAndTypes:
            case kSystemClassWithMembersAndTypes:
            case kClassWithMembers:
            case kSystemClassWithMembers: {
                bool typed = type == kClassWithMembersAndTypes || type == kSystemClassWithMembersAndTypes;
                bool user = type == kClassWithMembersAndTypes || type == kClassWithMembers;
                int32_t id = I32("object id");
                auto layout = std::make_shared<ClassLayout>();
                layout->name = String("a class name");
                int32_t count = Count("member count");
                // Every member costs at least one byte of name prefix.
                Need(static_cast<std::size_t>(count), "member names");
                // Charged once here for the names and again in ReadClassValues for the values, so
                // a class with 3 members costs 6 items the first time and 3 for each later object.
                Spend(static_cast<std::size_t>(count));
                layout->memberNames.reserve(static_cast<std::size_t>(count));
                for (int32_t i = 0; i < count; ++i) layout->memberNames.push_back(String("a member name"));
                layout->memberTypes.resize(static_cast<std::size_t>(count));
                if (typed) {
                    std::vector<BinaryType> binaries(static_cast<std::size_t>(count));
                    // All type bytes come first and the extra data for all members follows, so two
                    // passes are needed; reading both per member would misread the stream.
                    for (auto& b : binaries) b = ReadBinaryType();
                    for (int32_t i = 0; i < count; ++i)
                        layout->memberTypes[i] = ReadAdditionalInfo(binaries[i]);
                }
                // Untyped records carry every member as a record of its own.
                if (user) layout->library = Library(I32("library id"));
                if (layouts_.count(id)) Fail("object id " + std::to_string(id) + " is defined twice");
                // Registered before the values are read, so an object nested in this one, such as
                // the next node of a list, can already reuse the class by this id.
                layouts_.emplace(id, layout);
                return ReadClassValues(id, std::move(layout), depth);
            }
            case kArraySinglePrimitive: {
                int32_t id = I32("object id");
                int32_t length = Count("array length");
                PrimitiveType p = ReadPrimitiveType("an array element type");
                return ReadPrimitiveItems(id, p, 0, {length}, {}, depth);
            }
            case kArraySingleObject:
            case kArraySingleString: {
                int32_t id = I32("object id");
                int32_t length = Count("array length");
                MemberType element;
                // Neither record stores an element type; the tag alone implies it.
                element.binary = type == kArraySingleString ? BinaryType::String : BinaryType::Object;
                return ReadArrayItems(id, std::move(element), 0, {length}, {}, depth);
            }
            case kBinaryArray: {
                int32_t id = I32("object id");
                uint8_t kind = U8("array kind");
                if (kind > 5) Fail("unknown array kind " + std::to_string(kind));
                int32_t rank = Count("array rank");
                // Checked before the vectors are sized, so a bad rank cannot cause a large
                // allocation.
                if (rank < 1 || rank > 32) Fail("array rank " + std::to_string(rank) + " is out of range");
                std::vector<int32_t> lengths(static_cast<std::size_t>(rank));
                for (auto& l : lengths) l = Count("array length");
                std::vector<int32_t> lowerBounds;
                // Only kinds 3 to 5 store lower bounds, one per dimension after all the lengths;
                // for the others the vector stays empty.
                if (kind >= 3) {
                    lowerBounds.resize(static_cast<std::size_t>(rank));
                    for (auto& b : lowerBounds) b = I32("array lower bound");
                }
                MemberType element = ReadAdditionalInfo(ReadBinaryType());
                // Primitive elements are stored as bare values without record tags, so they need
                // the other loop.
                if (element.binary == BinaryType::Primitive)
                    return ReadPrimitiveItems(id, element.primitive, kind, std::move(lengths),
                                              std::move(lowerBounds), depth);
                return ReadArrayItems(id, std::move(element), kind, std::move(lengths),
                                      std::move(lowerBounds), depth);
            }
            default:
                // The tag has been consumed, so it stood at pos_ - 1. Callers test IsObjectRecord
                // first, so a tag added there needs a case in this switch too.
                Fail(RecordError(type, pos_ - 1, "where an object record was expected"));
        }
    }

    // Shared by full class records and those that reuse a layout. The id is claimed before the
    // members are read, so a nested object cannot take it.
    int32_t ReadClassValues(int32_t id, std::shared_ptr<const ClassLayout> layout, int depth) {
        Object& slot = NewObject(id, Object::Kind::Class);
        slot.layout = layout;
        // A negative id marks a value-type object stored inline.
        slot.valueType = id < 0;
        // Member values may add objects to the map; std::map keeps `slot` valid, but fill a local
        // vector and move it in to keep that reasoning out of the loop.
        std::vector<Value> values;
        Spend(layout->memberNames.size());
        values.reserve(layout->memberNames.size());
        // Values carry no names; they follow in the order of memberTypes, so values[i] belongs to
        // memberNames[i].
        for (const MemberType& t : layout->memberTypes) values.push_back(ReadValue(t, depth));
        graph_.objects.at(id).values = std::move(values);
        return id;
    }

    int32_t ReadPrimitiveItems(int32_t id, PrimitiveType p, uint8_t kind, std::vector<int32_t> lengths,
                               std::vector<int32_t> lowerBounds, int depth) {
        (void)depth;
        if (p == PrimitiveType::Null || p == PrimitiveType::String)
            Fail("an array of primitive type " + std::string(PrimitiveTypeName(p)));
        std::size_t count = ItemCount(lengths);
        // Every value takes at least one byte, so the bytes left bound the allocation.
        std::size_t size = PrimitiveSize(p) ? static_cast<std::size_t>(PrimitiveSize(p)) : 1;
        // Dividing avoids forming a large product before the test. With 10 bytes left and 4-byte
        // values, 10 / 4 = 2, so a count of 3 enters the branch, and Need then fails because 12
        // exceeds 10.
        if (count > (in_.size() - pos_) / size) Need(count * size, "an array");
        Spend(count);
        std::vector<uint64_t> items(count);
        for (auto& v : items) v = ReadPrimitive(p);
        // The id can be claimed last because primitive items never define objects.
        Object& o = NewObject(id, Object::Kind::PrimitiveArray);
        o.element = MemberType::Primitive(p);
        o.arrayKind = kind;
        o.lengths = std::move(lengths);
        o.lowerBounds = std::move(lowerBounds);
        o.primitives = std::move(items);
        return id;
    }

    // Reads arrays whose items are records. ReadObjectRecord sends primitive elements elsewhere,
    // so the byte at the cursor is a record tag at the start of each item.
    int32_t ReadArrayItems(int32_t id, MemberType element, uint8_t kind, std::vector<int32_t> lengths,
                           std::vector<int32_t> lowerBounds, int depth) {
        std::size_t count = ItemCount(lengths);
        Spend(count);
        // Claim the id first so that an item cannot reuse it.
        NewObject(id, Object::Kind::Array);
        std::vector<Value> items;
        // Null runs let a few bytes stand for many items, so count may exceed the bytes left. The
        // reserve is capped by those bytes, and the vector grows only as items really appear.
        items.reserve(std::min(count, in_.size() - pos_));
        while (items.size() < count) {
            // Only looks at the tag, because ReadValue has to read it itself when it is not a null
            // run.
            uint8_t type = Peek();
            if (type == kObjectNullMultiple256 || type == kObjectNullMultiple) {
                ++pos_;
                std::size_t run = type == kObjectNullMultiple256 ? U8("a null run") : Count("a null run");
                // The run may fill the array but not pass its end: with 10 items declared and 7
                // read, a run of 3 fits and 4 fails.
                if (run == 0 || run > count - items.size()) Fail("a run of nulls does not fit its array");
                // Adds default-constructed values, which stand for the nulls of the run.
                items.resize(items.size() + run);
            } else {
                items.push_back(ReadValue(element, depth));
            }
        }
        // Looked up again by id after the loop, since nested items may have added objects in the
        // meantime.
        Object& o = graph_.objects.at(id);
        o.element = std::move(element);
        o.arrayKind = kind;
        o.lengths = std::move(lengths);
        o.lowerBounds = std::move(lowerBounds);
        o.values = std::move(items);
        return id;
    }

    // Multiplies the dimensions, so lengths 3 and 4 give 12 items and a zero length gives none.
    // The limit is tested after each step, before anything is allocated.
    std::size_t ItemCount(const std::vector<int32_t>& lengths) {
        uint64_t n = 1;
        for (int32_t l : lengths) {
            n *= static_cast<uint64_t>(l);
            if (n > limits_.maxItems) Fail("an array holds more items than the reader allows");
        }
        return static_cast<std::size_t>(n);
    }

    uint8_t Peek() {
        Need(1, "an array item");
        return in_[pos_];
    }

    // One member value or array item of the declared type.
    Value ReadValue(const MemberType& t, int depth) {
        if (t.binary == BinaryType::Primitive) return Value::Of(t.primitive, ReadPrimitive(t.primitive));
        for (;;) {
            std::size_t at = pos_;
            uint8_t type = U8("a member value");
            switch (type) {
                case kLibrary:
                    ReadLibrary();
                    // Goes round the outer loop, since a library record is not a value itself and
                    // the value is still to come.
                    continue;
                case kObjectNull:
                    return Value::Null();
                case kMemberReference: {
                    int32_t ref = I32("a reference");
                    // References point only at positive ids. Negative ids appear in a Ref only
                    // when the object was defined inline, in the default case below.
                    if (ref <= 0) Fail("a reference to object id " + std::to_string(ref));
                    return Value::Ref(ref);
                }
                case kMemberPrimitiveTyped: {
                    PrimitiveType p = ReadPrimitiveType("a typed primitive");
                    if (p == PrimitiveType::Null || p == PrimitiveType::String)
                        Fail("a typed primitive of type " + std::string(PrimitiveTypeName(p)));
                    // The value carries its own type, so it uses p and not the declared member
                    // type.
                    return Value::Of(p, ReadPrimitive(p));
                }
                default:
                    if (!IsObjectRecord(type)) Fail(RecordError(type, at, "where a value was expected"));
                    // An inline object goes into the graph like any other, and the member keeps
                    // just a reference to it.
                    return Value::Ref(ReadObjectRecord(type, depth + 1));
            }
        }
    }

    std::span<const uint8_t> in_;
    ReadLimits limits_;
    std::size_t pos_ = 0;
    // Items charged so far by Spend, over the whole stream.
    std::size_t used_ = 0;
    Graph graph_;
    std::map<int32_t, std::string> libraries_;
    // Keyed by the id of the object whose record spelled out the class; the objects of that class
    // share the pointer.
    std::map<int32_t, std::shared_ptr<const ClassLayout>> layouts_;
};

}  // namespace

// Read faults and failed allocations come back as error text instead of exceptions. ok is set only
// after Run has returned, and a failed read leaves result.graph unassigned, so a partly built
// graph is never handed out.
ReadResult Read(std::span<const uint8_t> bytes, const ReadLimits& limits) {
    ReadResult result;
    try {
        result.graph = Reader(bytes, limits).Run();
        result.ok = true;
    } catch (const ReadFault& fault) {
        result.error = fault.message;
    } catch (const std::bad_alloc&) {
        result.error = "out of memory while reading the stream";
    }
    return result;
}

}  // namespace jd::nrbf
