/*
 * Appends the fields of a binary stream to one growing byte vector, so that a test can spell out
 * expected or malformed input. The calls return the same object and chain in stream order, and the
 * class names below serve the list and map tests alike.
 */
#pragma once
// Builds expected streams by hand, record by record, independently of the writer under test.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jd::test {

struct Bytes {
    std::vector<uint8_t> b;

    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& i32(int32_t v) {
        // Shifting puts the low byte first whatever the host's byte order; -4 comes out as FC FF
        // FF FF.
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& raw(std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Length-prefixed string: 7-bit groups, low group first.
    Bytes& lps(std::string_view s) {
        uint32_t n = static_cast<uint32_t>(s.size());
        while (n >= 0x80) {
            // The cast keeps the low eight bits: 300 gives AC, then 300 >> 7 leaves 2, so the
            // prefix is AC 02.
            b.push_back(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        b.push_back(static_cast<uint8_t>(n));
        return raw(s);
    }
    Bytes& bytes(std::initializer_list<uint8_t> v) {
        b.insert(b.end(), v);
        return *this;
    }
    // Always 17 bytes, which the tests that count offsets rely on.
    Bytes& header(int32_t root = 1) { return u8(0x00).i32(root).i32(-1).i32(1).i32(0); }
};

#define MS "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089"
inline const std::string kList = "System.Collections.Generic.List`1[[System.Int32, " MS "]]";
inline const std::string kDict =
    "System.Collections.Generic.Dictionary`2[[System.String, " MS "],[System.Int32, " MS "]]";
inline const std::string kComparer =
    "System.Collections.Generic.GenericEqualityComparer`1[[System.String, " MS "]]";
inline const std::string kPair =
    "System.Collections.Generic.KeyValuePair`2[[System.String, " MS "],[System.Int32, " MS "]]";
#undef MS

}  // namespace jd::test
