/*
 * Registers the plinko board's component types under the names that data files use.
 */
#include "engine/core/registry.h"
#include "game/plinko/plinko.h"

namespace game {
void RegisterPlinkoTypes() {
    auto& r = jd::TypeRegistry::Get();
    r.Register<PlinkoController>("PlinkoController");
    r.Register<BallCollector>("BallCollector");
    r.Register<PlinkoBar>("PlinkoBar");
}
}  // namespace game
