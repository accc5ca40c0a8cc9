#pragma once
// GameData as JSON, for the people who look after saves: one key per member, with the member's
// name; absent strings are null, the map is an object in entry order, the lists are arrays.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/core/game_data.h"

namespace game {

nlohmann::ordered_json GameDataToJson(const GameData& data);

// Parses the JSON of a record in time linear in its size, keeping the order of every object's
// keys. A key given twice in one object is an error, as is anything that is not JSON ("not valid
// JSON"); `error` says which.
std::optional<nlohmann::ordered_json> ParseSaveJson(std::string_view text, std::string& error);

// Members left out keep their defaults; an unknown key or a value of the wrong type or range is an
// error (returns nothing, `error` names the key). Collections are built by plain insertion.
std::optional<GameData> GameDataFromJson(const nlohmann::ordered_json& json, std::string& error);

}  // namespace game
