#pragma once
// The follow marker: sits 2 units below the published height, which it clamps to 13 at most.
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace game {

class FollowLowestLiquid : public jd::Behaviour {
public:
    float y = 0;

    static constexpr float kHighest = 13.f;
    static constexpr float kBelow = 2.f;

    void Visit(jd::FieldVisitor& v) override;
    void LateUpdate() override;
};

}  // namespace game
