#pragma once
// Key presses for headless runs: "D@10,D@20,R@45" presses D in frames 10 and 20 and R in frame 45
// (frames counted from 1, the first frame of the run). Keys are single characters (any case) or
// one of: space, escape, return, tab, backspace, left, right, up, down.
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace app {

// The frames of the script, one per frame up to the last press; false and a message on error.
bool ParseKeyScript(const std::string& script, std::vector<jd::InputFrame>& frames, std::string& error);

}  // namespace app
