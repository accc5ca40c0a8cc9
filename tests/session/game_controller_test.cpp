/*
 * Drives GameController through its calls, events, key presses and scene messages, then compares
 * three views of the result: the record in memory, the record read back from disk, and the lines
 * logged. Most tests build the controller in a scene, attach listeners and act. Changes such as
 * AddMoney touch memory alone, while level changes and completion also write the file, so many
 * checks turn on which of the two holds a value. The save file outlives a scene, and tests use
 * that to start a second controller on what the first one left.
 */
#include "game/core/game_controller.h"

#include "session_fixture.h"

namespace game::testing {
namespace {

using GameControllerTest = SessionTest;

// Tallies each event so that a test can check that one was raised, and also that it was not raised
// twice. The listeners capture this, so after Attach the object must stay where it is and must not
// be copied in its place. Events raised before Attach are not counted, so the place of the Attach
// call decides what the numbers mean.
struct Counts {
    int start = 0, complete = 0, fail = 0, restart = 0, pause = 0, cont = 0, money = 0;
    std::vector<int> levelChanged;
    void Attach(GameController& gc) {
        gc.onStart.AddListener([this] { ++start; });
        gc.onComplete.AddListener([this] { ++complete; });
        gc.onFail.AddListener([this] { ++fail; });
        gc.onRestart.AddListener([this] { ++restart; });
        gc.onPause.AddListener([this] { ++pause; });
        gc.onContinue.AddListener([this] { ++cont; });
        gc.onMoneyChanged.AddListener([this] { ++money; });
        gc.onLevelChanged.AddListener([this](int32_t l) { levelChanged.push_back(l); });
    }
};

TEST_F(GameControllerTest, FirstStartWritesFreshRecordAtOnceAndStampsVersionOnlyInMemory) {
    jd::app::SetVersion("2.4.0");
    jd::LogCapture log;
    jd::Scene scene;
    GameController* gc = MakeController(scene);
    EXPECT_TRUE(log.Contains("There is no saved file"));

    auto onDisk = OnDisk(gc);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->playerName, "Player 1");
    EXPECT_EQ(onDisk->AttemptCount, 1);
    EXPECT_EQ(onDisk->level, 0);
    EXPECT_EQ(onDisk->money, 0);
    EXPECT_FALSE(onDisk->version.has_value());  // written before the stamp
    EXPECT_EQ(gc->GetGameData()->version, "2.4.0");

    gc->SaveGame();  // the next save carries it
    EXPECT_EQ(OnDisk(gc)->version, "2.4.0");
}

// Level 7 marks the old record: reading 7 means it was kept, 0 that it was replaced by a fresh
// one. A record with no version at all counts as coming from another version.
TEST_F(GameControllerTest, OtherVersionsDataIsReplacedOnlyWithTheFlag) {
    jd::app::SetVersion("2.0");
    struct Case {
        const char* name;
        std::optional<std::string> savedVersion;
        bool clearFlag;
        int expectedLevel;
    } cases[] = {
        {"other version, flag set", "1.0", true, 0},
        {"absent version, flag set", std::nullopt, true, 0},
        {"same version, flag set", "2.0", true, 7},
        {"other version, flag clear", "1.0", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameData old;
        old.level = 7;
        old.money = 300;
        old.version = c.savedVersion;
        WriteSave(old);
        jd::Scene scene;
        // The flag goes in through the callback because the level is checked straight after, with
        // no frame run, so the load is already over when MakeController returns.
        GameController* gc = MakeController(scene, [&](GameController& g) { g.clearDataForOldVersions = c.clearFlag; });
        EXPECT_EQ(gc->GetLevel(), c.expectedLevel);
        if (c.expectedLevel == 0) {
            EXPECT_EQ(gc->GetGameData()->version, "2.0");
        }
    }
}

// The three possible results tell the cases apart: 1 is right, 0 would mean the second start
// replaced the data again, and 7 that the first start never replaced it.
TEST_F(GameControllerTest, ReplacedDataCarriesTheVersionSoTheNextStartKeepsIt) {
    jd::app::SetVersion("2.0");
    GameData old;
    old.version = "1.0";
    old.level = 7;
    WriteSave(old);
    {
        // The inner block destroys the first scene and its controller before the second one loads
        // the file.
        jd::Scene scene;
        GameController* gc = MakeController(scene, [](GameController& g) { g.clearDataForOldVersions = true; });
        gc->IncreaseLevel();  // level 1, saved with the stamped version
    }
    jd::Scene scene;
    GameController* gc = MakeController(scene, [](GameController& g) { g.clearDataForOldVersions = true; });
    EXPECT_EQ(gc->GetLevel(), 1);
}

TEST_F(GameControllerTest, UnreadableSaveLeadsToFreshDataAndIsKeptAside) {
    const std::string path = SaveLoadController::SavePath();
    { std::ofstream(path, std::ios::binary) << "not a save file"; }
    jd::Scene scene;
    GameController* gc = MakeController(scene);
    EXPECT_EQ(gc->GetLevel(), 0);
    ASSERT_TRUE(OnDisk(gc));  // fresh data was written
    std::ifstream kept(path + ".unreadable", std::ios::binary);
    ASSERT_TRUE(kept) << "the player's old bytes are gone";
    std::stringstream bytes;
    bytes << kept.rdbuf();
    EXPECT_EQ(bytes.str(), "not a save file");
}

// An unreadable file that cannot be moved aside (here every name beside it is taken; a read-only
// folder does the same) is neither removed nor replaced: play goes on with fresh data in memory,
// each save is skipped with one line, and the first save after room is made moves it aside.
TEST_F(GameControllerTest, UnreadableSaveThatCannotBeMovedAsideIsKeptAndSavesWait) {
    const std::string path = SaveLoadController::SavePath();
    { std::ofstream(path, std::ios::binary) << "not a save file"; }
    // Takes 1000 names: n = 0 gives ".unreadable" with no number, then ".unreadable.1" up to
    // ".unreadable.999".
    for (int n = 0; n < 1000; ++n)
        std::ofstream(path + ".unreadable" + (n ? "." + std::to_string(n) : std::string())) << n;
    auto contents = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    jd::LogCapture log;
    jd::Scene scene;
    GameController* gc = MakeController(scene, [](GameController& g) { g.autoStart = false; });
    EXPECT_EQ(gc->GetLevel(), 0);
    EXPECT_EQ(log.ErrorCount(), 2);  // cannot be read; stays where it is
    // The level change saves by itself and SaveGame tries again, which makes the two skipped lines
    // counted below. WaitForSaves comes before the file and the log are read.
    gc->IncreaseLevel();
    gc->SaveGame();
    gc->WaitForSaves();
    EXPECT_EQ(contents(path), "not a save file");
    int skipped = 0;
    // rfind with position 0 matches only at the start of the line, and the comparison adds 1 or 0.
    for (const auto& l : log.Lines()) skipped += l.text.rfind("The save is skipped: ", 0) == 0;
    EXPECT_EQ(skipped, 2);

    // Freeing a name in the middle shows that the search goes on past the taken ones. The save
    // then writes level 1, which until now existed only in memory.
    std::filesystem::remove(path + ".unreadable.500");
    gc->SaveGame();
    EXPECT_EQ(contents(path + ".unreadable.500"), "not a save file");
    EXPECT_EQ(OnDisk(gc)->level, 1);
}

TEST_F(GameControllerTest, SpendingExactlyTheBalanceSucceedsOneMoreFails) {
    jd::Scene scene;
    GameController* gc = MakeController(scene);
    Counts n;
    n.Attach(*gc);
    gc->AddMoney(40);
    EXPECT_EQ(n.money, 1);
    EXPECT_TRUE(gc->SpendMoney(40));
    EXPECT_EQ(gc->GetGameData()->money, 0);
    EXPECT_EQ(n.money, 2);
    gc->AddMoney(40);
    EXPECT_FALSE(gc->SpendMoney(41));
    EXPECT_EQ(gc->GetGameData()->money, 40);
    EXPECT_EQ(n.money, 3);  // nothing raised by the refusal
    EXPECT_EQ(OnDisk(gc)->money, 0);  // money alone never saves
}

// The counters of the record stop at the 32-bit limits with one line each, never wrap round.
TEST_F(GameControllerTest, CountersSaturateAtTheLimitWithOneLine) {
    jd::Scene scene;
    GameController* gc = MakeController(scene, [](GameController& g) { g.autoSave = false; });
    // The reference is used to the end of the test, across level changes and a restart, so the
    // controller must change its record in place and not swap it for another.
    GameData& d = *gc->GetGameData();
    jd::LogCapture log;
    // Reaching the limit is not an error: the first call goes from INT32_MAX - 1 to INT32_MAX
    // silently, and only the second, which has no room left, logs.
    d.level = INT32_MAX - 1;
    gc->IncreaseLevel();
    EXPECT_EQ(d.level, INT32_MAX);
    EXPECT_EQ(log.ErrorCount(), 0);
    gc->IncreaseLevel();
    EXPECT_EQ(d.level, INT32_MAX);
    EXPECT_EQ(log.Count("The level counter is at its limit"), 1);
    gc->DebugIncreaseLevel();
    EXPECT_EQ(d.level, INT32_MAX);
    d.AttemptCount = INT32_MAX;
    gc->RestartLevel();
    EXPECT_EQ(d.AttemptCount, INT32_MAX);
    EXPECT_EQ(log.Count("The attempt counter is at its limit"), 1);
    d.money = INT32_MAX - 5;
    gc->AddMoney(100);
    EXPECT_EQ(d.money, INT32_MAX);
    EXPECT_EQ(log.Count("The money counter is at its limit"), 1);
    d.money = 10;
    // A negative price is below the balance, so it is accepted, and subtracting it adds money: 10
    // + 2147483648 is 2147483658, past the limit of 2147483647, so the balance stops there.
    EXPECT_TRUE(gc->SpendMoney(INT32_MIN));
    EXPECT_EQ(d.money, INT32_MAX);
    EXPECT_EQ(log.Count("The money counter is at its limit"), 2);
}

TEST_F(GameControllerTest, MisuseLogsItsLineAndChangesNothing) {
    jd::LogCapture log;
    jd::Scene scene;
    GameController* gc = MakeController(scene, [](GameController& g) { g.autoStart = false; });
    Counts n;
    n.Attach(*gc);
    // Clearing after each check keeps an earlier line from satisfying a later one, and lets the
    // ErrorCount below cover just the two silent calls.
    auto expectLine = [&](const char* line) {
        EXPECT_TRUE(log.Contains(line)) << line;
        log.Clear();
    };
    gc->PauseGame();
    expectLine("You can't pause the game before you start it.");
    gc->ContinueGame();
    expectLine("You can't continue the game before you start it.");
    gc->CompleteGame();  // not started: silent
    gc->LoseGame();
    EXPECT_EQ(log.ErrorCount(), 0);
    EXPECT_EQ(n.complete + n.fail, 0);

    gc->StartGame();
    gc->StartGame();
    expectLine("Game is already started.");
    EXPECT_EQ(n.start, 1);
    gc->ContinueGame();
    expectLine("Game is not paused yet");
    gc->PauseGame();
    gc->PauseGame();
    expectLine("Game is already paused.");
    EXPECT_EQ(n.pause, 1);
    EXPECT_EQ(n.cont, 0);
}

TEST_F(GameControllerTest, CompletionReportsWhileStartedSavesAlwaysAndLeavesPauseSet) {
    jd::Scene scene;
    GameController* gc = MakeController(scene, [](GameController& g) {
        g.autoStart = false;
        g.autoSave = false;
    });
    bool startedDuringEvent = false;
    // Reads the flag from inside the event, since by the time CompleteGame returns it is already
    // false.
    gc->onComplete.AddListener([&] { startedDuringEvent = gc->isGameStarted; });
    gc->StartGame();
    gc->PauseGame();
    gc->score = 12;
    gc->GetGameData()->money = 99;
    gc->CompleteGame();
    EXPECT_TRUE(startedDuringEvent);
    EXPECT_FALSE(gc->isGameStarted);
    EXPECT_TRUE(gc->isGamePaused);
    EXPECT_EQ(gc->score, 0);
    EXPECT_EQ(OnDisk(gc)->money, 99);  // saved whatever autoSave says

    jd::LogCapture log;
    gc->StartGame();
    gc->PauseGame();  // the pause flag survived the end of play
    EXPECT_TRUE(log.Contains("Game is already paused."));

    int fails = 0;
    gc->onFail.AddListener([&] { ++fails; });
    // The first call ends the play begun above; the second finds the game not started and raises
    // nothing, so one fail is counted.
    gc->LoseGame();
    gc->LoseGame();
    EXPECT_EQ(fails, 1);
}

TEST_F(GameControllerTest, RestartDuringPlayCountsAnAttemptReloadsAndDoesNotStartAgain) {
    jd::LogCapture log;
    jd::Scene scene;
    GameController* gc = MakeController(scene);
    // One frame lets autoStart begin play. Counts is attached after it, so the start count of 0
    // below speaks of the restart alone.
    Run(scene, 1);  // autoStart
    ASSERT_TRUE(gc->isGameStarted);
    Counts n;
    n.Attach(*gc);
    gc->GetGameData()->level = 3;
    gc->RestartLevel();
    EXPECT_EQ(gc->GetGameData()->AttemptCount, 2);
    EXPECT_EQ(n.levelChanged, std::vector<int>{3});
    EXPECT_EQ(n.restart, 1);
    EXPECT_EQ(n.start, 0);
    EXPECT_TRUE(log.Contains("Game is already started."));
    EXPECT_EQ(OnDisk(gc)->AttemptCount, 1);  // a restart never saves
}

TEST_F(GameControllerTest, IncreaseLevelResetsAttemptsBeforeListenersHearOfIt) {
    jd::Scene scene;
    GameController* gc = MakeController(scene, [](GameController& g) { g.autoStart = false; });
    gc->GetGameData()->AttemptCount = 5;
    int seenAttempts = 0, seenLevel = -1;
    bool savedBeforeEvent = false;
    // The listener looks at memory and disk while the event is being raised, which pins the order:
    // attempts go from 5 back to 1, the record is saved, then listeners are told. The -1 would
    // show that the listener never ran.
    gc->onLevelChanged.AddListener([&](int32_t level) {
        seenAttempts = gc->GetGameData()->AttemptCount;
        seenLevel = level;
        savedBeforeEvent = OnDisk(gc)->level == 1;
    });
    gc->IncreaseLevel();
    EXPECT_EQ(seenAttempts, 1);
    EXPECT_EQ(seenLevel, 1);
    EXPECT_TRUE(savedBeforeEvent);
}

TEST_F(GameControllerTest, DebugDecreaseAtLevelZeroStillSavesRaisesAndRestartsPlay) {
    jd::Scene scene;
    GameController* gc = MakeController(scene);
    Run(scene, 1);
    Counts n;
    n.Attach(*gc);
    gc->GetGameData()->money = 5;  // only in memory so far
    // The level cannot go below 0, yet the event still carries 0, and the money of 5 reaching the
    // disk proves the save.
    gc->DebugDecreaseLevel();
    EXPECT_EQ(gc->GetLevel(), 0);
    EXPECT_EQ(n.levelChanged, std::vector<int>{0});
    EXPECT_EQ(n.start, 1);  // play had been stopped, so it starts again
    EXPECT_TRUE(gc->isGameStarted);
    EXPECT_EQ(OnDisk(gc)->money, 5);
}

TEST_F(GameControllerTest, DebugKeysActOnTheFirstMatchingKeyOfTheFrame) {
    jd::Scene scene;
    GameController* gc = MakeController(scene);
    Counts n;
    n.Attach(*gc);
    // Frame 1 starts play; then D, D, A, then R with A and D in the same frame (R wins).
    PressKeys(scene, {{}, {'d'}, {'d'}, {'a'}, {'d', 'a', 'r'}});
    Run(scene, 5);
    EXPECT_EQ(gc->GetLevel(), 1);
    // The levels run 1, 2, 1, and the last 1 comes from the restart, which announces the level
    // without changing it. Each level change sets the attempts to 1, so one restart leaves 2.
    EXPECT_EQ(n.levelChanged, (std::vector<int>{1, 2, 1, 1}));
    EXPECT_EQ(n.restart, 1);
    EXPECT_EQ(gc->GetGameData()->AttemptCount, 2);
}

TEST_F(GameControllerTest, LevelMoneyComesFromTheTableAndPastTheEndFromItsLastEntry) {
    jd::Scene scene;
    GameController* gc = MakeController(scene);
    gc->moneyPerLevel.asset = std::make_shared<MoneyPerLevel>(MoneyPerLevel{{10, 20, 30}});
    // With three entries, level 2 is the last one inside the table; 3 is the first past it.
    const std::pair<int, int> cases[] = {{0, 10}, {2, 30}, {3, 30}, {50, 30}};
    for (auto [level, money] : cases) {
        gc->GetGameData()->level = level;
        EXPECT_EQ(gc->GetLevelMoney(), money) << "level " << level;
    }
}

TEST_F(GameControllerTest, PauseResumeQuitAndDestructionSaveOnlyWithAutoSave) {
    for (bool autoSave : {true, false}) {
        SCOPED_TRACE(autoSave ? "autoSave" : "no autoSave");
        // Without this the second pass would load the 50 saved by the first, and its expected 0
        // could not hold. The first pass's scene is gone by now, so nothing writes the file again.
        std::filesystem::remove(SaveLoadController::SavePath());
        jd::Scene scene;
        GameController* gc = MakeController(scene, [&](GameController& g) { g.autoSave = autoSave; });
        int m = 0;
        // Each step stores a new amount, 1, 2, then 3, so a file left by the step before cannot
        // pass for a new save. With autoSave off, the file keeps the 0 of the fresh record written
        // at creation.
        auto step = [&](auto&& action) {
            gc->GetGameData()->money = ++m;
            action();
            EXPECT_EQ(SaveLoadController::LoadData()->money, autoSave ? m : 0);
        };
        step([&] { scene.SendApplicationPause(true); });
        step([&] { scene.SendApplicationPause(false); });
        step([&] { scene.SendApplicationQuit(); });
        gc->GetGameData()->money = 50;
        // The node is torn down during the next frame, so the frame must run before the file is
        // checked.
        jd::Destroy(gc->GetNode());
        Run(scene, 1);
        EXPECT_EQ(SaveLoadController::LoadData()->money, autoSave ? 50 : 0);
    }
}

}  // namespace
}  // namespace game::testing
