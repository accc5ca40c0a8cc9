/*
 * Connects the two level-end buttons to the screen flow and blocks repeat presses. A press is
 * forwarded to the UI controller and then disables its own button; the level-loaded event enables
 * both again.
 */
#include "game/ui/ui_button_controller.h"

#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/ui/ui_controller.h"

namespace game {

void UIButtonController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("continueButton", continueButton);
    v.Field("restartButton", restartButton);
}

void UIButtonController::Start() {
    gameController = jd::Ref<GameController>(GameController::Request());
    uiController = jd::Ref<UIController>(UIController::Request());
    if (jd::Button* b = continueButton.Get()) b->onClick.AddListener(this, [this] { ContinueButton(); });
    if (jd::Button* b = restartButton.Get()) b->onClick.AddListener(this, [this] { RestartLevel(); });
    // The level controller has to exist when Start runs, as this listener is what makes a pressed
    // button usable again. Both buttons are enabled without checking which was pressed, since
    // either one leads to a load.
    if (LevelController* lc = LevelController::Instance())
        lc->onLevelLoaded.AddListener(this, [this] {
            if (jd::Button* b = continueButton.Get()) b->SetInteractable(true);
            if (jd::Button* b = restartButton.Get()) b->SetInteractable(true);
        });
}

void UIButtonController::ContinueButton() {
    if (UIController* ui = uiController.Get()) ui->IncreaseLevel();
    if (jd::Button* b = continueButton.Get()) b->SetInteractable(false);
}

void UIButtonController::RestartLevel() {
    if (UIController* ui = uiController.Get()) ui->RestartLevel();
    if (jd::Button* b = restartButton.Get()) b->SetInteractable(false);
}

}  // namespace game
