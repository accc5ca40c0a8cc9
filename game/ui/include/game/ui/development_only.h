#pragma once
// DevelopmentOnly: its node exists only in development builds (the frame-rate label, debug
// readouts); in other builds it is switched off when created.
#include "engine/core/component.h"

namespace game {

class DevelopmentOnly : public jd::Behaviour {
public:
    void Awake() override;
};

}  // namespace game
