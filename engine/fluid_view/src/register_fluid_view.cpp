/*
 * Enters the liquid view in the type registry under its class name.
 */
#include "engine/core/registry.h"
#include "engine/fluid_view/fluid_view.h"

namespace jd {
void RegisterFluidViewTypes() { TypeRegistry::Get().Register<FluidLiquidView>("FluidLiquidView"); }
}  // namespace jd
