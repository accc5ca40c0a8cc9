#pragma once
#include "game/services/camera_controller.h"
#include "game/services/follow_lowest_liquid.h"

namespace game {
// Registers CameraController and FollowLowestLiquid by name for data files.
void RegisterServicesTypes();
}
