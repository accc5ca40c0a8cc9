#pragma once
// The horizontal reach of a goal: with it on, a particle counts for the goal only when it lies
// within width / 2 of the goal's x (the bottle's body, the creature's width); off, the height
// alone decides, as it always did.
#include "engine/core/fields.h"

namespace game {

struct GoalExtent {
    bool enabled = false;
    float width = 0;  // world units, centred on the goal's world x

    bool Contains(float x, float centreX) const {
        if (!enabled) return true;
        const float d = x - centreX;
        return d <= 0.5f * width && d >= -0.5f * width;
    }
    void Visit(jd::FieldVisitor& v) {
        v.Field("enabled", enabled);
        v.Field("width", width);
    }
};

}  // namespace game
