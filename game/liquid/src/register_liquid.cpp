#include "engine/core/registry.h"
#include "game/liquid/liquid.h"

namespace game {
void RegisterLiquidTypes() {
    auto& r = jd::TypeRegistry::Get();
    r.Register<EmitterController>("EmitterController");
    r.Register<FindMinimumYOfParticles>("FindMinimumYOfParticles");
    r.Register<FollowLowestLiquid>("FollowLowestLiquid");
    r.Register<BottleController>("BottleController");
    r.Register<FluidLiquidView>("FluidLiquidView");
    r.Register<BottleJuice>("BottleJuice");
    r.Register<BurstSplash>("BurstSplash");
}
}  // namespace game
