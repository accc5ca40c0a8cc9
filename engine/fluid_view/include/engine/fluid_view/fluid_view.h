#pragma once
// The fluid's view module: the liquid view and its type registration.
#include "engine/fluid_view/fluid_liquid_view.h"

namespace jd {
// Registers FluidLiquidView.
void RegisterFluidViewTypes();
}  // namespace jd
