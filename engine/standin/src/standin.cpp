/*
 * Gathers the physics, camera, debris and fluid view registrations into one call.
 */
#include "engine/standin/standin.h"

namespace jd {
void RegisterStandinTypes() {
    RegisterStandinPhysicsTypes();
    RegisterStandinCameraTypes();
    RegisterStandinDebrisTypes();
    RegisterStandinFluidViewTypes();
}
}  // namespace jd
