#pragma once
#include "engine/standin/debris.h"
#include "engine/standin/fluid_view.h"
#include "engine/standin/physics2d.h"
#include "engine/standin/tween.h"
#include "engine/standin/virtual_camera.h"

namespace jd {
// Registers every stand-in component type by name.
void RegisterStandinTypes();
}
