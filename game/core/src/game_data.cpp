/*
 * Files a level index under the record's start, end or fail list; an event type outside these
 * three changes nothing.
 */
#include "game/core/game_data.h"

namespace game {

void GameData::AddLevelEvent(int32_t levelIndex, EventType eventType) {
    switch (eventType) {
        case EventType::Start:
            levelStartEventLevels.Add(levelIndex);
            break;
        case EventType::End:
            levelEndEventLevels.Add(levelIndex);
            break;
        case EventType::Fail:
            levelFailEventLevels.Add(levelIndex);
            break;
    }
}

}  // namespace game
