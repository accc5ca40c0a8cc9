#pragma once
// The star rating of a finished level. StarController owns the row: SetStars shows every outline
// at once and pops the earned stars in one after another (star i at d × (i + 1), each pop taking
// d = _animationDuration seconds of scaled time, easing out past full size and back); ResetStars
// clears the row on every level load. A pop already waiting still fills its star after a reset.
#include <cstdint>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "game/core/singleton.h"

namespace game {

class Star : public jd::Behaviour {
public:
    jd::Ref<jd::Node> _fill;
    jd::Ref<jd::Node> _outline;

    void Visit(jd::FieldVisitor& v) override;
    void SetOutline();
    void ResetStar();
    jd::Routine FillStar(float duration, float delay);
};

class StarController : public Singleton<StarController> {
public:
    std::vector<jd::Ref<Star>> _stars;
    float _animationDuration = 0.3f;

    void Visit(jd::FieldVisitor& v) override;
    // count beyond the row's length fills the whole row.
    void SetStars(int32_t count);
    void ResetStars();
};

}  // namespace game
