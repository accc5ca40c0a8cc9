/*
 * Owns the saved record and drives the play cycle: start, pause, continue, complete or fail, next
 * level. Awake loads or creates the record, and the methods that change it then tell their
 * listeners through events. SaveGame encodes the record on the calling thread and hands the bytes
 * to the background writer, so later changes can't reach a save already queued. Leaving, pausing
 * or quitting the application waits for that writer. Most level changes end in StartGame when
 * autoStart is set, and StartGame refuses while a play is still marked as started.
 */
#include "game/core/game_controller.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "game/core/game_data_file.h"
#include "game/core/save_load_controller.h"

namespace game {

// Adds in 64 bits, where a 32-bit value plus a 32-bit delta can't overflow, then clamps. For
// example 2147483647 + 1 gives 2147483648, which is logged under the counter's name and returned
// as 2147483647.
int32_t SaturatingAdd(int32_t value, int64_t delta, const char* counter) {
    const int64_t sum = int64_t{value} + delta;
    if (sum > INT32_MAX || sum < INT32_MIN) {
        jd::LogError(std::string("The ") + counter + " counter is at its limit");
        return sum > INT32_MAX ? INT32_MAX : INT32_MIN;
    }
    return static_cast<int32_t>(sum);
}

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
    // Registers this controller in the scene's slot first; a second controller only marks its node
    // for destruction there, and the rest of this method still runs for it.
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

    SaveLoadController::LoadStatus status;
    gameData = SaveLoadController::LoadData(&status);  // an unreadable file is set aside by now...
    const std::string& appVersion = jd::app::Version();
    if (status == SaveLoadController::LoadStatus::KeptInPlace) {
        // ...or, where it could not be, stays untouched: fresh data lives in memory only.
        gameData = std::make_unique<GameData>();
        gameData->version = appVersion;
        unreadableInPlace_ = true;
    } else if (!gameData) {
        CreateNewGameData();
        gameData->version = appVersion;
    } else if (clearDataForOldVersions && gameData->version != appVersion) {
        // Any difference counts, newer as well as older, and so does a record that has no version
        // at all.
        CreateNewGameData();
        gameData->version = appVersion;
    }
}

void GameController::Start() {
    if (autoStart) StartGame();
}

void GameController::Update() {
    CheckForDebugKeys();
}

void GameController::OnDestroy() {
    if (autoSave) SaveGame();
    // The wait doesn't depend on autoSave: EndPlay saves regardless of that setting, so a write
    // may be in progress here.
    WaitForSaves();
}

// The system may end a paused or quitting application at once: the save is on the disk first.
void GameController::OnApplicationPause(bool) {
    if (autoSave) SaveGame();
    WaitForSaves();
}

void GameController::OnApplicationQuit() {
    if (autoSave) SaveGame();
    WaitForSaves();
}

void GameController::StartGame() {
    if (isGameStarted) {
        jd::LogError("Game is already started.");
        return;
    }
    // Listeners run while isGameStarted is still false; the flag turns true only after the last of
    // them returns.
    onStart.Invoke();
    isGameStarted = true;
}

// Shared end of a play, won or lost. Listeners still see the final score and isGameStarted as
// true, so a StartGame called from one of them is refused; the score is cleared and the flag
// dropped only afterwards. Without a started play this does nothing, so a second call in a row
// raises no second event.
void GameController::EndPlay(jd::PlainEvent& event) {
    if (!isGameStarted) return;
    event.Invoke();
    score = 0;
    SaveGame();
    isGameStarted = false;
}

void GameController::CompleteGame() {
    EndPlay(onComplete);
}
void GameController::LoseGame() {
    EndPlay(onFail);
}

void GameController::PauseGame() {
    if (!isGameStarted) {
        jd::LogError("You can't pause the game before you start it.");
    } else if (isGamePaused) {
        jd::LogError("Game is already paused.");
    } else {
        // Set before the event, unlike in StartGame, so a listener already sees the game as
        // paused.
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
    // The plain multiplier skips the conversion. Otherwise lround rounds halves away from zero: a
    // reward of 25 at 1.5 is 37.5 and pays 38.
    if (levelMoneyMultiplier == 1.f) return reward;
    return static_cast<int32_t>(
        std::lround(static_cast<double>(reward) * static_cast<double>(levelMoneyMultiplier)));
}

void GameController::AddMoney(int32_t money) {
    gameData->money = SaturatingAdd(gameData->money, money, "money");
    onMoneyChanged.Invoke();
}

bool GameController::SpendMoney(int32_t money) {
    if (gameData->money < money) return false;
    // Widened before the minus sign, because negating the smallest int32_t doesn't fit in 32 bits.
    gameData->money = SaturatingAdd(gameData->money, -int64_t{money}, "money");
    onMoneyChanged.Invoke();
    return true;
}

void GameController::IncreaseLevel() {
    // A new level counts from its first attempt. The record is saved before the listeners hear of
    // the level, so what they change in it waits for a later save.
    gameData->AttemptCount = 1;
    gameData->level = SaturatingAdd(gameData->level, 1, "level");
    if (autoSave) SaveGame();
    onLevelChanged.Invoke(gameData->level);
    if (autoStart) StartGame();
}

// Keeps the level and counts one more attempt. onLevelChanged goes out with the same number, so
// its listeners set the level up again before onRestart. Nothing is saved here; the new count
// reaches the file with the next save.
void GameController::RestartLevel() {
    gameData->AttemptCount = SaturatingAdd(gameData->AttemptCount, 1, "attempt");
    onLevelChanged.Invoke(gameData->level);
    onRestart.Invoke();
    if (autoStart) StartGame();
}

void GameController::GoToLevel(int32_t index) {
    // A missing record or a negative index leaves everything as it was; there is no upper limit
    // here.
    if (!gameData || index < 0) return;
    gameData->AttemptCount = 1;
    gameData->level = index;
    AfterDebugLevelChange();
}

// Drops the running play without onComplete or onFail. Clearing the flag is what lets StartGame
// accept the new level; the score is left alone.
void GameController::AfterDebugLevelChange() {
    isGameStarted = false;
    if (autoSave) SaveGame();
    onLevelChanged.Invoke(gameData->level);
    if (autoStart) StartGame();
}

void GameController::DebugIncreaseLevel() {
    gameData->level = SaturatingAdd(gameData->level, 1, "level");
    AfterDebugLevelChange();
}

void GameController::DebugDecreaseLevel() {
    // Stops at level 0, yet the steps below still run, so level 0 is announced and started afresh.
    if (gameData->level > 0) gameData->level -= 1;
    AfterDebugLevelChange();
}

void GameController::SaveGame() {
    if (!gameData) {
        jd::LogError("There is no Game Data to save");
        return;
    }
    if (unreadableInPlace_) {
        std::string why;
        // An empty path with a reason means the file couldn't be moved, and writing now would
        // replace it. An empty path without a reason doesn't block the save.
        if (SaveLoadController::SetAsideUnreadable(&why).empty() && !why.empty()) {
            jd::LogError("The save is skipped: the unreadable save file " + SaveLoadController::SavePath() +
                         " is still in the way (" + why + ")");
            return;
        }
        // From here on saves go straight to the writer, without another attempt to move the file.
        unreadableInPlace_ = false;
    }
    // Encoded here, from the record as it is now; written and flushed on the worker.
    saver_.Submit(SaveLoadController::SavePath(), EncodeGameData(*gameData));
}

void GameController::ClearSaveData() {
    SaveLoadController::RemoveGameData();
}

void GameController::CreateNewGameData() {
    ClearSaveData();
    gameData = std::make_unique<GameData>();
    SaveGame();
}

void GameController::CheckForDebugKeys() {
    // One action per update at most: 'r' wins over 'a', and 'a' over 'd'.
    if (jd::input::GetKeyDown('r'))
        RestartLevel();
    else if (jd::input::GetKeyDown('a'))
        DebugDecreaseLevel();
    else if (jd::input::GetKeyDown('d'))
        DebugIncreaseLevel();
}

}  // namespace game
