#include "engine/core/registry.h"
#include "engine/fluid_view/fluid_view.h"
#include "game/liquid/liquid.h"

namespace game {
void RegisterLiquidTypes() {
    auto& r = jd::TypeRegistry::Get();
    r.Register<EmitterController>("EmitterController");
    r.Register<FindMinimumYOfParticles>("FindMinimumYOfParticles");
    r.Register<BottleController>("BottleController");
    r.Register<BottleJuice>("BottleJuice");
    r.Register<BurstSplash>("BurstSplash");
    jd::RegisterFluidViewTypes();
}
}  // namespace game
