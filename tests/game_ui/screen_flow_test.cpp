// The screen flow and the level buttons: what each moment shows, the faded transition, and
// buttons that work once per level.
#include "ui_fixture.h"

namespace game::testing {
namespace {

using ScreenFlowTest = UiTest;

// Two levels of one empty node each, for the loader to build.
void TwoLevels(LevelController& lc) {
    // levelObject points into the template's own node tree, so the level data carries the template
    // along with it.
    for (const char* name : {"L0", "L1"}) {
        auto t = std::make_shared<jd::Template>();
        t->root = std::make_unique<jd::Node>(name);
        auto d = std::make_shared<LevelData>();
        d->levelName = name;
        d->levelObject = jd::Ref<LevelObject>(t->root->AddComponent<LevelObject>());
        d->levelTemplate = t;
        lc.levels.push_back({name, d});
    }
}

TEST_F(ScreenFlowTest, LevelLoadShowsTheOverlayHintAndPromptAndClearsTheStars) {
    Build();
    // The hint and prompt start hidden and the stars filled, the opposite of what a level load
    // must show, so each check below needs a real change.
    gc->GetGameData()->level = 0;
    tutorial->SetActive(false);
    tap->SetActive(false);
    stars->SetStars(3);
    // 100 frames are about 1.67 s, past the third star's pop at 1.5 s.
    Run(100);
    ASSERT_TRUE(stars->_stars[2]->_fill->ActiveSelf());
    ui->LevelComplete();
    EXPECT_FALSE(inGame->ActiveSelf());
    EXPECT_TRUE(levelEnd->ActiveSelf() && win->ActiveSelf());
    EXPECT_FALSE(lose->ActiveSelf());
    // Only the event is raised, without loading a level, so what follows tests the listeners
    // alone. The stored level 0 is shown as "LEVEL 1".
    lc->onLevelLoaded.Invoke();  // as after a restart
    EXPECT_EQ(levelText->GetText(), "LEVEL 1");
    EXPECT_TRUE(inGame->ActiveSelf() && tutorial->ActiveSelf() && tap->ActiveSelf());
    EXPECT_FALSE(levelEnd->ActiveSelf());
    for (auto& s : stars->_stars) EXPECT_FALSE(s->_fill->ActiveSelf() || s->_outline->ActiveSelf());
    EXPECT_EQ(moneyText->GetText(), "x0");  // refreshed right after
    ui->OnFail();
    EXPECT_TRUE(lose->ActiveSelf());
    EXPECT_FALSE(win->ActiveSelf() || inGame->ActiveSelf());
}

TEST_F(ScreenFlowTest, OnlyTheHintOfTheChosenKindShows) {
    Build();
    struct Case {
        UIController::TutorialType type;
        bool tapShown, swirlShown;
    } cases[] = {{UIController::TutorialType::TapToPlay, true, false},
                 {UIController::TutorialType::Swirl, false, true},
                 {UIController::TutorialType::None, false, false}};
    // The cases run on the same UI, so each one also has to hide what the one before it showed:
    // Swirl must turn the tap hint off, and None must turn off the swirl.
    for (const Case& c : cases) {
        ui->tutorialType = c.type;
        lc->onLevelLoaded.Invoke();
        EXPECT_EQ(hintTap->ActiveSelf(), c.tapShown);
        EXPECT_EQ(hintSwirl->ActiveSelf(), c.swirlShown);
    }
}

TEST_F(ScreenFlowTest, FirstTouchHidesTheHintAndThePrompt) {
    Build();
    // Only the hint and the prompt go; the in-game overlay they belong to stays up.
    input->onTouchStarted.Invoke({1, 2, 0});
    EXPECT_FALSE(tutorial->ActiveSelf());
    EXPECT_FALSE(tap->ActiveSelf());
    EXPECT_TRUE(inGame->ActiveSelf());
}

TEST_F(ScreenFlowTest, MoneyTextShowsTheBalanceWithItsSign) {
    Build();
    gc->AddMoney(250);
    EXPECT_EQ(moneyText->GetText(), "x250");
    // 250 - 255 leaves -5: the balance is not held at zero, and the sign follows the "x".
    gc->AddMoney(-255);
    EXPECT_EQ(moneyText->GetText(), "x-5");
}

TEST_F(ScreenFlowTest, WithoutTheFadeTheLevelChangesInThePressFrame) {
    Build(/*fade=*/false);
    TwoLevels(*lc);
    // No frame is run after the press, so the level change has to finish inside this call.
    continueButton->onClick.Invoke();
    EXPECT_EQ(gc->GetLevel(), 1);
    EXPECT_EQ(levelChanges, 1);
    EXPECT_FALSE(lc->IsPreparing());  // nothing to build ahead of
}

TEST_F(ScreenFlowTest, TheFadeChangesTheLevelWhileOpaqueAndClearsAgain) {
    Build();
    TwoLevels(*lc);
    // At 60 frames per second the fade is opaque at frame 60 and holds for 12 frames, so the
    // change falls near frame 72. The stops below are at frames 30, 66, 74 and 136: half faded,
    // inside the hold, just past it, and clear again.
    ui->IncreaseLevel();
    EXPECT_TRUE(lc->IsPreparing());  // the next level, over the fade to opaque
    Run(30);
    // A loose bound, so the check does not depend on the exact fade curve.
    EXPECT_GT(fadeImage->Alpha(), 0.3f);
    EXPECT_EQ(levelChanges, 0);
    Run(30 + 6);  // opaque, then 0.1 s of the hold
    EXPECT_FLOAT_EQ(fadeImage->Alpha(), 1.f);
    EXPECT_EQ(levelChanges, 0);
    Run(8);  // past the 0.2 s hold: the level changes as the fade clears
    EXPECT_EQ(levelChanges, 1);
    EXPECT_EQ(gc->GetLevel(), 1);
    EXPECT_FALSE(lc->IsPreparing());
    ASSERT_NE(lc->CurrentLevelObject(), nullptr);
    // The second level's name shows that the level built during the fade, not the first one,
    // became current.
    EXPECT_EQ(lc->CurrentLevelObject()->Name(), "L1");
    Run(62);
    EXPECT_FLOAT_EQ(fadeImage->Alpha(), 0.f);
    EXPECT_FALSE(ui->InTransition());
}

TEST_F(ScreenFlowTest, ContinueTwiceDuringTheFadeAdvancesOnceAndRestartStaysEnabled) {
    Build();
    Tap(At(continueButton));
    EXPECT_FALSE(continueButton->Interactable());
    EXPECT_TRUE(restartButton->Interactable());
    Run(10);
    // The second tap comes 10 frames into the fade, when the button is already disabled; if it
    // counted, the level would be 2 rather than 1.
    Tap(At(continueButton));
    Run(200);
    EXPECT_EQ(gc->GetLevel(), 1);
    EXPECT_EQ(levelChanges, 1);
    // The load event is what makes the button usable again for the next level.
    lc->onLevelLoaded.Invoke();
    EXPECT_TRUE(continueButton->Interactable());
    EXPECT_TRUE(restartButton->Interactable());
}

TEST_F(ScreenFlowTest, RestartButtonsRestartThroughTheFadeAndReportAFailureOnce) {
    Build();
    gc->StartGame();
    // Read after StartGame, so whatever starting does to the count is not mistaken for the
    // restart's single increment.
    const int attempts = gc->GetGameData()->AttemptCount;
    int restarts = 0;
    gc->onRestart.AddListener([&] { ++restarts; });
    inGameRestart->onClick.Invoke();
    // 140 frames cover the whole transition, which is clear again by frame 136.
    Run(140);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(levelChanges, 1);
    EXPECT_EQ(gc->GetLevel(), 0);
    EXPECT_EQ(gc->GetGameData()->AttemptCount, attempts + 1);
    // The mirror of the continue case: pressing one button disables that button alone, and here no
    // frame has to pass first.
    buttons->RestartLevel();
    EXPECT_TRUE(continueButton->Interactable());
    EXPECT_FALSE(restartButton->Interactable());
}

}  // namespace
}  // namespace game::testing
