#pragma once
#include "game/plinko/ball_collector.h"
#include "game/plinko/plinko_bar.h"
#include "game/plinko/plinko_controller.h"

namespace game {
// Registers PlinkoController, BallCollector and PlinkoBar by name for data files.
void RegisterPlinkoTypes();
}  // namespace game
