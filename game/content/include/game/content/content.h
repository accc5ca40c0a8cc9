#pragma once
// The game's content made by code: meshes, textures and materials, sounds, icons.
#include "game/content/icons.h"
#include "game/content/meshes.h"
#include "game/content/sounds.h"

namespace game {
// Every piece of content, added to the asset tables (once).
void RegisterContent();
}  // namespace game
