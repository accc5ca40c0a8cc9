/*
 * Keeps one menu entry in step with the saved tier and carries out purchases. Start looks up the
 * controllers and widgets, subscribes to their events, then draws the entry for the first time;
 * from then on money changes and purchases lead back to SetUI. Nothing about the tier is cached
 * here: the setters ask GetTierIndex again on each refresh, so the saved record and the table of
 * tiers decide what is shown. A missing widget makes its setter return without effect.
 */
#include "game/upgrades/upgrade.h"

#include <algorithm>

#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/upgrades/upgrade_controller.h"
#include "game/upgrades/upgrade_ui.h"

namespace game {

// The concrete class passes its own typeid, because typeid(*this) in this constructor would still
// give UpgradeBase. The name derived from it is the key of the saved tier, so renaming a class
// loses the tier stored under the old name.
UpgradeBase::UpgradeBase(const std::type_info& upgradeType)
    : _upgradeName(jd::SimpleTypeName(upgradeType)), _upgradeType(upgradeType) {}

void UpgradeBase::Start() {
    if (GameController* gc = GameController::Request()) {
        _gameController = jd::Ref<GameController>(gc);
        gc->onMoneyChanged.AddListener(this, [this] { SetUI(); });
    }
    if (UpgradeController* uc = UpgradeController::Request()) {
        _upgradeController = jd::Ref<UpgradeController>(uc);
        uc->OnUpgrade.AddListener(this, [this] { SetUI(); });
    }
    if (UpgradeUI* ui = GetComponent<UpgradeUI>()) {
        _upgradeUI = jd::Ref<UpgradeUI>(ui);
        ui->AddListenerToBuyButton(this, [this] { IncreaseTierIndex(); });
    }
    if (LevelController* lc = LevelController::Request()) {
        _levelController = jd::Ref<LevelController>(lc);
        lc->onLevelLoaded.AddListener(this, [this] { InitializeUpgrade(); });
    }
    // Marks are added once, here, and are not part of SetUI: each call of SetBraces instantiates
    // further copies. Both calls come after the lookups above because they read the stored widget
    // reference.
    SetBraces();
    SetUI();
}

GameData* UpgradeBase::Data() {
    GameController* gc = _gameController.Get();
    if (!gc) gc = GameController::Instance();  // before the first frame (tools, tests)
    return gc ? gc->GetGameData() : nullptr;
}

int32_t UpgradeBase::GetTierIndex() {
    GameData* data = Data();
    if (!data) return 0;
    data->UpgradeData.Add(_upgradeName, 0);  // no change when the entry exists
    return data->UpgradeData.Get(_upgradeName).value_or(0);
}

int32_t UpgradeBase::TableIndex() {
    // With five tiers a saved 7 gives 4 and a saved -2 gives 0. For an empty table MaxTierIndex is
    // -1, and the inner max keeps the upper bound at 0, since clamp requires bounds in order.
    return std::clamp(GetTierIndex(), 0, std::max(0, MaxTierIndex()));
}

bool UpgradeBase::IsUpgradeAvailable() {
    if (IsMaxTierIndex()) return false;
    const GameData* data = Data();
    // A negative saved index buys its way up from the first tier's successor.
    const int32_t next = std::max(0, CurrentTierIndex()) + 1;
    return data && data->money >= TierPrice(next);
}

void UpgradeBase::IncreaseTierIndex() {
    if (!IsUpgradeAvailable()) return;
    GameData* data = Data();
    if (!data) return;
    // This must pick the same tier as IsUpgradeAvailable, or the price checked and the price
    // charged would differ. A saved 1 buys tier 2 at TierPrice(2).
    const int32_t bought = std::max(0, GetTierIndex()) + 1;
    data->UpgradeData.Set(_upgradeName, bought);
    // Spending raises onMoneyChanged, which refreshes every entry, this one at its new tier.
    if (GameController* gc = _gameController.Get()) gc->SpendMoney(TierPrice(bought));
    // Raised last, so a listener that reads CurrentTier already gets the tier just bought.
    if (UpgradeController* uc = _upgradeController.Get()) uc->RaiseUpgradeEvent(GetNode(), _upgradeType);
}

void UpgradeBase::InitializeUpgrade() {
    if (UpgradeController* uc = _upgradeController.Get())
        uc->RaiseUpgradeInitializatonEvent(GetNode(), _upgradeType);
}

void UpgradeBase::SetUI() {
    SetMoneyText();
    SetBuyText();
    SetFillBar();
    SetBuyButton();
    SetValueText();
}

void UpgradeBase::SetMoneyText() {
    UpgradeUI* ui = _upgradeUI.Get();
    jd::Text* text = ui ? ui->MoneyText() : nullptr;
    if (!text) return;
    text->SetText(IsMaxTierIndex() ? std::string() : "$" + std::to_string(TierPrice(CurrentTierIndex() + 1)));
}

void UpgradeBase::SetBuyText() {
    UpgradeUI* ui = _upgradeUI.Get();
    jd::Text* text = ui ? ui->BuyText() : nullptr;
    if (!text) return;
    text->SetText(IsMaxTierIndex() ? "MAX" : IsUpgradeAvailable() ? "BUY" : "NEED");
}

void UpgradeBase::SetFillBar() {
    UpgradeUI* ui = _upgradeUI.Get();
    jd::Image* bar = ui ? ui->FillBar() : nullptr;
    if (!bar) return;
    // A table of one tier is maxed from the start; it shows a full bar rather than 0 / 0.
    const int32_t max = MaxTierIndex();
    // Counts steps taken, not tiers owned: with five tiers, index 1 fills 1/4 = 0.25 and index 4
    // fills the bar. The clamp keeps a saved index outside the table from giving a fill outside 0
    // to 1.
    const float fill =
        max > 0 ? static_cast<float>(std::clamp(CurrentTierIndex(), 0, max)) / static_cast<float>(max) : 1.f;
    bar->SetFillAmount(fill);
}

void UpgradeBase::SetBuyButton() {
    UpgradeUI* ui = _upgradeUI.Get();
    jd::Button* button = ui ? ui->BuyButton() : nullptr;
    if (!button) return;
    button->SetInteractable(!IsMaxTierIndex() && IsUpgradeAvailable());
}

void UpgradeBase::SetValueText() {
    UpgradeUI* ui = _upgradeUI.Get();
    jd::Text* text = ui ? ui->ValueText() : nullptr;
    if (!text) return;
    const int32_t now = TableIndex();
    std::string label = ValueLabel(now);
    // An empty label stays empty, so an upgrade that does not override ValueLabel shows no lone
    // arrow. On the last tier the current value stands by itself.
    if (!IsMaxTierIndex() && !label.empty()) label += " \u2192 " + ValueLabel(now + 1);
    text->SetText(label);
}

void UpgradeBase::SetBraces() {
    UpgradeUI* ui = _upgradeUI.Get();
    jd::Image* bar = ui ? ui->FillBar() : nullptr;
    jd::RectNode* brace = ui ? ui->Brace() : nullptr;
    jd::RectNode* barRect = bar ? bar->Rect() : nullptr;
    jd::Scene* scene = GetScene();
    if (!barRect || !brace || !scene) return;
    const float width = barRect->Size().x;
    const int32_t m = MaxTierIndex();
    // Marks stand on the inner steps and the two ends of the bar get none: five tiers on a bar 200
    // wide give m = 4 and marks at 50, 100 and 150. With two tiers or fewer the loop does not run.
    for (int32_t i = 1; i < m; ++i) {
        jd::Node* copy = scene->Instantiate(*brace->GetNode(), barRect->GetNode());
        // The template may be kept inactive in the scene, so each copy is switched on explicitly.
        copy->SetActive(true);
        if (auto* rect = copy->GetComponent<jd::RectNode>()) {
            const float y = rect->AnchoredPosition().y;
            rect->SetAnchoredPosition({width / static_cast<float>(m) * static_cast<float>(i), y});
        }
    }
}

}  // namespace game
