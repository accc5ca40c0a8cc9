// The writer follows the standard formatter's object writer so that its ids and record order come
// out the same:
//   - one id counter, starting at 1, that steps on every reference lookup except a repeat of the
//     object looked up just before, even when the object already has an id (so ids can have gaps);
//   - a library gets an id from the same counter the first time a class of it is written, and its
//     record goes out at once;
//   - strings are written inline where first met; other objects are queued and written breadth
//     first; value-type objects are written inline with a negative id that also steps the counter;
//   - the first object of a class (name, library and members) gets the full class record, later
//     ones a record that points at it.
#include <deque>
#include <string>

#include "engine/serialization/nrbf.h"
#include "nrbf_common.h"

namespace jd::nrbf {
namespace {

using namespace detail;

class Writer {
  public:
    explicit Writer(const Graph& graph) : graph_(graph) {}

    std::vector<uint8_t> Run() {
        int32_t rootId = LookUp(graph_.root).first;
        U8(kHeader);
        I32(rootId);
        I32(-1);
        I32(1);
        I32(0);
        WriteObject(graph_.root, rootId);
        while (!queue_.empty()) {
            int32_t handle = queue_.front();
            queue_.pop_front();
            WriteObject(handle, ids_.at(handle));
        }
        U8(kMessageEnd);
        return std::move(out_);
    }

  private:
    void U8(uint8_t b) { out_.push_back(b); }
    void RawLE(uint64_t v, int size) {
        for (int k = 0; k < size; ++k) out_.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    void I32(int32_t v) { RawLE(static_cast<uint32_t>(v), 4); }
    void String(std::string_view s) {
        uint32_t n = static_cast<uint32_t>(s.size());
        do {
            uint8_t b = n & 0x7F;
            n >>= 7;
            U8(n ? (b | 0x80) : b);
        } while (n);
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void Primitive(PrimitiveType p, uint64_t bits) {
        if (int size = PrimitiveSize(p)) {
            RawLE(bits, size);
        } else if (p == PrimitiveType::Char) {
            uint32_t cp = static_cast<uint32_t>(bits);
            if (cp < 0x80) {
                U8(static_cast<uint8_t>(cp));
            } else if (cp < 0x800) {
                U8(static_cast<uint8_t>(0xC0 | (cp >> 6)));
                U8(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                U8(static_cast<uint8_t>(0xE0 | (cp >> 12)));
                U8(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                U8(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
            } else {
                U8(static_cast<uint8_t>(0xF0 | (cp >> 18)));
                U8(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
                U8(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                U8(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
            }
        }
        // Decimal, Null and String carry no raw value; the reader never produces them here.
    }

    // Reference lookup: returns the id and whether the object is met for the first time.
    std::pair<int32_t, bool> LookUp(int32_t handle) {
        if (hasPrevious_ && !previousIsLibrary_ && previous_ == handle) return {previousId_, false};
        int32_t fresh = counter_++;
        auto [it, isNew] = ids_.try_emplace(handle, fresh);
        hasPrevious_ = true;
        previousIsLibrary_ = false;
        previous_ = handle;
        previousId_ = it->second;
        return {it->second, isNew};
    }

    int32_t Library(const std::string& name) {
        auto it = libraries_.find(name);
        if (it != libraries_.end()) return it->second;
        int32_t id = counter_++;
        hasPrevious_ = true;
        previousIsLibrary_ = true;
        libraries_.emplace(name, id);
        U8(kLibrary);
        I32(id);
        String(name);
        return id;
    }

    void WriteObject(int32_t handle, int32_t id) {
        const Object& o = graph_.objects.at(handle);
        switch (o.kind) {
            case Object::Kind::Class:
                WriteClass(o, id);
                break;
            case Object::Kind::String:
                U8(kObjectString);
                I32(id);
                String(o.text);
                break;
            case Object::Kind::PrimitiveArray:
                WritePrimitiveArray(o, id);
                break;
            case Object::Kind::Array:
                WriteArray(o, id);
                break;
        }
    }

    bool IsSingle(const Object& o) const { return o.arrayKind == 0 && o.lengths.size() == 1; }

    void WritePrimitiveArray(const Object& o, int32_t id) {
        if (IsSingle(o)) {
            U8(kArraySinglePrimitive);
            I32(id);
            I32(static_cast<int32_t>(o.primitives.size()));
            U8(static_cast<uint8_t>(o.element.primitive));
        } else {
            WriteArrayHeader(o, id);
        }
        for (uint64_t v : o.primitives) Primitive(o.element.primitive, v);
    }

    void WriteArrayHeader(const Object& o, int32_t id) {
        if (o.element.binary == BinaryType::Class) Library(o.element.library);
        U8(kBinaryArray);
        I32(id);
        U8(o.arrayKind);
        I32(static_cast<int32_t>(o.lengths.size()));
        for (int32_t l : o.lengths) I32(l);
        if (o.arrayKind >= 3)
            for (int32_t b : o.lowerBounds) I32(b);
        TypeByte(o.element);
        AdditionalInfo(o.element);
    }

    void WriteArray(const Object& o, int32_t id) {
        if (IsSingle(o) &&
            (o.element.binary == BinaryType::Object || o.element.binary == BinaryType::String)) {
            U8(o.element.binary == BinaryType::Object ? kArraySingleObject : kArraySingleString);
            I32(id);
            I32(static_cast<int32_t>(o.values.size()));
        } else {
            WriteArrayHeader(o, id);
        }
        // Runs of nulls are folded inside arrays only.
        for (std::size_t i = 0; i < o.values.size();) {
            if (!o.values[i].IsNull()) {
                WriteValue(o.element, o.values[i]);
                ++i;
                continue;
            }
            std::size_t run = 1;
            while (i + run < o.values.size() && o.values[i + run].IsNull()) ++run;
            if (run == 1) {
                U8(kObjectNull);
            } else if (run < 256) {
                U8(kObjectNullMultiple256);
                U8(static_cast<uint8_t>(run));
            } else {
                U8(kObjectNullMultiple);
                I32(static_cast<int32_t>(run));
            }
            i += run;
        }
    }

    void TypeByte(const MemberType& t) { U8(static_cast<uint8_t>(t.binary)); }
    void AdditionalInfo(const MemberType& t) {
        switch (t.binary) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                U8(static_cast<uint8_t>(t.primitive));
                break;
            case BinaryType::SystemClass:
                String(t.className);
                break;
            case BinaryType::Class:
                String(t.className);
                I32(libraries_.at(t.library));
                break;
            default:
                break;
        }
    }

    void WriteClass(const Object& o, int32_t id) {
        const ClassLayout& layout = *o.layout;
        int32_t libraryId = layout.library.empty() ? 0 : Library(layout.library);
        for (const MemberType& t : layout.memberTypes)
            if (t.binary == BinaryType::Class) Library(t.library);

        // Types and library are part of the key too, so that two different classes that share a
        // name (possible in a graph read from a hostile file) never share a record.
        std::string key = layout.name;
        key.append(1, '\0').append(layout.library);
        for (std::size_t i = 0; i < layout.memberNames.size(); ++i) {
            const MemberType& t = layout.memberTypes[i];
            key.append(1, '\0').append(layout.memberNames[i]).append(1, '\0');
            key.append(1, static_cast<char>(t.binary)).append(1, static_cast<char>(t.primitive));
            key.append(t.className).append(1, '\0').append(t.library);
        }
        auto [it, first] = layouts_.try_emplace(std::move(key), id);
        if (!first) {
            U8(kClassWithId);
            I32(id);
            I32(it->second);
        } else {
            U8(layout.library.empty() ? kSystemClassWithMembersAndTypes : kClassWithMembersAndTypes);
            I32(id);
            String(layout.name);
            I32(static_cast<int32_t>(layout.memberNames.size()));
            for (const std::string& m : layout.memberNames) String(m);
            for (const MemberType& t : layout.memberTypes) TypeByte(t);
            for (const MemberType& t : layout.memberTypes) AdditionalInfo(t);
            if (!layout.library.empty()) I32(libraryId);
        }
        for (std::size_t i = 0; i < layout.memberTypes.size(); ++i)
            WriteValue(layout.memberTypes[i], o.values[i]);
    }

    void WriteValue(const MemberType& t, const Value& v) {
        if (t.binary == BinaryType::Primitive) {
            Primitive(t.primitive, v.bits);
            return;
        }
        switch (v.kind) {
            case Value::Kind::Null:
                U8(kObjectNull);
                return;
            case Value::Kind::Primitive:
                // A primitive held by a member typed as an object carries its type.
                U8(kMemberPrimitiveTyped);
                U8(static_cast<uint8_t>(v.primitive));
                Primitive(v.primitive, v.bits);
                return;
            case Value::Kind::Ref:
                break;
        }
        const Object& target = graph_.objects.at(v.ref);
        if (target.kind == Object::Kind::Class && target.valueType) {
            int32_t id = -counter_++;
            WriteClass(target, id);
            return;
        }
        auto [id, isNew] = LookUp(v.ref);
        if (target.kind == Object::Kind::String && isNew) {
            U8(kObjectString);
            I32(id);
            String(target.text);
            return;
        }
        if (isNew) queue_.push_back(v.ref);
        U8(kMemberReference);
        I32(id);
    }

    const Graph& graph_;
    std::vector<uint8_t> out_;
    int32_t counter_ = 1;
    bool hasPrevious_ = false;
    bool previousIsLibrary_ = false;
    int32_t previous_ = 0;
    int32_t previousId_ = 0;
    std::map<int32_t, int32_t> ids_;  // handle -> id
    std::map<std::string, int32_t> libraries_;
    std::map<std::string, int32_t> layouts_;  // class name + member names -> id of its full record
    std::deque<int32_t> queue_;
};

}  // namespace

std::vector<uint8_t> Write(const Graph& graph) {
    return Writer(graph).Run();
}

}  // namespace jd::nrbf
