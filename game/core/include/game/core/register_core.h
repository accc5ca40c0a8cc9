#pragma once
// Registers the game core's component types and installs the loaders of its level assets:
//   LevelData     levels/levels.json, by record name
//   LevelOrder    levels/level_order.json, by name
//   MoneyPerLevel money_per_level.json, by name
//   jd::Template  levels/NAME.json (or NAME.json for a name with a '/')
// and adds the level catalogue to the preload work of every background scene load. Call once,
// before the first scene load.
namespace game {

void RegisterCoreTypes();

}  // namespace game
