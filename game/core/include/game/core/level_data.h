#pragma once
// Level assets: one LevelData record per level naming its template, the optional LevelOrder,
// and the LevelObject marker on the root node of every level template.
//
// Files (all under assets/, read by the loaders that RegisterCoreTypes installs):
//   levels/levels.json       { "NAME": { "levelName", "levelIndex", "levelObject": TEMPLATE,
//                                        "isTutorialLevel", "starThresholds": [A, B, C] }, ... }
//   levels/level_order.json  { "NAME": { "levelOrder": [ LEVEL NAME, ... ] }, ... }
//   levels/TEMPLATE.json     one node, the level's content, with a LevelObject on it
#include <array>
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
    jd::Ref<LevelObject> levelObject;        // on the template's root node
    std::shared_ptr<jd::Template> levelTemplate;  // keeps that node alive
    bool isTutorialLevel = false;
    // The plinko totals that earn one, two and three stars (rising).
    std::array<int32_t, 3> starThresholds{1, 10, 20};

    // Stars earned by a board total: how many thresholds it reaches (0 to 3).
    int32_t StarsFor(int32_t total) const {
        int32_t n = 0;
        for (int32_t t : starThresholds) n += total >= t ? 1 : 0;
        return n;
    }
};

struct LevelOrder {
    std::vector<std::shared_ptr<LevelData>> levelOrder;
};

}  // namespace game
