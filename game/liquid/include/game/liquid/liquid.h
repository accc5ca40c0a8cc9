#pragma once
#include "game/liquid/bottle_controller.h"
#include "game/liquid/bottle_visuals.h"
#include "game/liquid/emitter_controller.h"
#include "game/liquid/find_minimum_y_of_particles.h"
#include "game/liquid/fluid_liquid_view.h"
#include "game/liquid/follow_lowest_liquid.h"

namespace game {
// Registers EmitterController, FindMinimumYOfParticles, FollowLowestLiquid, BottleController,
// FluidLiquidView, BottleJuice and BurstSplash.
void RegisterLiquidTypes();
}
