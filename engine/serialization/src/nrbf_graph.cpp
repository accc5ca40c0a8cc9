/*
 * Lookup and id allocation for the object graph, plus the primitive type names that the reader
 * puts into its error messages. Objects sit in a map ordered by id, so the last entry holds the
 * largest id, and Add relies on that.
 */
#include "engine/serialization/nrbf.h"

#include <climits>

namespace jd::nrbf {

// A linear scan in which the first of several equal names wins; -1 means no such member.
int ClassLayout::MemberIndex(std::string_view member) const {
    for (std::size_t i = 0; i < memberNames.size(); ++i)
        if (memberNames[i] == member) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the map itself, and is null for an unknown id.
const Object* Graph::Find(int32_t id) const {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : &it->second;
}

int32_t Graph::Add(Object object) {
    // Computed in 64 bits, so a largest id of 2147483647 gives 2147483648 here instead of
    // overflowing.
    int64_t id = objects.empty() ? 1 : int64_t{objects.rbegin()->first} + 1;
    // If the largest id is -3, the sum is -2 and becomes 1, so new ids are positive.
    if (id < 1) id = 1;
    // A graph read from a file may already use the largest id; take the first free one then.
    if (id > INT32_MAX)
        for (id = 1; objects.count(static_cast<int32_t>(id)) != 0; ++id) {
        }
    objects.emplace(static_cast<int32_t>(id), std::move(object));
    return static_cast<int32_t>(id);
}

std::string_view PrimitiveTypeName(PrimitiveType p) {
    switch (p) {
        case PrimitiveType::Boolean:
            return "Boolean";
        case PrimitiveType::Byte:
            return "Byte";
        case PrimitiveType::Char:
            return "Char";
        case PrimitiveType::Decimal:
            return "Decimal";
        case PrimitiveType::Double:
            return "Double";
        case PrimitiveType::Int16:
            return "Int16";
        case PrimitiveType::Int32:
            return "Int32";
        case PrimitiveType::Int64:
            return "Int64";
        case PrimitiveType::SByte:
            return "SByte";
        case PrimitiveType::Single:
            return "Single";
        case PrimitiveType::TimeSpan:
            return "TimeSpan";
        case PrimitiveType::DateTime:
            return "DateTime";
        case PrimitiveType::UInt16:
            return "UInt16";
        case PrimitiveType::UInt32:
            return "UInt32";
        case PrimitiveType::UInt64:
            return "UInt64";
        case PrimitiveType::Null:
            return "Null";
        case PrimitiveType::String:
            return "String";
    }
    // Reached when the value matches no enumerator.
    return "unknown";
}

}  // namespace jd::nrbf
