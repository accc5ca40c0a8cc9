#pragma once
// GameController: owner of the player's record for the life of the main scene, the play state of
// the current level, the money account and the level number. A scene singleton.
//
// The record is loaded (or created) when the controller is created and reaches the save file
// only at the save moments: completion and failure always; with autoSave also level changes,
// application pause, resume and quit, and destruction. Saves are written on a worker thread (see
// SaveWriter); pause, quit and destruction wait until the file is on the disk.
//
// An unreadable save file that cannot be moved aside is kept as it is: play goes on with fresh
// data in memory, and each save is skipped with one line until the old file can be moved aside.
//
// Play starts on the controller's first frame (with autoStart). Its execution order is later than
// every other behaviour's default, so the listeners of its events (level loader, publisher
// bridge, screens) have all attached on their own first frames before the first onStart.
#include <cstdint>
#include <memory>

#include "engine/core/assets.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "game/core/game_data.h"
#include "game/core/money_per_level.h"
#include "game/core/save_writer.h"
#include "game/core/singleton.h"

namespace game {

// value + delta, held within the 32-bit range: a counter at its limit stays there, with one log
// line naming it ("The level counter is at its limit"), instead of wrapping round.
int32_t SaturatingAdd(int32_t value, int64_t delta, const char* counter);

// The execution order of the start of play; listeners keep the default 0 (or anything lower).
inline constexpr int kStartOfPlayOrder = 1000;

class GameController : public Singleton<GameController> {
  public:
    bool isGameStarted = false;
    bool isGamePaused = false;
    jd::PlainEvent onStart;
    jd::PlainEvent onComplete;
    jd::PlainEvent onFail;
    jd::PlainEvent onRestart;
    jd::PlainEvent onPause;
    jd::PlainEvent onContinue;
    jd::IntEvent onLevelChanged;
    jd::IntEvent onScoreChanged;
    jd::PlainEvent onMoneyChanged;
    int32_t score = 0;
    // The level reward's multiplier, set by the coin bonus upgrade; 1 pays the table as it stands.
    float levelMoneyMultiplier = 1.f;
    // Authored.
    bool autoSave = true;
    bool autoStart = true;
    bool clearDataForOldVersions = false;
    jd::AssetRef<MoneyPerLevel> moneyPerLevel;

    void Visit(jd::FieldVisitor& v) override;
    int ExecutionOrder() const override { return kStartOfPlayOrder; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    void StartGame();
    void CompleteGame();
    void LoseGame();
    void PauseGame();
    void ContinueGame();
    void ResetScore() { score = 0; }
    // The current level's reward from the table, times levelMoneyMultiplier (rounded).
    int32_t GetLevelMoney() const;
    void AddMoney(int32_t money);
    bool SpendMoney(int32_t money);
    int32_t GetLevel() const { return gameData ? gameData->level : 0; }
    // The level IncreaseLevel moves to (it stays at the counter's limit).
    int32_t NextLevel() const { return GetLevel() == INT32_MAX ? INT32_MAX : GetLevel() + 1; }
    void IncreaseLevel();
    void RestartLevel();
    // Plays the level at this 0-based index from its start (the level select): it becomes the
    // saved level.
    void GoToLevel(int32_t index);
    void DebugIncreaseLevel();
    void DebugDecreaseLevel();
    void ClearSaveData();
    GameData* GetGameData() const { return gameData.get(); }
    virtual void CreateNewGameData();

    // Internal; public for the tests.
    void SaveGame();
    void WaitForSaves() { saver_.Wait(); }  // until every save so far is on the disk
    void CheckForDebugKeys();

  private:
    void EndPlay(jd::PlainEvent& event);
    void AfterDebugLevelChange();

    std::unique_ptr<GameData> gameData;
    bool unreadableInPlace_ = false;  // the old file could not be moved aside; saves skipped
    SaveWriter saver_;                // last: written out before the rest goes
};

}  // namespace game
