#include "game/core/game_data_json.h"

#include <limits>

namespace game {
namespace {

using Json = nlohmann::ordered_json;

Json OptionalString(const std::optional<std::string>& s) {
    return s ? Json(*s) : Json(nullptr);
}

Json List(const jd::IntList& list) {
    Json a = Json::array();
    for (int32_t v : list) a.push_back(v);
    return a;
}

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

}  // namespace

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
    Json map = Json::object();
    for (const auto& [k, v] : d.UpgradeData.Entries()) map[k] = v;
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
    int32_t* ints[] = {&d.highScore, &d.numberOfSessions, &d.money, &d.level, &d.stage, &d.AttemptCount};
    const char* intNames[] = {"highScore", "numberOfSessions", "money", "level", "stage", "AttemptCount"};
    bool* bools[] = {&d.adsDisabled, &d.audioMuted, &d.hapticMuted};
    const char* boolNames[] = {"adsDisabled", "audioMuted", "hapticMuted"};

    for (const auto& [key, value] : json.items()) {
        auto fail = [&](const char* expected) {
            error = "'" + key + "' must be " + expected;
            return std::nullopt;
        };
        bool known = false;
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
        if (!known) {
            error = "unknown member '" + key + "'";
            return std::nullopt;
        }
    }
    return d;
}

}  // namespace game
