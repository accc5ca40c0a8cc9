#pragma once
// The level module: headless play, and what level templates draw with.
#include "game/level/level_play.h"
#include "game/level/level_select.h"

namespace game {
// Registers the dug-edge band, and adds the level's meshes ("JuicyBall")
// (the materials are data files, assets/materials/NAME.json).
void RegisterLevelTypes();
void RegisterLevelSelect();
}  // namespace game
