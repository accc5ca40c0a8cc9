/*
 * Turns game events into overlay changes and runs the change from one level to the next. Start
 * subscribes to the level, game and input controllers, whose handlers switch nodes and set text.
 * Level changes go the other way: IncreaseLevel and RestartLevel hand a GameController method to
 * Transition, which calls it behind the opaque fade image. The level-loaded event then resets the
 * overlays for the new round.
 */
#include "game/ui/ui_controller.h"

#include <string>

#include "engine/camera/virtual_camera.h"
#include "engine/tween/tween.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/services/haptic_feedback_controller.h"
#include "game/services/input_controller.h"
#include "game/ui/stars.h"

namespace game {

void UIController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("tutorialType", tutorialType);
    v.Field("tutorials", tutorials);
    v.Field("fadeOnComplete", fadeOnComplete);
    v.Field("inGameUIObjects", inGameUIObjects);
    v.Field("levelEndUIObjects", levelEndUIObjects);
    v.Field("winScreen", winScreen);
    v.Field("loseScreen", loseScreen);
    v.Field("tapToPlay", tapToPlay);
    v.Field("levelEndFadeImage", levelEndFadeImage);
    v.Field("moneyText", moneyText);
    v.Field("tutorialParent", tutorialParent);
    v.Field("hapticImage", hapticImage);
    v.Field("restartButton", restartButton);
    v.Field("levelText", levelText);
}

// An unassigned or destroyed node is skipped, so the handlers can list their overlays without
// checking each one.
void UIController::Show(const jd::Ref<jd::Node>& node, bool on) {
    if (jd::Node* n = node.Get()) n->SetActive(on);
}

void UIController::Start() {
    _inputController = jd::Ref<InputController>(InputController::Request());
    gameController = jd::Ref<GameController>(GameController::Request());
    levelController = jd::Ref<LevelController>(LevelController::Request());
    _starController = jd::Ref<StarController>(StarController::Request());
    if (LevelController* lc = levelController.Get()) {
        lc->onLevelLoaded.AddListener(this, [this] { OnLevelLoaded(); });
        // The money text is otherwise refreshed only when money changes or a coin bounce ends, so
        // a load has to fill it in as well.
        lc->onLevelLoaded.AddListener(this, [this] { SetMoneyText(); });
    }
    if (GameController* gc = gameController.Get()) {
        gc->onComplete.AddListener(this, [this] { LevelComplete(); });
        gc->onFail.AddListener(this, [this] { OnFail(); });
        gc->onMoneyChanged.AddListener(this, [this] { SetMoneyText(); });
    }
    if (InputController* in = _inputController.Get())
        in->onTouchStarted.AddListener(this, [this](jd::Vector3 p) { FirstTouch(p); });
    if (jd::Button* b = restartButton.Get()) b->onClick.AddListener(this, [this] { RestartLevel(); });
}

// The position is ignored: a touch anywhere starts play. No record of earlier touches is kept, as
// hiding the two nodes again leads to the same state.
void UIController::FirstTouch(jd::Vector3) {
    Show(tutorialParent, false);
    // Play has begun: the prompt goes with the hint.
    Show(tapToPlay, false);
}

void UIController::ActivateTutorials(bool active) {
    Show(tutorialParent, active);
}

// Both result screens are set explicitly, here and in OnFail, so the outcome does not depend on
// which one the previous level left showing.
void UIController::LevelComplete() {
    Show(inGameUIObjects, false);
    Show(levelEndUIObjects, true);
    Show(winScreen, true);
    Show(loseScreen, false);
}

void UIController::OnFail() {
    Show(inGameUIObjects, false);
    Show(levelEndUIObjects, true);
    Show(winScreen, false);
    Show(loseScreen, true);
}

void UIController::OnLevelLoaded() {
    GameController* gc = gameController.Get();
    // In 64 bits: a saved level may be any 32-bit number.
    const int64_t shown = static_cast<int64_t>(gc ? gc->GetLevel() : 0) + 1;
    // Levels count from 0 but are shown from 1: level 0 reads "LEVEL 1", and 2147483647 reads
    // "LEVEL 2147483648" instead of overflowing.
    if (jd::Text* t = levelText.Get()) t->SetText("LEVEL " + std::to_string(shown));
    Show(inGameUIObjects, true);
    Show(levelEndUIObjects, false);
    Show(tapToPlay, true);
    Show(tutorialParent, true);
    if (StarController* s = _starController.Get()) s->ResetStars();
    for (const Tutorials& t : tutorials) {
        // Each entry is hidden before the match is tested, so scenes left on by the authoring or
        // an earlier type are cleared. If two entries share a node, the later one decides.
        Show(t.tutorialScene, false);
        if (t.tutorial == tutorialType) Show(t.tutorialScene, true);
    }
}

void UIController::SwitchOffLevelCameras() {
    LevelController* lc = levelController.Get();
    jd::Node* root = lc ? lc->CurrentLevelObject() : nullptr;
    if (!root) return;
    for (jd::VirtualCamera* cam : root->GetComponentsInChildren<jd::VirtualCamera>(false))
        cam->GetNode()->SetActive(false);
}

// Shared by both level changes, with the GameController method to call passed as a member pointer.
// Counted from the press, the image is opaque at 1.0 s, the level changes at 1.2 s and the screen
// is clear at 2.2 s.
void UIController::Transition(void (GameController::*change)(), int32_t level) {
    if (!fadeOnComplete) {
        // Without the fade everything happens within this call: nothing is prepared ahead and
        // InTransition is not affected.
        SwitchOffLevelCameras();
        if (GameController* gc = gameController.Get()) (gc->*change)();
        return;
    }
    jd::Image* fade = levelEndFadeImage.Get();
    if (!fade) return;
    // A counter, not a flag, because a second transition can start while one is running;
    // InTransition stays true until the last has cleared.
    ++transitions_;
    // The next level is made over the frames to opaque, so the change has only to show it.
    if (LevelController* lc = levelController.Get()) lc->PrepareLevel(level);
    // The tweens outlast this call, so their accessors hold a reference and check it: with the
    // image gone, reading gives transparent black and writing does nothing.
    jd::Ref<jd::Image> image(fade);
    auto get = [image] { return image ? image->GetColor() : jd::Color{0, 0, 0, 0}; };
    auto set = [image](jd::Color c) {
        if (jd::Image* i = image.Get()) i->SetColor(c);
    };
    jd::tween::AlphaTo(get, set, 1.f, kFadeSeconds)
        .SetTarget(fade)
        .OnComplete([this, get, set, fade, change] {
            // Done once the screen is opaque, so the switch is not seen, and before the change,
            // while the current level object is still the old one.
            SwitchOffLevelCameras();
            jd::tween::AlphaTo(get, set, 0.f, kFadeSeconds)
                .SetTarget(fade)
                .SetDelay(kOpaqueHold)
                .OnStart([this, change] {
                    if (GameController* gc = gameController.Get()) (gc->*change)();
                })
                .OnComplete([this] { --transitions_; });
        });
}

void UIController::IncreaseLevel() {
    const GameController* gc = gameController.Get();
    // The level passed for preparation must be the one the change will load: the next level here,
    // the current one in RestartLevel.
    Transition(&GameController::IncreaseLevel, gc ? gc->NextLevel() : 0);
}
void UIController::RestartLevel() {
    const GameController* gc = gameController.Get();
    Transition(&GameController::RestartLevel, gc ? gc->GetLevel() : 0);
}

void UIController::SetMoneyText() {
    GameController* gc = gameController.Get();
    const GameData* data = gc ? gc->GetGameData() : nullptr;
    // Shows "x0" while there is no game data.
    if (jd::Text* t = moneyText.Get()) t->SetText("x" + std::to_string(data ? data->money : 0));
}

void UIController::MuteHaptic() {
    HapticFeedbackController* h = HapticFeedbackController::Request();
    jd::Image* icon = hapticImage.Get();
    if (!h || !icon) return;
    const float v = h->mute ? 1.f : 0.5f;
    icon->SetColor({v, v, v, 1});
}

void UIController::SetStars(int32_t count) {
    // Passed on to the star row, so callers such as LevelRewards need to know only this
    // controller.
    if (StarController* s = _starController.Get()) s->SetStars(count);
}

}  // namespace game
