#pragma once
// The widgets of one upgrade entry of the menu, on the same node as the upgrade.
#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class UpgradeUI : public jd::Behaviour {
  public:
    void Visit(jd::FieldVisitor& v) override;

    jd::Text* BuyText() const { return _buyText.Get(); }      // "MAX", "BUY" or "NEED"
    jd::Text* MoneyText() const { return _moneyText.Get(); }  // the next tier's price
    jd::Button* BuyButton() const { return _buyButton.Get(); }
    jd::Image* FillBar() const { return _fillBar.Get(); }  // its rectangle's width spaces the tier marks
    jd::RectNode* Brace() const { return _brace.Get(); }   // template of one tier mark
    // Optional: what the upgrade gives now and at the next tier.
    jd::Text* ValueText() const { return _valueText.Get(); }

    // Adds action to the buy button's click; it is skipped once owner is gone.
    void AddListenerToBuyButton(jd::Object* owner, std::function<void()> action);

  private:
    jd::Ref<jd::Text> _buyText;
    jd::Ref<jd::Text> _moneyText;
    jd::Ref<jd::Button> _buyButton;
    jd::Ref<jd::Image> _fillBar;
    jd::Ref<jd::RectNode> _brace;
    jd::Ref<jd::Text> _valueText;
};

}  // namespace game
