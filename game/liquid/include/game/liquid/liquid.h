#pragma once
#include "game/liquid/bottle_controller.h"
#include "game/liquid/bottle_visuals.h"
#include "game/liquid/emitter_controller.h"
#include "game/liquid/find_minimum_y_of_particles.h"

namespace game {
// Registers EmitterController, FindMinimumYOfParticles, BottleController, BottleJuice and
// BurstSplash, and the engine's FluidLiquidView the liquid stage draws its fluid with.
void RegisterLiquidTypes();
}
