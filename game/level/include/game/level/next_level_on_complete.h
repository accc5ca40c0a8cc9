#pragma once
// The end of a level until the screens exist: when the level completes, wait a moment, then move
// the game on to the next level.
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace game {

class NextLevelOnComplete : public jd::Behaviour {
public:
    float delay = 2.f;  // seconds of scaled time between completion and the next level

    void Visit(jd::FieldVisitor& v) override;
    void Start() override;
};

}  // namespace game
