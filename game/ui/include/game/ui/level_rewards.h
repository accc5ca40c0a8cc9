#pragma once
// LevelRewards: what a won level earns, on the win screen. When the level completes, the board's
// final total earns 0 to 3 stars by the level record's thresholds; the best stars per level are kept
// in the player's record under "Stars/<level index>" (a key no upgrade can have) and highScore keeps
// the best board total. The stars pop in on the win screen, and the level's reward flies from the
// reward icon to the money counter as a burst of coins.
#include <cstdint>
#include <string>

#include "engine/core/fields.h"
#include "engine/ui/widgets.h"
#include "game/core/singleton.h"

namespace game {

class GameController;
class LevelController;

class LevelRewards : public Singleton<LevelRewards> {
public:
    jd::Ref<jd::Node> rewardIcon;  // where the coins start
    jd::Ref<jd::Text> rewardText;  // "+50"
    float burstDelay = 0.6f;       // seconds after the win screen shows

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
    void OnLevelComplete();

    // The record key of a level's best stars.
    static std::string StarsKey(int32_t levelIndex) { return "Stars/" + std::to_string(levelIndex); }
    int32_t LastStars() const { return lastStars_; }
    int32_t LastReward() const { return lastReward_; }
    int32_t LastTotal() const { return lastTotal_; }

private:
    jd::Ref<GameController> gameController;
    jd::Ref<LevelController> levelController;
    int32_t lastStars_ = 0, lastReward_ = 0, lastTotal_ = 0;
};

}  // namespace game
