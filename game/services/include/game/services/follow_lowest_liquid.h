#pragma once
// The follow marker: sits 2 units below the published height, which it clamps to 13 at most.
//
// A level may frame its view instead (framed): the level camera then looks straight at the marker
// from viewHeight's distance, and the marker stays at viewCenter until the juice front comes within
// bottomMargin of the bottom of the view; from there it goes down with the front, but never below
// lowestCenter. So the nozzle stays on screen until the juice leaves it behind, and the goal
// stays on screen even when juice that misses it falls on.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace game {

class FollowLowestLiquid final : public jd::Behaviour {
  public:
    float y = 0;
    bool framed = false;
    jd::Vector2 viewCenter{0, 4};
    float viewHeight = 23.f;     // world units from the bottom of the screen to the top
    float bottomMargin = 3.f;    // the juice front stays this far above the bottom of the view
    float lowestCenter = -1e9f;  // the view goes no lower (so the goal stays in it)

    // The level camera's distance for viewHeight at a vertical field of view in degrees.
    float CameraDistance(float fieldOfView) const;

    static constexpr float kHighest = 13.f;
    static constexpr float kBelow = 2.f;

    void Visit(jd::FieldVisitor& v) override;
    void LateUpdate() override;
};

}  // namespace game
