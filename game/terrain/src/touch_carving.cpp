// The touch carver's per-frame step: the first finger on the screen, converted to terrain
// coordinates through the main camera at the ground's depth, cuts a circle when it goes down and
// a capsule once it has moved far enough, and a last capsule to where it lifts. It carves
// whatever the session state, but not a touch that went down on a widget (a button, the open
// upgrade menu and its backdrop): that touch belongs to the interface until it lifts.
#include <cstdio>

#include "engine/core/log.h"
#include "engine/ui/widgets.h"
#include "game/terrain/carve_shapes.h"
#include "game/terrain/touch_utility.h"
#include "game/upgrades/upgrade_controller.h"
#include "game/upgrades/upgrades.h"

namespace game {

void RuntimeCircleClipper::Start() {
    authoredDiameter_ = diameter;
    UpgradeController* uc = UpgradeController::Instance();
    if (!uc) return;
    // Every upgrade announces itself after each level load and after each purchase.
    auto apply = [this] {
        UpgradeController* c = UpgradeController::Instance();
        WiderDigUpgrade* wider = c ? c->UpgradeAs<WiderDigUpgrade>() : nullptr;
        if (!wider || wider->GetTiers().empty() || wider->GetTiers()[0].Value <= 0) return;
        // The tiers are widths for a level authored at the first tier's width; other levels scale.
        SetDiameter(authoredDiameter_ * wider->CurrentTier().Value / wider->GetTiers()[0].Value);
    };
    onUpgradeInitialization_ = uc->OnUpgradeInitialization.AddListener(this, apply);
    onUpgrade_ = uc->OnUpgrade.AddListener(this, apply);
}

void RuntimeCircleClipper::OnDestroy() {
    if (UpgradeController* uc = UpgradeController::Instance()) {
        uc->OnUpgradeInitialization.RemoveListener(onUpgradeInitialization_);
        uc->OnUpgrade.RemoveListener(onUpgrade_);
    }
}

void RuntimeCircleClipper::SetDiameter(float value) {
    if (value <= 0) return;
    if (value != diameter) {
        char line[48];
        std::snprintf(line, sizeof line, "Dig diameter %.2f", static_cast<double>(value));
        jd::LogInfo(line);
    }
    diameter = value;
    radius_ = value * 0.5f;
}

void RuntimeCircleClipper::OnEnable() {
    if (jd::Scene* s = GetScene()) jd::input::System(*s);
}

void RuntimeCircleClipper::Update() {
    UpdateTouch();
}

void RuntimeCircleClipper::UpdateTouch() {
    const bool lifted = TouchUtility::TouchCount() < 1 ||
                        TouchUtility::GetTouch(0).phase == jd::TouchPhase::Ended ||
                        TouchUtility::GetTouch(0).phase == jd::TouchPhase::Canceled;
    if (TouchUtility::TouchCount() >= 1) CarveTouch(TouchUtility::GetTouch(0));
    // After the lift's own last cut.
    if (lifted && cutting_) {
        cutting_ = false;
        onRelease.Invoke();
    }
}

void RuntimeCircleClipper::CarveTouch(const jd::Touch& touch) {
    const auto phase = static_cast<CarvePhase>(touch.phase);
    touchPhase_ = phase;
    if (phase == CarvePhase::Began) {
        const UpgradeController* uc = UpgradeController::Instance();
        ignoringTouch_ = jd::ui::IsPointerOverWidget(touch.position) || (uc && uc->IsMenuOpen());
    }
    if (ignoringTouch_) {
        if (phase == CarvePhase::Ended || phase == CarvePhase::Canceled) ignoringTouch_ = false;
        return;
    }
    if (phase != CarvePhase::Began && phase != CarvePhase::Moved && phase != CarvePhase::Ended) return;
    jd::Camera* camera = mainCamera_.Get();
    DestructibleTerrain* t = terrain.Get();
    if (!camera || !t) return;
    const jd::Vector3 world = camera->ScreenToWorldPoint({touch.position.x, touch.position.y, -cameraZPos_});
    HandleTouch(phase, jd::Vector2(world.x, world.y) - t->GetPositionOffset());
}

}  // namespace game
