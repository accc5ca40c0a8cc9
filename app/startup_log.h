#pragma once
// Startup timing: how long after the start of main the first picture of a level was shown.
#include <chrono>

#include "engine/core/component.h"

namespace app {

// Added to the main scene. In the first frame after one whose renderer drew meshes (the boot
// scene draws none, the main scene none until its level is built), that frame's picture has been
// presented: it logs "First level picture after N ms" and removes itself.
class FirstPictureLog : public jd::Behaviour {
public:
    std::chrono::steady_clock::time_point start;
    void Update() override;
};

}  // namespace app
