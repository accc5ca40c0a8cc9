/*
 * Runs short sessions of a three-service scene and checks which level events reach the analytics
 * file and the report lists in GameData. Each Session loads the scene and runs one frame; the
 * tests then drive the GameController. The lists are kept in the save, so a later Session on the
 * same folder continues them. Reported levels count from one: saved level 4 goes out as 5.
 */
#include "game/core/tarvo_pellix.h"

#include "game/core/level_controller.h"
#include "session_fixture.h"

namespace game::testing {
namespace {

using PublisherBridgeTest = SessionTest;

// The main scene's services in their authored order: the bridge is created after GameController
// and still hears the first start of the run.
constexpr const char* kServices = R"({ "nodes": [
  { "name": "GameController", "components": [{ "type": "GameController" }] },
  { "name": "LevelController", "components": [{ "type": "LevelController", "autoLoad": false }] },
  { "name": "TarvoPellix", "components": [{ "type": "TarvoPellix" }] }
]})";

// The save is written before the scene loads, and muteInDebug is set before the first frame, which
// already sends the first start. A negative savedLevel writes no save.
struct Session {
    jd::Scene scene;
    GameController* gc = nullptr;
    explicit Session(int savedLevel = -1, bool muteInDebug = true) {
        if (savedLevel >= 0) {
            GameData d;
            d.level = savedLevel;
            SaveLoadController::SaveData(&d);
        }
        EXPECT_TRUE(jd::LoadSceneJson(scene, kServices, "services.json"));
        scene.FindObjectOfType<TarvoPellix>()->muteInDebug = muteInDebug;
        gc = GameController::Instance();
        scene.Frame(kFrame);  // first frame: listeners attach, then play starts
    }
};

TEST_F(PublisherBridgeTest, FirstStartOfARunReachesTheAnalyticsFileAsLevelOne) {
    Session run;
    auto lines = Analytics();
    ASSERT_FALSE(lines.empty()) << "the bridge attached after play had started";
    EXPECT_EQ(lines[0]["event"], "level_started");
    EXPECT_EQ(lines[0]["level"], 1);
    EXPECT_EQ(run.gc->GetGameData()->levelStartEventLevels, (jd::IntList{1}));
}

// In the second run level 5 is already on the saved lists, so only the start of level 6 is new.
TEST_F(PublisherBridgeTest, StartsAndCompletionsGoOutOncePerSaveFile) {
    {
        Session first(4);
        first.gc->CompleteGame();  // saves the report log with it
        first.gc->RestartLevel();  // play starts again: level 5 was reported already
    }
    {
        Session second;  // a new run on the same save file
        second.gc->CompleteGame();
        second.gc->IncreaseLevel();
    }
    EXPECT_EQ(Reported("level_started"), (std::vector<int>{5, 6}));
    EXPECT_EQ(Reported("level_completed"), (std::vector<int>{5}));
}

// Failures are not filtered for repeats: two restarts and one loss give three entries.
TEST_F(PublisherBridgeTest, EveryFailureAndRestartIsReportedAndLogged) {
    Session run(2);
    run.gc->RestartLevel();
    run.gc->RestartLevel();
    run.gc->LoseGame();
    EXPECT_EQ(Reported("level_failed"), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(run.gc->GetGameData()->levelFailEventLevels, (jd::IntList{3, 3, 3}));
}

TEST_F(PublisherBridgeTest, MuteInDebugSilencesDevelopmentBuildsOnly) {
    struct Case {
        bool mute, development, reports;
    } cases[] = {{true, true, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "muteInDebug " << c.mute << ", development " << c.development);
        // A save left by the previous case would list level 1 as reported and suppress its events.
        std::filesystem::remove(dir_ / "analytics.jsonl");
        std::filesystem::remove(SaveLoadController::SavePath());
        jd::app::SetDevelopmentBuild(c.development);
        Session run(-1, c.mute);
        run.gc->CompleteGame();
        run.gc->RestartLevel();
        const GameData& d = *run.gc->GetGameData();
        // The three are start, completion and the failure caused by RestartLevel; the second start
        // of level 1 is a repeat. A muted run adds nothing to the lists either.
        const size_t expected = c.reports ? 3 : 0;
        EXPECT_EQ(Analytics().size(), expected);
        EXPECT_EQ(
            d.levelStartEventLevels.Count() + d.levelEndEventLevels.Count() + d.levelFailEventLevels.Count(),
            expected);
    }
}

}  // namespace
}  // namespace game::testing
