#pragma once
// The game's icons, drawn by code as layered signed-distance shapes. Coins, stars and the upgrade
// arrow carry their own colours; the other icons are white so widgets tint them.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/sprite.h"

namespace game {

// "coin", "star", "star_outline", "speaker_on", "speaker_off", "vibration", "hand", "restart",
// "gear", "upgrade_arrow", "panel" (a rounded panel drawn in nine slices). MakeIcon also makes
// "lock" (the level select's padlock), which RegisterIconSprites adds as well.
const std::vector<std::string>& IconNames();
std::shared_ptr<jd::Sprite> MakeIcon(const std::string& name);
// Adds every icon to Assets<Sprite> under its name (once).
void RegisterIconSprites();

}  // namespace game
