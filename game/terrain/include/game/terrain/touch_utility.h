#pragma once
// The touch carver's view of the engine's touch list: only touches, no mouse.
#include "engine/input/input.h"

namespace game {

struct TouchUtility {
    static int TouchCount() { return jd::input::TouchCount(); }
    static const jd::Touch& GetTouch(int index) { return jd::input::GetTouch(index); }
};

}  // namespace game
