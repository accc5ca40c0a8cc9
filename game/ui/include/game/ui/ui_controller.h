#pragma once
// UIController: switches the main scene's overlays as a level is loaded, played, won or lost, and
// runs the faded transition between levels. A scene singleton; every widget is authored in the
// main scene's interface, this controller only shows, hides, fills and fades them.
//
//   moment           in-game   level-end  win    lose   tutorial  tap-to-play
//   level loaded     shown     hidden     -      -      shown     shown
//   first touch      -         -          -      -      hidden    hidden
//   level completed  hidden    shown      shown  hidden  -        -
//   level failed     hidden    shown      hidden shown   -        -
//
// The transition (fadeOnComplete): the fade image goes opaque over 1 s, the level's virtual
// cameras are switched off, and 0.2 s later the level changes behind it while it clears over 1 s.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/fields.h"
#include "engine/ui/widgets.h"
#include "game/core/singleton.h"

namespace game {

class GameController;
class LevelController;
class StarController;
class InputController;

class UIController : public Singleton<UIController> {
  public:
    enum class TutorialType { TapToPlay = 0, Swirl = 1, Joystick = 2, None = 3 };
    struct Tutorials {
        TutorialType tutorial = TutorialType::TapToPlay;
        jd::Ref<jd::Node> tutorialScene;
        void Visit(jd::FieldVisitor& v) {
            v.Field("tutorial", tutorial);
            v.Field("tutorialScene", tutorialScene);
        }
    };

    static constexpr float kFadeSeconds = 1.f;
    static constexpr float kOpaqueHold = 0.2f;

    TutorialType tutorialType = TutorialType::TapToPlay;
    std::vector<Tutorials> tutorials;
    bool fadeOnComplete = true;
    jd::Ref<jd::Node> inGameUIObjects;
    jd::Ref<jd::Node> levelEndUIObjects;
    jd::Ref<jd::Node> winScreen;
    jd::Ref<jd::Node> loseScreen;
    jd::Ref<jd::Node> tapToPlay;
    jd::Ref<jd::Image> levelEndFadeImage;
    jd::Ref<jd::Text> moneyText;
    jd::Ref<jd::Node> tutorialParent;
    jd::Ref<jd::Image> hapticImage;
    jd::Ref<jd::Button> restartButton;
    jd::Ref<jd::Text> levelText;

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;

    void ActivateTutorials(bool active);
    void IncreaseLevel();
    void RestartLevel();
    void SetMoneyText();
    void MuteHaptic();
    void SetStars(int32_t count);

    // Listeners; public for the tests.
    void FirstTouch(jd::Vector3 pos);
    void LevelComplete();
    void OnFail();
    void OnLevelLoaded();

    // A transition is running (the fade image is on its way).
    bool InTransition() const { return transitions_ > 0; }

  private:
    // level: the level the change will load, built ahead while the fade runs.
    void Transition(void (GameController::*change)(), int32_t level);
    void SwitchOffLevelCameras();
    static void Show(const jd::Ref<jd::Node>& node, bool on);

    jd::Ref<GameController> gameController;
    jd::Ref<LevelController> levelController;
    jd::Ref<StarController> _starController;
    jd::Ref<InputController> _inputController;
    int transitions_ = 0;
};

}  // namespace game

template <>
struct jd::EnumNames<game::UIController::TutorialType> {
    static constexpr const char* const values[] = {"TapToPlay", "Swirl", "Joystick", "None"};
    static constexpr std::span<const char* const> names{values};
};
