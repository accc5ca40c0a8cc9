/*
 * Exposes the entry's widget references to the field visitor and attaches the buy action; without
 * a buy button, AddListenerToBuyButton does nothing and the action is not kept.
 */
#include "game/upgrades/upgrade_ui.h"

#include "engine/core/fields.h"

namespace game {

void UpgradeUI::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_buyText", _buyText);
    v.Field("_moneyText", _moneyText);
    v.Field("_buyButton", _buyButton);
    v.Field("_fillBar", _fillBar);
    v.Field("_brace", _brace);
    v.Field("_valueText", _valueText);
}

void UpgradeUI::AddListenerToBuyButton(jd::Object* owner, std::function<void()> action) {
    if (jd::Button* b = _buyButton.Get()) b->onClick.AddListener(owner, std::move(action));
}

}  // namespace game
