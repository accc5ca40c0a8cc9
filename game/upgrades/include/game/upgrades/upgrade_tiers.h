#pragma once
// The tiers a run was played with, kept beside its input: a replay file may carry the member
// "upgrades": { "WiderDigUpgrade": 2, ... }, written when the replay is recorded and applied
// before the level starts when it is played back, so a solution plays the same whatever the
// player has bought since. The member is optional; a replay without it plays with tier 0 on a
// fresh record.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace jd {
class Scene;
}

namespace game {

struct GameData;

using UpgradeTiers = std::vector<std::pair<std::string, int32_t>>;

// The tier of every upgrade in the scene, by saved name, in scene order (each name once).
UpgradeTiers SceneUpgradeTiers(jd::Scene& scene);
// Sets the saved tier of every upgrade of the scene that the record names; names that are no
// upgrade of the scene are left alone (the saved map also holds other entries) and logged.
void ApplyUpgradeTiers(jd::Scene& scene, GameData& data, const UpgradeTiers& tiers);

// Reads the "upgrades" member of a replay file into out. Returns false with *error set on a file
// that cannot be read or a member of the wrong shape; true with *present false when it is absent.
bool ReadReplayUpgrades(const std::string& path, UpgradeTiers& out, bool* present, std::string* error);
// A JSON object's text with its "upgrades" member set to the tiers ("{}" for text that is no
// object).
std::string WithUpgradeTiers(const std::string& jsonObject, const UpgradeTiers& tiers);
// Adds (or replaces) the "upgrades" member of a replay file already written.
bool WriteReplayUpgrades(const std::string& path, const UpgradeTiers& tiers, std::string* error);

}  // namespace game
