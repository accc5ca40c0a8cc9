/*
 * Supplies what differs between the concrete upgrades, namely their value labels, and the
 * behaviours that react to upgrade events. CoinBonusReward copies the owned bonus into the session
 * controller when the coin upgrade announces itself, and UpgradeMenu updates the balance and
 * bounces the counters. RegisterUpgradesTypes ties these classes and their button actions to names
 * in the type registry.
 */
#include "game/upgrades/upgrades.h"

#include <cmath>
#include <cstdio>

#include "engine/core/app.h"
#include "engine/core/registry.h"
#include "engine/tween/tween.h"
#include "game/core/game_controller.h"
#include "game/upgrades/upgrade_controller.h"
#include "game/upgrades/upgrade_menu.h"
#include "game/upgrades/upgrade_ui.h"

namespace game {

namespace {
// Two decimals at most, without trailing zeros: 1.25, 1.5, 2.
std::string Short(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    // The decimal point stops the trimming of zeros, so 100 goes from "100.00" to "100." and then
    // "100", not "1". Removing the point has to come second.
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

std::string WiderDigUpgrade::ValueLabel(int32_t i) const {
    // The first tier is the divisor below, so a table whose first value is zero or negative gets
    // no label.
    if (Tiers.empty() || i < 0 || i >= TierCount() || Tiers[0].Value <= 0) return {};
    // Widths are authored to two decimals; rounding them first keeps 1.35 / 1.2 at 112.5 (113%).
    auto cents = [](float v) { return std::round(static_cast<double>(v) * 100.0); };
    const double percent = 100.0 * cents(Tiers[static_cast<size_t>(i)].Value) / cents(Tiers[0].Value);
    return std::to_string(std::lround(percent)) + "%";
}

std::string CoinBonusUpgrade::ValueLabel(int32_t i) const {
    if (i < 0 || i >= TierCount()) return {};
    return "\u00d7" + Short(Tiers[static_cast<size_t>(i)].Value);
}

void CoinBonusReward::Start() {
    if (UpgradeController* uc = UpgradeController::Request()) {
        // The first event applies the owned tier after a level load, the second a tier bought
        // while the level is already running.
        uc->OnUpgradeInitialization.AddListener(this, [this] { Apply(); });
        uc->OnUpgrade.AddListener(this, [this] { Apply(); });
    }
}

void CoinBonusReward::Apply() {
    UpgradeController* uc = UpgradeController::Instance();
    // Both events fire for every kind of upgrade. For one that is not a CoinBonusUpgrade this is
    // null, and the multiplier stays as it was.
    CoinBonusUpgrade* bonus = uc ? uc->UpgradeAs<CoinBonusUpgrade>() : nullptr;
    GameController* gc = GameController::Instance();
    if (!bonus || !gc) return;
    // Assigned rather than multiplied in, so repeated announcements do not compound: going from
    // tier value 1.25 to 1.5 leaves 1.5.
    gc->levelMoneyMultiplier = bonus->CurrentTier().Value;
}

void UpgradeMenu::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("moneyText", moneyText);
    v.Field("bounceOnBuy", bounceOnBuy);
    v.Field("bounceScale", bounceScale);
    v.Field("bounceDuration", bounceDuration);
    v.Field("developmentOnly", developmentOnly);
}

void UpgradeMenu::Start() {
    if (!jd::app::IsDevelopmentBuild())
        for (const jd::Ref<jd::Node>& n : developmentOnly)
            if (jd::Node* node = n.Get()) node->SetActive(false);
    if (GameController* gc = GameController::Request()) {
        _gameController = jd::Ref<GameController>(gc);
        gc->onMoneyChanged.AddListener(this, [this] { SetMoneyText(); });
    }
    if (UpgradeController* uc = UpgradeController::Request())
        uc->OnUpgrade.AddListener(this, [this] { OnPurchase(); });
    // Fills the label at the start, without waiting for a money change. It needs the controller
    // reference stored above.
    SetMoneyText();
}

void UpgradeMenu::SetMoneyText() {
    GameController* gc = _gameController.Get();
    const GameData* data = gc ? gc->GetGameData() : nullptr;
    if (jd::Text* t = moneyText.Get(); t && data) t->SetText(std::to_string(data->money));
}

void UpgradeMenu::OnPurchase() {
    for (const jd::Ref<jd::Node>& ref : bounceOnBuy) {
        jd::Node* node = ref.Get();
        if (!node) continue;
        // A second purchase can arrive in the middle of a bounce. Stopping the node's tweens and
        // resetting its scale makes each bounce start from 1; it also means that a counter
        // authored at another scale ends up at 1.
        jd::tween::KillTarget(node);
        node->SetLocalScale(jd::Vector3(1));
        const float up = bounceDuration;
        // The way back starts from a callback, by which time the node may be gone, hence the Ref.
        // By default the scale goes from 1 to 1.25 in 0.12 seconds and back in another 0.12.
        jd::Ref<jd::Node> keep(node);
        jd::tween::LocalScale(node, bounceScale, up)
            .SetRealTime()
            .SetEase(jd::Ease::OutQuad)
            .OnComplete([keep, up] {
                if (jd::Node* n = keep.Get())
                    jd::tween::LocalScale(n, 1.f, up).SetRealTime().SetEase(jd::Ease::OutBack);
            });
    }
}

void RegisterUpgradesTypes() {
    auto& r = jd::TypeRegistry::Get();
    r.Register<UpgradeUI>("UpgradeUI");
    // The buy action is registered on each concrete upgrade, as the abstract base has no entry of
    // its own. A new upgrade class needs its own lines here.
    r.Register<ExampleUpgrade>("ExampleUpgrade")
        .Method("IncreaseTierIndex", &ExampleUpgrade::IncreaseTierIndex);
    r.Register<WiderDigUpgrade>("WiderDigUpgrade")
        .Method("IncreaseTierIndex", &WiderDigUpgrade::IncreaseTierIndex);
    r.Register<CoinBonusUpgrade>("CoinBonusUpgrade")
        .Method("IncreaseTierIndex", &CoinBonusUpgrade::IncreaseTierIndex);
    r.Register<UpgradeController>("UpgradeController")
        .Method("OpenUpgradeMenu", &UpgradeController::OpenUpgradeMenu)
        .Method("CloseUpgradeMenu", &UpgradeController::CloseUpgradeMenu)
        .Method("AddMoney", static_cast<void (UpgradeController::*)()>(&UpgradeController::AddMoney));
    r.Register<UpgradeMenu>("UpgradeMenu");
    r.Register<CoinBonusReward>("CoinBonusReward");
}

}  // namespace game
