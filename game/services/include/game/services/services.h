#pragma once
// Feedback services: camera director, sound, vibration, touch input and the feedback cues.
#include "game/services/camera_controller.h"
#include "game/services/feedback_cue.h"
#include "game/services/follow_lowest_liquid.h"
#include "game/services/haptic_feedback_controller.h"
#include "game/services/input_controller.h"
#include "game/services/movement.h"
#include "game/services/sound_controller.h"

namespace game {
// Registers the services' component types by name for data files.
void RegisterServicesTypes();
}
