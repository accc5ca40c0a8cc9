#pragma once
// The level module: the end of a level, headless play, and what level templates draw with.
#include "game/level/level_play.h"
#include "game/level/next_level_on_complete.h"

namespace game {
// Registers NextLevelOnComplete and the dug-edge band, and adds the level's meshes ("JuicyBall")
// (the materials are data files, assets/materials/NAME.json).
void RegisterLevelTypes();
}  // namespace game
