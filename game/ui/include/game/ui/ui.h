#pragma once
// The interface of the level flow: screens, level buttons, settings menu, stars, coins, rewards.
#include "game/ui/development_only.h"
#include "game/ui/dropdown.h"
#include "game/ui/level_rewards.h"
#include "game/ui/money_particle_controller.h"
#include "game/ui/stars.h"
#include "game/ui/ui_button_controller.h"
#include "game/ui/ui_controller.h"

namespace game {
// Registers the interface's component types by name for data files.
void RegisterUiGameTypes();
}
