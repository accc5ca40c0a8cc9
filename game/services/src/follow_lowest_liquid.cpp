#include "game/services/follow_lowest_liquid.h"

namespace game {

void FollowLowestLiquid::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("y", y);
}

void FollowLowestLiquid::LateUpdate() {
    if (y > kHighest) y = kHighest;
    jd::Node* n = GetNode();
    const jd::Vector3 p = n->Position();
    n->SetPosition({p.x, y - kBelow, p.z});
}

}  // namespace game
