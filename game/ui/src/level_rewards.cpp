/*
 * Turns a completed level into stars, saved bests and a delayed coin burst. The board's total is
 * rated first, since the record update and the star display both use the result.
 */
#include "game/ui/level_rewards.h"

#include <algorithm>

#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/plinko/plinko_controller.h"
#include "game/ui/money_particle_controller.h"
#include "game/ui/ui_controller.h"

namespace game {

void LevelRewards::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("rewardIcon", rewardIcon);
    v.Field("rewardText", rewardText);
    v.Field("burstDelay", burstDelay);
}

void LevelRewards::Start() {
    gameController = jd::Ref<GameController>(GameController::Request());
    levelController = jd::Ref<LevelController>(LevelController::Request());
    if (GameController* gc = gameController.Get()) gc->onComplete.AddListener(this, [this] { OnLevelComplete(); });
}

void LevelRewards::OnLevelComplete() {
    GameController* gc = gameController.Get();
    LevelController* lc = levelController.Get();
    GameData* data = gc ? gc->GetGameData() : nullptr;
    if (!data) return;
    jd::Node* level = lc ? lc->CurrentLevelObject() : nullptr;
    const PlinkoController* board = level ? level->GetComponentInChildren<PlinkoController>() : nullptr;
    // A level without a board counts as a total of 0, and a level without a record is rated
    // against an empty threshold list.
    lastTotal_ = board ? board->currentPoint : 0;
    const LevelData* record = lc ? lc->CurrentLevelData().get() : nullptr;
    lastStars_ = StarsFor(lastTotal_, record ? record->starThresholds : std::vector<int32_t>{});

    // Saved with the completion, which follows at once.
    const std::string key = StarsKey(data->level);
    // Bests only rise: one star on a replay of a level that once earned three leaves three stored.
    data->UpgradeData.Set(key, std::max(data->UpgradeData.Get(key).value_or(0), lastStars_));
    data->highScore = std::max(data->highScore, lastTotal_);

    if (UIController* ui = UIController::Instance()) ui->SetStars(lastStars_);
    lastReward_ = gc->GetLevelMoney();
    if (jd::Text* t = rewardText.Get()) t->SetText("+" + std::to_string(lastReward_));
    // Copied so that the delayed call pays the amount shown for this win, whatever lastReward_
    // holds by then. No money is added here; the burst credits it.
    const int32_t reward = lastReward_;
    Invoke([this, reward] {
        MoneyParticleController* m = MoneyParticleController::Instance();
        if (m) m->BurstMoneyOnObject(rewardIcon.Get(), reward);
    }, burstDelay);
}

}  // namespace game
