/*
 * Moves the menu panel and its backdrop with two separately named tweens, and relays upgrade
 * announcements to listeners. Opening and closing are mirror images: set the open flag, switch the
 * backdrop, then slide the panel to the matching position. Each new tween first kills the one
 * running under the same id, so quick taps on open and close do not leave two tweens pulling at
 * one property.
 */
#include "game/upgrades/upgrade_controller.h"

#include "engine/tween/tween.h"
#include "game/core/game_controller.h"

namespace game {

namespace {
constexpr const char* kMenuAnimation = "MenuAnimation";
constexpr const char* kBackdropAnimation = "MenuBackdrop";
constexpr float kBackdropFade = 0.2f;  // seconds
constexpr int32_t kDevelopmentMoney = 3000;
}  // namespace

void UpgradeController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("OnUpgrade", OnUpgrade);
    v.Field("OnUpgradeInitialization", OnUpgradeInitialization);
    v.Field("_upgradeMenu", _upgradeMenu);
    v.Field("_openPosition", _openPosition);
    v.Field("_closePosition", _closePosition);
    v.Field("_animationSpeed", _animationSpeed);
    v.Field("_backdrop", _backdrop);
    v.Field("_backdropAlpha", _backdropAlpha);
}

void UpgradeController::RaiseUpgradeInitializatonEvent(jd::Node* upgradeObject, std::type_index upgradeType) {
    // The source has to be stored before Invoke, since the event carries no arguments and
    // listeners ask UpgradeAs which upgrade it is about.
    _upgradeObject = jd::Ref<jd::Node>(upgradeObject);
    _upgradeType = upgradeType;
    OnUpgradeInitialization.Invoke();
}

void UpgradeController::RaiseUpgradeEvent(jd::Node* upgradeObject, std::type_index upgradeType) {
    _upgradeObject = jd::Ref<jd::Node>(upgradeObject);
    _upgradeType = upgradeType;
    OnUpgrade.Invoke();
}

void UpgradeController::OpenUpgradeMenu() {
    open_ = true;
    ShowBackdrop(true);
    Animate(_openPosition);
}

void UpgradeController::CloseUpgradeMenu() {
    open_ = false;
    ShowBackdrop(false);
    Animate(_closePosition);
}

void UpgradeController::Animate(float targetPos) {
    jd::tween::Kill(kMenuAnimation);  // the panel stays where it is and turns from there
    jd::RectNode* menu = _upgradeMenu.Get();
    if (!menu) return;
    // With speed-based timing the third argument is a speed, not a duration: at 2000 units per
    // second, a panel 1000 units from its target takes half a second, and one turned around midway
    // takes less.
    jd::tween::AnchoredPositionY(menu->GetNode(), targetPos, _animationSpeed)
        .SetSpeedBased()
        .SetEase(jd::Ease::Linear)
        .SetId(kMenuAnimation);
}

void UpgradeController::AddMoney() {
    if (GameController* gc = GameController::Request()) gc->AddMoney(kDevelopmentMoney);
}

// The backdrop takes touches from the moment the menu opens and gives them back the moment it
// starts closing; only its colour fades.
void UpgradeController::ShowBackdrop(bool show) {
    jd::Image* backdrop = _backdrop.Get();
    if (!backdrop) return;
    // A closing fade left running would deactivate the node at its end, even though the menu had
    // been opened again meanwhile.
    jd::tween::Kill(kBackdropAnimation);
    jd::Node* node = backdrop->GetNode();
    if (show) {
        // Only an inactive backdrop starts from transparent. One that is still fading out is
        // active, and brightens again from its present alpha without a jump.
        if (!node->ActiveSelf()) backdrop->SetAlpha(0);
        node->SetActive(true);
    }
    backdrop->raycastTarget = show;
    // The callbacks outlive this call, so they hold a Ref and test it before each use in case the
    // image is destroyed during the fade.
    jd::Ref<jd::Image> ref(backdrop);
    jd::tween::AlphaTo(
        [ref] {
            return ref ? ref->GetColor() : jd::Color{0, 0, 0, 0};
        },
        [ref](jd::Color c) {
            if (ref) ref->SetColor(c);
        },
        show ? _backdropAlpha : 0.f, kBackdropFade)
        .SetTarget(backdrop)
        .SetId(kBackdropAnimation)
        .OnComplete([ref, show] {
            // Deactivating waits for the end of the fade, otherwise the backdrop would vanish at
            // once. It also sets up the alpha reset at the next opening.
            if (ref && !show) ref->GetNode()->SetActive(false);
        });
}

}  // namespace game
