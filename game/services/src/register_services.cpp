#include "engine/core/registry.h"
#include "game/services/services.h"

namespace game {
void RegisterServicesTypes() {
    jd::TypeRegistry::Get().Register<CameraController>("CameraController");
    jd::TypeRegistry::Get().Register<FollowLowestLiquid>("FollowLowestLiquid");
}
}  // namespace game
