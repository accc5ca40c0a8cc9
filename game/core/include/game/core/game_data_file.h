#pragma once
// The save file's stream: one GameData record as the standard binary formatter writes it, class
// "GameData" in the library named kGameLibraryName, its fifteen members in declared order.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/core/game_data.h"

namespace game {

// The display name of the library the record's class is written under. Readers take it as
// informational; any name loads.
extern const char* const kGameLibraryName;

std::vector<uint8_t> EncodeGameData(const GameData& data);

// Any stream whose root is a "GameData" class record with the fifteen members (in any order,
// extra members ignored) of the right types. Otherwise returns nothing and sets `error` to one
// line saying what is wrong.
std::optional<GameData> DecodeGameData(std::span<const uint8_t> bytes, std::string& error);

}  // namespace game
