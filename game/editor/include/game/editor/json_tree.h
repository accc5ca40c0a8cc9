#pragma once
// A JSON tree that writes back exactly what it read: object keys in file order, and every number
// with the text it was read with. Written in the level kit's layout (one-space indent, one element
// per line, non-ASCII escaped), so loading and saving a level file changes no byte, and a value
// made in the editor is written the way the kit would write it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game::editor {

struct Json {
    enum class Kind { Null, Bool, Int, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;               // a number's text as written, or a string's value
    std::vector<std::string> keys;  // an object's keys, in order (parallel to items)
    std::vector<Json> items;        // an array's elements, or an object's values

    static Json Int(int64_t v);
    static Json Float(double v);  // written as the shortest text that reads back the same
    static Json Str(std::string v);
    static Json Bool(bool v);
    static Json Array();
    static Json Object();

    bool IsNumber() const { return kind == Kind::Int || kind == Kind::Float; }
    double Number() const;  // 0 for anything but a number
    const std::string& Str() const { return text; }

    Json* Find(std::string_view key);
    const Json* Find(std::string_view key) const;
    // Replaces the value under key, or appends the key at the end.
    Json& Set(std::string_view key, Json value);
    bool Erase(std::string_view key);

    bool operator==(const Json& other) const;
};

// False with *error ("line L, column C: ...") on malformed text.
bool ParseJson(const std::string& text, Json& out, std::string* error = nullptr);
// The file's text: the tree in the kit's layout and a final newline.
std::string WriteJson(const Json& value);
// Without the final newline, on one level of indent `depth` (for messages and tests).
std::string WriteJsonValue(const Json& value, int depth = 0);
// The shortest text that reads back as v, in the form of the kit's writer: "-8.0", "0.35", "1e-05".
std::string FloatText(double v);

nlohmann::json ToNlohmann(const Json& value);
// Numbers with a fraction or an exponent in the source become floats, the others ints.
Json FromNlohmann(const nlohmann::json& value);

}  // namespace game::editor
