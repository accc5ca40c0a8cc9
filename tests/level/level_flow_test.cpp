// The end of a level until the screens exist: a completed level moves the game on to the next one.
#include "level_fixture.h"

namespace game::testing {
namespace {

TEST_F(LevelTest, CompletedLevelMovesOnToTheNextLevelAfterTheDelay) {
    GameController* gc = StartGame();
    jd::Node* n = scene.CreateNode("Level Flow");
    n->SetActive(false);
    n->AddComponent<NextLevelOnComplete>()->delay = 2;
    n->SetActive(true);
    Run(2);
    ASSERT_TRUE(gc->isGameStarted);
    gc->CompleteGame();
    EXPECT_EQ(completions, 1);
    Run(118);
    EXPECT_EQ(gc->GetLevel(), 0);
    Run(4);
    EXPECT_EQ(gc->GetLevel(), 1);
}

}  // namespace
}  // namespace game::testing
