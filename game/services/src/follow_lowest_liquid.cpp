/*
 * Moves the marker's node in LateUpdate and works out the camera distance that a framed view
 * needs.
 */
#include "game/services/follow_lowest_liquid.h"

#include <algorithm>
#include <cmath>

namespace game {

void FollowLowestLiquid::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("y", y);
    v.Field("framed", framed);
    v.Field("viewCenter", viewCenter);
    v.Field("viewHeight", viewHeight);
    v.Field("bottomMargin", bottomMargin);
    v.Field("lowestCenter", lowestCenter);
}

// Half the height over the tangent of half the angle: 23 units at 60 degrees give 11.5 / 0.577,
// about 19.9.
float FollowLowestLiquid::CameraDistance(float fieldOfView) const {
    return 0.5f * viewHeight / std::tan(0.5f * fieldOfView * 0.017453292f);
}

void FollowLowestLiquid::LateUpdate() {
    if (framed) {
        // With the defaults this is min(4, y + 8.5): the view starts down below y = -4.5.
        const float follow = std::min(viewCenter.y, y + 0.5f * viewHeight - bottomMargin);
        // The inner min keeps a lowestCenter above viewCenter from raising the view.
        const float centre = std::max(std::min(lowestCenter, viewCenter.y), follow);
        GetNode()->SetPosition({viewCenter.x, centre, GetNode()->Position().z});
        return;
    }
    if (y > kHighest) y = kHighest;
    jd::Node* n = GetNode();
    const jd::Vector3 p = n->Position();
    n->SetPosition({p.x, y - kBelow, p.z});
}

}  // namespace game
