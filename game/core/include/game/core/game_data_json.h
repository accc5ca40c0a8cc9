#pragma once
// GameData as JSON, for the people who look after saves: one key per member, with the member's
// name; absent strings are null, the map is an object in entry order, the lists are arrays.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/core/game_data.h"

namespace game {

nlohmann::ordered_json GameDataToJson(const GameData& data);

// Members left out keep their defaults; an unknown key or a value of the wrong type or range is an
// error (returns nothing, `error` names the key). Collections are built by plain insertion.
std::optional<GameData> GameDataFromJson(const nlohmann::ordered_json& json, std::string& error);

}  // namespace game
