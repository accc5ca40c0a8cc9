#pragma once

namespace app {
// Registers every module's component types by name (before any data file is read).
void RegisterAllTypes();
// Makes the game's generated assets (sounds, icons, meshes, textures); once, later calls do
// nothing. The main scene and the level templates refer to them by name.
void RegisterAllAssets();
}  // namespace app
