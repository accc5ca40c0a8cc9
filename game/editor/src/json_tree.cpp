/*
 * Holds a JSON document as a tree that keeps member order and the spelling of floats, so text can
 * be read, edited and written back with both intact. ParseJson feeds the parser's events to
 * TreeBuilder, which fills the caller's tree directly; WriteJson walks a tree back into indented
 * text. A number lives as text and becomes a double only on request. In an object keys[i] names
 * items[i], so code that changes one vector must change the other in step. ToNlohmann and
 * FromNlohmann convert to and from the library's own value type, which keeps neither order nor
 * spelling.
 */
#include "game/editor/json_tree.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace game::editor {

Json Json::Int(int64_t v) {
    Json j;
    j.kind = Kind::Int;
    j.text = std::to_string(v);
    return j;
}

Json Json::Float(double v) {
    Json j;
    j.kind = Kind::Float;
    j.text = FloatText(v);
    return j;
}

Json Json::Str(std::string v) {
    Json j;
    j.kind = Kind::String;
    j.text = std::move(v);
    return j;
}

Json Json::Bool(bool v) {
    Json j;
    j.kind = Kind::Bool;
    j.boolean = v;
    return j;
}

Json Json::Array() {
    Json j;
    j.kind = Kind::Array;
    return j;
}

Json Json::Object() {
    Json j;
    j.kind = Kind::Object;
    return j;
}

// Yields 0 for a value that is not a number. Integer text beyond 2^53 is rounded by the double:
// 9007199254740993 gives 9007199254740992.
double Json::Number() const {
    if (!IsNumber()) return 0;
    return std::strtod(text.c_str(), nullptr);
}

// Scans in order and returns the first match, or null when the key is absent or this is not an
// object. The pointer leads into items, so adding or erasing members can leave it dangling.
Json* Json::Find(std::string_view key) {
    if (kind != Kind::Object) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

const Json* Json::Find(std::string_view key) const {
    return const_cast<Json*>(this)->Find(key);
}

// An existing key has its value replaced where it stands, so member order is kept; a new key goes
// last. Call it on an Object, since the kind is neither checked nor changed here.
Json& Json::Set(std::string_view key, Json value) {
    if (Json* j = Find(key)) return *j = std::move(value);
    keys.emplace_back(key);
    items.push_back(std::move(value));
    return items.back();
}

bool Json::Erase(std::string_view key) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
            // Both vectors drop the same index; otherwise the later keys would name the wrong
            // values.
            keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

// Compares stored text, not numeric value: Float 1.0 and 1.00 differ, and so do objects that hold
// the same members in another order.
bool Json::operator==(const Json& o) const {
    return kind == o.kind && boolean == o.boolean && text == o.text && keys == o.keys && items == o.items;
}

std::string FloatText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    // The shortest digits that read back as v, then the layout: plain between 1e-4 and 1e16,
    // an exponent of at least two digits outside it, and ".0" on a whole number.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    std::string sign;
    // The sign is cut off before the search for 'e', so digits starts with a digit. Negative zero
    // takes this path too and ends as "-0.0".
    if (s[0] == '-') sign = "-", s.erase(0, 1);
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits = s.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
    const int n = static_cast<int>(digits.size());
    // For 1234.5 the scientific form is 1.2345e+03, so digits is "12345", n is 5 and point is 4.
    const int point = exponent + 1;  // digits before the decimal point
    std::string out;
    // 1e-05 gives point -4 and 1e16 gives point 17, so both take this branch; 0.0001 has point -3
    // and does not.
    if (point <= -4 || point > 16) {
        out = digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += ex;
    } else if (point <= 0) {
        // 0.001 has digits "1" and point -2, so two zeros go in between.
        out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= n) {
        // 100 has digits "1" and point 3, so two zeros and ".0" follow, giving "100.0".
        out = digits + std::string(static_cast<size_t>(point - n), '0') + ".0";
    } else {
        out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    }
    return sign + out;
}

namespace {

// Builds the tree from the parser's events, keeping each number's text.
class TreeBuilder {
  public:
    using json = nlohmann::json;
    explicit TreeBuilder(Json& root) : root_(root) {}

    bool null() { return Put(Json()); }
    bool boolean(bool v) { return Put(Json::Bool(v)); }
    bool number_integer(json::number_integer_t v) { return Put(Json::Int(v)); }
    // Built by hand because Json::Int takes an int64_t, which cannot hold values above
    // 9223372036854775807.
    bool number_unsigned(json::number_unsigned_t v) {
        Json j;
        j.kind = Json::Kind::Int;
        j.text = std::to_string(v);
        return Put(std::move(j));
    }
    // Keeps the source text, so 1.50 stays 1.50. Integers too large for 64 bits also arrive here
    // and become Float with all their digits.
    bool number_float(json::number_float_t, const std::string& s) {
        Json j;
        j.kind = Json::Kind::Float;
        j.text = s;
        return Put(std::move(j));
    }
    bool string(std::string& s) { return Put(Json::Str(s)); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        Put(Json::Object());
        return true;
    }
    // Held until the value's event, where Put copies it. A nested object may then overwrite key_,
    // as the outer key is already stored.
    bool key(std::string& k) {
        key_ = k;
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        Put(Json::Array());
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }
    const std::string& Error() const { return error_; }

  private:
    // Places v as the root, an object member or an array item, depending on the innermost open
    // container. A new container is pushed, so later values land in it until its end event pops
    // it.
    bool Put(Json v) {
        // Read now, because v is moved from before the answer is used.
        const bool container = v.kind == Json::Kind::Object || v.kind == Json::Kind::Array;
        Json* placed = nullptr;
        if (stack_.empty()) {
            root_ = std::move(v);
            placed = &root_;
        } else if (Json* top = stack_.back(); top->kind == Json::Kind::Object) {
            // There is no lookup for an equal key, so duplicates in the text all stay in the tree.
            top->keys.push_back(key_);
            top->items.push_back(std::move(v));
            placed = &top->items.back();
        } else {
            top->items.push_back(std::move(v));
            placed = &top->items.back();
        }
        // A container's element vector only grows at its end while it is open, and the open
        // containers are each the last element of their parent, so these pointers stay valid.
        if (container) stack_.push_back(placed);
        return true;
    }
    Json& root_;
    // Open containers, innermost last; empty means the next value is the root.
    std::vector<Json*> stack_;
    std::string key_;
    std::string error_;
};

void Quote(const std::string& s, std::string& out) {
    out += '"';
    size_t i = 0;
    auto hex = [&](uint32_t u) {
        char b[16];
        std::snprintf(b, sizeof b, "\\u%04x", u);
        out += b;
    };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (c < 0x20 || c == 0x7f)
                        hex(c);
                    else
                        out += static_cast<char>(c);
            }
            continue;
        }
        // One UTF-8 sequence (the parser has checked it), escaped as UTF-16 units.
        const int len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
        uint32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0f : 0x1f);
        for (int k = 1; k < len && i + static_cast<size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3f);
        i += static_cast<size_t>(len);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            hex(0xd800 + (cp >> 10));
            hex(0xdc00 + (cp & 0x3ff));
        } else {
            hex(cp);
        }
    }
    out += '"';
}

// Indents one space per level. The opening bracket goes wherever out ends, so the caller supplies
// any indent before it.
void Write(const Json& v, int depth, std::string& out) {
    switch (v.kind) {
        case Json::Kind::Null:
            out += "null";
            return;
        case Json::Kind::Bool:
            out += v.boolean ? "true" : "false";
            return;
        case Json::Kind::Int:
        case Json::Kind::Float:
            out += v.text;
            return;
        case Json::Kind::String:
            Quote(v.text, out);
            return;
        case Json::Kind::Array:
        case Json::Kind::Object:
            break;
    }
    const bool object = v.kind == Json::Kind::Object;
    if (v.items.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? '{' : '[';
    for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        out += '\n';
        out.append(static_cast<size_t>(depth + 1), ' ');
        if (object) {
            Quote(v.keys[i], out);
            out += ": ";
        }
        Write(v.items[i], depth + 1, out);
    }
    out += '\n';
    out.append(static_cast<size_t>(depth), ' ');
    out += object ? '}' : ']';
}

}  // namespace

// On failure out is reset to null, so no half-built tree remains, and error, which may be null,
// gets the message. On success error is left untouched.
bool ParseJson(const std::string& text, Json& out, std::string* error) {
    out = Json();
    TreeBuilder b(out);
    const bool ok = nlohmann::json::sax_parse(text, &b);
    if (!ok) {
        if (error) *error = b.Error().empty() ? "not valid JSON" : b.Error();
        out = Json();
    }
    return ok;
}

// A depth above 0 suits text to be placed inside a larger document: with 2, items get three spaces
// and the closing bracket two.
std::string WriteJsonValue(const Json& value, int depth) {
    std::string out;
    Write(value, depth, out);
    return out;
}

std::string WriteJson(const Json& value) {
    return WriteJsonValue(value) + "\n";
}

nlohmann::json ToNlohmann(const Json& v) {
    switch (v.kind) {
        case Json::Kind::Null:
            return nullptr;
        case Json::Kind::Bool:
            return v.boolean;
        case Json::Kind::Int: {
            int64_t i = 0;
            const auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), i);
            // Text outside the int64_t range falls through: 9223372036854775808 fits uint64_t, and
            // anything larger ends as a double.
            if (r.ec == std::errc() && r.ptr == v.text.data() + v.text.size()) return i;
            uint64_t u = 0;
            const auto ru = std::from_chars(v.text.data(), v.text.data() + v.text.size(), u);
            if (ru.ec == std::errc()) return u;
            return v.Number();
        }
        case Json::Kind::Float:
            return v.Number();
        case Json::Kind::String:
            return v.text;
        case Json::Kind::Array: {
            nlohmann::json a = nlohmann::json::array();
            for (const Json& e : v.items) a.push_back(ToNlohmann(e));
            return a;
        }
        case Json::Kind::Object: {
            nlohmann::json o = nlohmann::json::object();
            // Assignment by key means the last of several equal keys wins here, whereas Find
            // returns the first.
            for (size_t i = 0; i < v.items.size(); ++i) o[v.keys[i]] = ToNlohmann(v.items[i]);
            return o;
        }
    }
    return nullptr;
}

Json FromNlohmann(const nlohmann::json& v) {
    if (v.is_null()) return Json();
    if (v.is_boolean()) return Json::Bool(v.get<bool>());
    // Must come before the is_number_integer test, which is also true for unsigned values and
    // would send large ones through int64_t.
    if (v.is_number_unsigned()) {
        Json j;
        j.kind = Json::Kind::Int;
        j.text = std::to_string(v.get<uint64_t>());
        return j;
    }
    if (v.is_number_integer()) return Json::Int(v.get<int64_t>());
    if (v.is_number_float()) return Json::Float(v.get<double>());
    if (v.is_string()) return Json::Str(v.get<std::string>());
    if (v.is_array()) {
        Json a = Json::Array();
        for (const auto& e : v) a.items.push_back(FromNlohmann(e));
        return a;
    }
    Json o = Json::Object();
    for (auto it = v.begin(); it != v.end(); ++it) o.Set(it.key(), FromNlohmann(it.value()));
    return o;
}

}  // namespace game::editor
