#pragma once
// The reward table: money paid per level, indexed by the 0-based level index. A level asset,
// read by name from assets/money_per_level.json ({ "NAME": { "money": [ ... ] } }).
#include <cstdint>
#include <vector>

namespace game {

struct MoneyPerLevel {
    std::vector<int32_t> money;  // at least one entry (authoring limit)

    // The entry for the level, or the last entry for levels past the table's end.
    int32_t GetLevelMoney(int32_t LevelIndex) const {
        if (money.empty()) return 0;  // an authoring error; pay nothing rather than crash
        if (LevelIndex >= 0 && static_cast<size_t>(LevelIndex) < money.size()) return money[LevelIndex];
        return money.back();
    }
};

}  // namespace game
