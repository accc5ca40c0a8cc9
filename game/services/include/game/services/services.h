#pragma once
#include "game/services/camera_controller.h"

namespace game {
// Registers CameraController by name for data files.
void RegisterServicesTypes();
}
