#pragma once
// Level assets: one LevelData record per level naming its template, the optional LevelOrder,
// and the LevelObject marker on the root node of every level template.
//
// Files (all under assets/, read by the loaders that RegisterCoreTypes installs):
//   levels/levels.json       { "NAME": { "levelName", "levelIndex", "levelObject": TEMPLATE,
//                                        "isTutorialLevel", "starThresholds": [a, b, c] }, ... }
//   levels/level_order.json  { "NAME": { "levelOrder": [ LEVEL NAME, ... ] }, ... }
//   levels/TEMPLATE.json     one node, the level's content, with a LevelObject on it
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/data_file.h"

namespace game {

// Marks the root node of a level template; LevelData refers to it.
class LevelObject : public jd::Behaviour {};

struct LevelData {
    std::string levelName;
    int32_t levelIndex = 0;
    jd::Ref<LevelObject> levelObject;             // on the template's root node
    std::shared_ptr<jd::Template> levelTemplate;  // keeps that node alive
    bool isTutorialLevel = false;
    std::vector<int32_t> starThresholds;  // plinko totals for one, two and three stars
    // Raised by whoever edits the template in place: a level built ahead from an earlier revision
    // is thrown away.
    uint32_t revision = 0;
};

// Stars for a won level's plinko total: one for any win, then one for each further threshold
// reached (thresholds[1] for two, thresholds[2] for three).
inline int32_t StarsFor(int32_t total, const std::vector<int32_t>& thresholds) {
    int32_t stars = 1;
    for (size_t i = 1; i < thresholds.size() && i < 3; ++i)
        if (total >= thresholds[i]) stars = static_cast<int32_t>(i) + 1;
    return stars;
}

struct LevelOrder {
    std::vector<std::shared_ptr<LevelData>> levelOrder;
};

}  // namespace game
