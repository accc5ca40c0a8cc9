/*
 * Converts the game record to and from JSON. Text goes through a streaming builder that rejects
 * repeated keys and yields a document; a second step checks that document member by member and
 * fills a record. The way back lists the members in a fixed order, which the ordered JSON type
 * keeps. Reading is strict about names and types but not about presence: a member left out keeps
 * its default, whereas the binary decoder demands every one. Failures return nothing and leave a
 * message in the caller's error string.
 */
#include "game/core/game_data_json.h"

#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace game {
namespace {

using Json = nlohmann::ordered_json;

// An unset string becomes null, so that it can be told from an empty one when read back.
Json OptionalString(const std::optional<std::string>& s) {
    return s ? Json(*s) : Json(nullptr);
}

Json List(const jd::IntList& list) {
    Json a = Json::array();
    for (int32_t v : list) a.push_back(v);
    return a;
}

// Accepts whole numbers in the int32_t range and leaves `out` untouched otherwise. Unsigned values
// get their own branch because those above the int64_t range would not survive the signed read. So
// 2147483648 fails in the first branch, -2147483649 in the second, and 3.0 at the start, since it
// is parsed as a float.
bool ToInt32(const Json& j, int32_t& out) {
    if (!j.is_number_integer()) return false;
    if (j.is_number_unsigned()) {
        auto v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    auto v = j.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Builds a document in one pass, appending each member to its object: the usual ordered parse
// looks every key up in a list, which is quadratic in the size of the upgrades map.
class LinearBuilder final : public Json::json_sax_t {
  public:
    explicit LinearBuilder(std::string& error) : error_(error) {}
    // Moves the document out, so it is meant to be called once, after a successful parse.
    Json Take() { return std::move(root_); }

    bool null() override { return Put(Json(nullptr)); }
    bool boolean(bool v) override { return Put(Json(v)); }
    bool number_integer(number_integer_t v) override { return Put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Put(Json(v)); }
    bool string(string_t& v) override { return Put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }
    // The new object is first placed in its parent, then becomes the innermost open container, so
    // what follows lands inside it. It also gets its own key set: the same key may appear in two
    // objects, but not twice in one.
    bool start_object(std::size_t) override {
        if (!Put(Json::object())) return false;
        open_.push_back(last_);
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& k) override {
        // Returning false stops the parse at once. In {"a":1,"a":2} the second "a" is already in
        // the set, so its value is never read.
        if (!keys_.back().insert(k).second) {
            error_ = "the key '" + k + "' appears twice in one object";
            return false;
        }
        // Held until the value arrives in the next event, where Put uses it up.
        key_ = k;
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }
    // No key set is added: values in an array have no keys, and an object inside it brings its
    // own.
    bool start_array(std::size_t) override {
        if (!Put(Json::array())) return false;
        open_.push_back(last_);
        return true;
    }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        error_ = "not valid JSON";
        return false;
    }

  private:
    // Only the innermost open container grows, so the pointers to the open ones stay valid.
    bool Put(Json v) {
        // Places a value by context: as the root, at the end of an open array, or under the
        // pending key of an open object. For {"a":[1,2]} the object becomes the root, the array
        // goes under "a", and 1 and 2 are appended to the array.
        if (open_.empty()) {
            root_ = std::move(v);
            last_ = &root_;
        } else if (open_.back()->is_array()) {
            auto& a = open_.back()->get_ref<Json::array_t&>();
            a.push_back(std::move(v));
            last_ = &a.back();
        } else {
            auto& o = open_.back()->get_ref<Json::object_t&>();
            // Calls the underlying vector's append, since the ordered map's own insertion searches
            // for the key first. Uniqueness is already settled by key().
            o.Container::emplace_back(std::move(key_), std::move(v));
            last_ = &o.back().second;
        }
        return true;
    }

    std::string& error_;
    Json root_;
    // The value placed last; right after a container is placed, this is the pointer pushed onto
    // open_.
    Json* last_ = nullptr;
    // The chain of containers being filled, outermost first.
    std::vector<Json*> open_;
    // One set for each open object and none for arrays, so it can be shorter than open_.
    std::vector<std::unordered_set<std::string>> keys_;
    std::string key_;
};

}  // namespace

std::optional<Json> ParseSaveJson(std::string_view text, std::string& error) {
    LinearBuilder builder(error);
    if (!Json::sax_parse(text, &builder)) {
        // A repeated key has left its own message by now, which must not be overwritten.
        if (error.empty()) error = "not valid JSON";
        return std::nullopt;
    }
    return builder.Take();
}

Json GameDataToJson(const GameData& d) {
    Json j = Json::object();
    j["highScore"] = d.highScore;
    j["numberOfSessions"] = d.numberOfSessions;
    j["money"] = d.money;
    j["playerName"] = OptionalString(d.playerName);
    j["adsDisabled"] = d.adsDisabled;
    j["version"] = OptionalString(d.version);
    j["level"] = d.level;
    j["stage"] = d.stage;
    j["audioMuted"] = d.audioMuted;
    j["hapticMuted"] = d.hapticMuted;
    j["AttemptCount"] = d.AttemptCount;
    // Appended in entry order: the keys are unique, and a lookup per key would be quadratic.
    Json map = Json::object();
    auto& entries = map.get_ref<Json::object_t&>();
    entries.reserve(d.UpgradeData.Count());
    for (auto& [k, v] : d.UpgradeData.Entries()) entries.Container::emplace_back(std::move(k), Json(v));
    j["UpgradeData"] = std::move(map);
    j["levelStartEventLevels"] = List(d.levelStartEventLevels);
    j["levelEndEventLevels"] = List(d.levelEndEventLevels);
    j["levelFailEventLevels"] = List(d.levelFailEventLevels);
    return j;
}

std::optional<GameData> GameDataFromJson(const Json& json, std::string& error) {
    if (!json.is_object()) {
        error = "the JSON is not an object";
        return std::nullopt;
    }
    GameData d;
    // Pointers and names below are matched by position, so each pair of arrays must keep the same
    // order and length.
    int32_t* ints[] = {&d.highScore, &d.numberOfSessions, &d.money, &d.level, &d.stage, &d.AttemptCount};
    const char* intNames[] = {"highScore", "numberOfSessions", "money", "level", "stage", "AttemptCount"};
    bool* bools[] = {&d.adsDisabled, &d.audioMuted, &d.hapticMuted};
    const char* boolNames[] = {"adsDisabled", "audioMuted", "hapticMuted"};

    for (const auto& item : json.items()) {
        const std::string& key = item.key();
        const auto& value = item.value();
        auto fail = [&](const char* expected) {
            error = "'" + key + "' must be " + expected;
            return std::nullopt;
        };
        bool known = false;
        // The loops don't stop at a match; the names are distinct, so at most one of the checks in
        // this body applies to a key.
        for (int i = 0; i < 6; ++i)
            if (key == intNames[i]) {
                if (!ToInt32(value, *ints[i])) return fail("a 32-bit integer");
                known = true;
            }
        for (int i = 0; i < 3; ++i)
            if (key == boolNames[i]) {
                if (!value.is_boolean()) return fail("true or false");
                *bools[i] = value.get<bool>();
                known = true;
            }
        if (key == "playerName" || key == "version") {
            auto& field = key == "playerName" ? d.playerName : d.version;
            if (value.is_null())
                field.reset();
            else if (value.is_string())
                field = value.get<std::string>();
            else
                return fail("a string or null");
            known = true;
        }
        if (key == "UpgradeData") {
            if (!value.is_object()) return fail("an object of names to 32-bit integers");
            for (const auto& [name, tier] : value.items()) {
                int32_t t;
                // One bad entry rejects the whole document; what was already added goes away with
                // the local record.
                if (!ToInt32(tier, t)) return fail("an object of names to 32-bit integers");
                d.UpgradeData.Add(name, t);
            }
            known = true;
        }
        jd::IntList* lists[] = {&d.levelStartEventLevels, &d.levelEndEventLevels, &d.levelFailEventLevels};
        const char* listNames[] = {"levelStartEventLevels", "levelEndEventLevels", "levelFailEventLevels"};
        for (int i = 0; i < 3; ++i)
            if (key == listNames[i]) {
                if (!value.is_array()) return fail("an array of 32-bit integers");
                for (const Json& item : value) {
                    int32_t v;
                    if (!ToInt32(item, v)) return fail("an array of 32-bit integers");
                    lists[i]->Add(v);
                }
                known = true;
            }
        // Names are compared exactly, so "Money" is refused instead of quietly leaving money at
        // its default.
        if (!known) {
            error = "unknown member '" + key + "'";
            return std::nullopt;
        }
    }
    return d;
}

}  // namespace game
