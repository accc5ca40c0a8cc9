/*
 * Reports level starts, completions and failures to the publisher and records each one in the game
 * data. Start subscribes to four controller events. When one fires, the handler asks the
 * controller for its level at that moment, and LevelStart, LevelComplete or LevelFail sends that
 * index plus one.
 */
#include "game/core/tarvo_pellix.h"

#include "engine/core/app.h"
#include "engine/publisher/publisher.h"
#include "game/core/game_controller.h"

namespace game {

void TarvoPellix::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("muteInDebug", muteInDebug);
}

void TarvoPellix::Start() {
    _gameController = GameController::Request();
    GameController* gc = _gameController.Get();
    if (!gc) return;
    // The level is read when the event comes, not now.
    auto level = [this] {
        GameController* g = _gameController.Get();
        return g ? g->GetLevel() : 0;
    };
    gc->onStart.AddListener(this, [this, level] { LevelStart(level()); });
    gc->onComplete.AddListener(this, [this, level] { LevelComplete(level()); });
    gc->onFail.AddListener(this, [this, level] { LevelFail(level()); });
    // A restart counts as a failure of the level being left, so it takes the same path as a real
    // fail.
    gc->onRestart.AddListener(this, [this, level] { LevelFail(level()); });
}

bool TarvoPellix::Muted() const { return muteInDebug && jd::app::IsDevelopmentBuild(); }

void TarvoPellix::LevelStart(int32_t levelIndex) {
    const int32_t n = SaturatingAdd(levelIndex, 1, "level");
    GameController* gc = _gameController.Get();
    GameData* data = gc ? gc->GetGameData() : nullptr;
    // A number already among the recorded starts is not sent again, so replaying a level reports
    // its start once.
    if (!data || data->levelStartEventLevels.Contains(n)) return;
    // Muting returns before both the send and the record, so a muted run leaves no mark in the
    // data.
    if (Muted()) return;
    jd::publisher::Api::Get().LevelStarted(n);
    data->AddLevelEvent(n, GameData::EventType::Start);
}

void TarvoPellix::LevelComplete(int32_t levelIndex) {
    const int32_t n = SaturatingAdd(levelIndex, 1, "level");
    GameController* gc = _gameController.Get();
    GameData* data = gc ? gc->GetGameData() : nullptr;
    if (!data || data->levelEndEventLevels.Contains(n)) return;
    if (Muted()) return;
    jd::publisher::Api::Get().LevelCompleted(n);
    data->AddLevelEvent(n, GameData::EventType::End);
}

void TarvoPellix::LevelFail(int32_t levelIndex) {
    // Unlike start and completion, failures have no duplicate filter: three fails of one level are
    // three reports.
    if (Muted()) return;
    const int32_t n = SaturatingAdd(levelIndex, 1, "level");
    jd::publisher::Api::Get().LevelFailed(n);
    if (GameController* gc = _gameController.Get())
        if (GameData* data = gc->GetGameData()) data->AddLevelEvent(n, GameData::EventType::Fail);
}

}  // namespace game
