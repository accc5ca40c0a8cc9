// The touch carver's per-frame step: the first finger on the screen, converted to terrain
// coordinates through the main camera at the ground's depth, cuts a circle when it goes down and
// a capsule once it has moved far enough, and a last capsule to where it lifts. It carves
// whatever the session state and whether or not the finger is over a widget.
#include "game/terrain/carve_shapes.h"
#include "game/terrain/touch_utility.h"

namespace game {

void RuntimeCircleClipper::OnEnable() {
    if (jd::Scene* s = GetScene()) jd::input::System(*s);
}

void RuntimeCircleClipper::Update() { UpdateTouch(); }

void RuntimeCircleClipper::UpdateTouch() {
    const bool lifted = TouchUtility::TouchCount() < 1 || TouchUtility::GetTouch(0).phase == jd::TouchPhase::Ended ||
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
    if (phase != CarvePhase::Began && phase != CarvePhase::Moved && phase != CarvePhase::Ended) return;
    jd::Camera* camera = mainCamera_.Get();
    DestructibleTerrain* t = terrain.Get();
    if (!camera || !t) return;
    const jd::Vector3 world = camera->ScreenToWorldPoint({touch.position.x, touch.position.y, -cameraZPos_});
    HandleTouch(phase, jd::Vector2(world.x, world.y) - t->GetPositionOffset());
}

}  // namespace game
