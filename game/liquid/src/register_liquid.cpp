/*
 * Makes the liquid game's component types available by name through the shared type registry,
 * together with the few methods that are also callable by name. The same call fills the stage mesh
 * and material tables and hands on to the fluid view's own registration.
 */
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
    r.Register<AnimalWithWater>("AnimalWithWater").Method("CreateCubeWall", &AnimalWithWater::CreateCubeWall);
    r.Register<TestCollision>("TestCollision")
        .Method("SetActiveEdgeCollider", &TestCollision::SetActiveEdgeCollider)
        .Method("CreateCircle", &TestCollision::CreateCircle);
    r.Register<TryDestroy>("TryDestroy");
    r.Register<Turner>("Turner");
    r.Register<Feedback>("Feedback").Method("Bounce", &Feedback::Bounce);
    r.Register<CreatureWobble>("CreatureWobble");
    r.Register<GateVisual>("GateVisual");
    r.Register<DrainVisual>("DrainVisual");
    r.Register<Lifetime>("Lifetime");
    // Names that already have a mesh or material keep it, so repeating this step replaces nothing.
    RegisterStageAssets();
    r.Register<OutOfJuice>("OutOfJuice");
    jd::RegisterFluidViewTypes();
}
}  // namespace game
