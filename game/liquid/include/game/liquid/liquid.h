#pragma once
#include "game/liquid/animal_with_water.h"
#include "game/liquid/bottle_controller.h"
#include "game/liquid/bottle_visuals.h"
#include "game/liquid/emitter_controller.h"
#include "game/liquid/find_minimum_y_of_particles.h"
#include "game/liquid/out_of_juice.h"
#include "game/liquid/particle_contacts.h"
#include "game/liquid/stage_meshes.h"
#include "game/liquid/stage_props.h"
#include "game/liquid/stage_visuals.h"

namespace game {
// Registers EmitterController, FindMinimumYOfParticles, BottleController, BottleJuice,
// BurstSplash, AnimalWithWater, TestCollision, TryDestroy, Turner, Feedback and OutOfJuice, their
// looks (CreatureWobble, GateVisual, DrainVisual, Lifetime), the stage's meshes and materials, and
// the engine's FluidLiquidView the liquid stage draws its fluid with.
void RegisterLiquidTypes();
}
