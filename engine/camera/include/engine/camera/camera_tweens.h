#pragma once
// Field-of-view tweens; the camera is the tween's target.
#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera.h"
#include "engine/tween/tween.h"

namespace jd::tween {

Tween FieldOfView(VirtualCamera* camera, float end, float duration);
Tween FieldOfView(Camera* camera, float end, float duration);

}  // namespace jd::tween
