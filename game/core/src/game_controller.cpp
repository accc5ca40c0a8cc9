#include "game/core/game_controller.h"

#include <cmath>

#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "game/core/save_load_controller.h"

namespace game {

void GameController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("isGameStarted", isGameStarted);
    v.Field("isGamePaused", isGamePaused);
    v.Field("onStart", onStart);
    v.Field("onComplete", onComplete);
    v.Field("onFail", onFail);
    v.Field("onRestart", onRestart);
    v.Field("onPause", onPause);
    v.Field("onContinue", onContinue);
    v.Field("onLevelChanged", onLevelChanged);
    v.Field("onScoreChanged", onScoreChanged);
    v.Field("onMoneyChanged", onMoneyChanged);
    v.Field("score", score);
    v.Field("autoSave", autoSave);
    v.Field("autoStart", autoStart);
    v.Field("clearDataForOldVersions", clearDataForOldVersions);
    v.Field("moneyPerLevel", moneyPerLevel);
}

void GameController::Awake() {
    Singleton<GameController>::Awake();
    // Fresh events: every listener attaches at run time, on its own first frame.
    onStart = jd::PlainEvent();
    onComplete = jd::PlainEvent();
    onFail = jd::PlainEvent();
    onRestart = jd::PlainEvent();
    onPause = jd::PlainEvent();
    onContinue = jd::PlainEvent();
    onLevelChanged = jd::IntEvent();
    onScoreChanged = jd::IntEvent();
    onMoneyChanged = jd::PlainEvent();

    gameData = SaveLoadController::LoadData();  // an unreadable file has been set aside by now
    const std::string& appVersion = jd::app::Version();
    if (!gameData) {
        CreateNewGameData();
        gameData->version = appVersion;
    } else if (clearDataForOldVersions && gameData->version != appVersion) {
        CreateNewGameData();
        gameData->version = appVersion;
    }
}

void GameController::Start() {
    if (autoStart) StartGame();
}

void GameController::Update() { CheckForDebugKeys(); }

void GameController::OnDestroy() {
    if (autoSave) SaveGame();
}

void GameController::OnApplicationPause(bool) {
    if (autoSave) SaveGame();
}

void GameController::OnApplicationQuit() {
    if (autoSave) SaveGame();
}

void GameController::StartGame() {
    if (isGameStarted) {
        jd::LogError("Game is already started.");
        return;
    }
    onStart.Invoke();
    isGameStarted = true;
}

void GameController::EndPlay(jd::PlainEvent& event) {
    if (!isGameStarted) return;
    event.Invoke();
    score = 0;
    SaveGame();
    isGameStarted = false;
}

void GameController::CompleteGame() { EndPlay(onComplete); }
void GameController::LoseGame() { EndPlay(onFail); }

void GameController::PauseGame() {
    if (!isGameStarted) {
        jd::LogError("You can't pause the game before you start it.");
    } else if (isGamePaused) {
        jd::LogError("Game is already paused.");
    } else {
        isGamePaused = true;
        onPause.Invoke();
    }
}

void GameController::ContinueGame() {
    if (!isGameStarted) {
        jd::LogError("You can't continue the game before you start it.");
    } else if (!isGamePaused) {
        jd::LogError("Game is not paused yet");
    } else {
        isGamePaused = false;
        onContinue.Invoke();
    }
}

int32_t GameController::GetLevelMoney() const {
    if (!moneyPerLevel || !gameData) return 0;
    const int32_t reward = moneyPerLevel->GetLevelMoney(gameData->level);
    if (levelMoneyMultiplier == 1.f) return reward;
    return static_cast<int32_t>(std::lround(static_cast<double>(reward) * static_cast<double>(levelMoneyMultiplier)));
}

void GameController::AddMoney(int32_t money) {
    gameData->money += money;
    onMoneyChanged.Invoke();
}

bool GameController::SpendMoney(int32_t money) {
    if (gameData->money < money) return false;
    gameData->money -= money;
    onMoneyChanged.Invoke();
    return true;
}

void GameController::IncreaseLevel() {
    gameData->AttemptCount = 1;
    gameData->level += 1;
    if (autoSave) SaveGame();
    onLevelChanged.Invoke(gameData->level);
    if (autoStart) StartGame();
}

void GameController::RestartLevel() {
    gameData->AttemptCount += 1;
    onLevelChanged.Invoke(gameData->level);
    onRestart.Invoke();
    if (autoStart) StartGame();
}

void GameController::AfterDebugLevelChange() {
    isGameStarted = false;
    if (autoSave) SaveGame();
    onLevelChanged.Invoke(gameData->level);
    if (autoStart) StartGame();
}

void GameController::DebugIncreaseLevel() {
    gameData->level += 1;
    AfterDebugLevelChange();
}

void GameController::DebugDecreaseLevel() {
    if (gameData->level > 0) gameData->level -= 1;
    AfterDebugLevelChange();
}

void GameController::SaveGame() {
    if (gameData)
        SaveLoadController::SaveData(gameData.get());
    else
        jd::LogError("There is no Game Data to save");
}

void GameController::ClearSaveData() { SaveLoadController::RemoveGameData(); }

void GameController::CreateNewGameData() {
    ClearSaveData();
    gameData = std::make_unique<GameData>();
    SaveGame();
}

void GameController::CheckForDebugKeys() {
    if (jd::input::GetKeyDown('r'))
        RestartLevel();
    else if (jd::input::GetKeyDown('a'))
        DebugDecreaseLevel();
    else if (jd::input::GetKeyDown('d'))
        DebugIncreaseLevel();
}

}  // namespace game
