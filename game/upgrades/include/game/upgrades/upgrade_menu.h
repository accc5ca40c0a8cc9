#pragma once
// The upgrade menu's own feedback, beside the entries: the panel's money label follows the
// balance, and every purchase bounces the money counters. (The purchase's sound and vibration are
// a feedback cue bound to the menu controller's OnUpgrade in scene data.) Development aids in the
// panel show only in development builds.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class GameController;

class UpgradeMenu : public jd::Behaviour {
  public:
    jd::Ref<jd::Text> moneyText;                 // shows the balance; optional
    std::vector<jd::Ref<jd::Node>> bounceOnBuy;  // money counters that bounce on a purchase
    float bounceScale = 1.25f;
    float bounceDuration = 0.12f;                    // seconds up, and as long back, on real time
    std::vector<jd::Ref<jd::Node>> developmentOnly;  // hidden outside development builds (the money button)

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;

    void SetMoneyText();
    void OnPurchase();

  private:
    jd::Ref<GameController> _gameController;
};

}  // namespace game
