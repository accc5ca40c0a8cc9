#pragma once
// UIButtonController: the continue and restart buttons of the level-end overlay. Each press starts
// the screen flow's transition and then disables its own button until the next level has loaded,
// so a second press during the fade does nothing; the other button stays enabled.
#include "engine/core/fields.h"
#include "engine/ui/widgets.h"
#include "game/core/singleton.h"

namespace game {

class GameController;
class UIController;

class UIButtonController : public Singleton<UIButtonController> {
public:
    jd::Ref<jd::Button> continueButton;
    jd::Ref<jd::Button> restartButton;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;

    void ContinueButton();
    void RestartLevel();

private:
    jd::Ref<GameController> gameController;
    jd::Ref<UIController> uiController;
};

}  // namespace game
