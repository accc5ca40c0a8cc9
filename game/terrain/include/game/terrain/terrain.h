#pragma once
// The diggable ground: terrain grid, blocks and carve shapes.
#include "game/terrain/carve_shapes.h"
#include "game/terrain/clip.h"
#include "game/terrain/destructible_block.h"
#include "game/terrain/destructible_terrain.h"
#include "game/terrain/rock_outline.h"
#include "game/terrain/vector_ex.h"

namespace game {

// Registers DestructibleTerrain, DestructibleBlock, RuntimeCircleClipper, AwakeCircleClipper and
// RockOutline by name for data files.
void RegisterTerrainTypes();

}  // namespace game
