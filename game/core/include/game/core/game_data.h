#pragma once
// The player's record: everything the game remembers between runs. A plain value; the session
// controller owns the live copy and the other parts read and write its fields directly. The
// members are declared in file order (see game_data_file.h for the stream).
#include <cstdint>
#include <optional>
#include <string>

#include <engine/serialization/collections.h>

namespace game {

struct GameData {
    enum class EventType : int32_t { Start = 0, End = 1, Fail = 2 };

    int32_t highScore = 0;
    int32_t numberOfSessions = 0;
    int32_t money = 0;
    std::optional<std::string> playerName = "Player 1";  // a file may hold no name at all
    bool adsDisabled = false;
    std::optional<std::string> version;  // the application version that wrote the data
    int32_t level = 0;                   // 0-based
    int32_t stage = 0;
    bool audioMuted = false;
    bool hapticMuted = false;
    int32_t AttemptCount = 1;
    jd::StringIntMap UpgradeData;       // tier per upgrade name
    jd::IntList levelStartEventLevels;  // 1-based level numbers already reported
    jd::IntList levelEndEventLevels;
    jd::IntList levelFailEventLevels;  // one entry per reported failure

    // Appends levelIndex to the list of that kind; any other kind changes nothing. Duplicates are
    // the caller's business.
    void AddLevelEvent(int32_t levelIndex, EventType eventType);

    bool operator==(const GameData&) const = default;
};

}  // namespace game
