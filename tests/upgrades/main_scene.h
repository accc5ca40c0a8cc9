#pragma once
// The main scene loaded in this process, with every type and asset the game registers, on a fresh
// data folder; for tests that look at the upgrade menu as the game authors it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/register_types.h"
#include "engine/core/app.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/ui/widgets.h"
#include "game/core/save_load_controller.h"
#include "game/core/scene_load.h"
#include "game/upgrades/upgrade_controller.h"

namespace game::testing {

inline std::filesystem::path ScratchDir(const std::string& name) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    const auto root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
    static int counter = 0;
    auto dir = root / (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void RegisterGame() {
    app::RegisterAllTypes();
    app::RegisterAllAssets();
}

// The centre of a widget of the scene in screen pixels, with the upgrade panel at its open place.
inline jd::Vector2 OpenMenuPoint(jd::Scene& scene, const std::string& path) {
    auto* panel = scene.Find("Upgrade Canvas/Upgrade Panel")->GetComponent<jd::RectNode>();
    const jd::Vector2 closed = panel->AnchoredPosition();
    auto* uc = scene.FindObjectOfType<UpgradeController>();
    if (uc && path.starts_with("Upgrade Canvas/Upgrade Panel"))
        panel->SetAnchoredPosition({closed.x, uc->OpenPosition()});
    jd::ui::System(scene).Layout();
    jd::Node* n = scene.Find(path);
    EXPECT_NE(n, nullptr) << path;
    jd::Vector2 at{0, 0};
    if (n) {
        const jd::Vector3 w = n->TransformPoint({n->GetComponent<jd::RectNode>()->Rect().Center(), 0});
        at = {w.x, w.y};
    }
    panel->SetAnchoredPosition(closed);
    jd::ui::System(scene).Layout();
    return at;
}

}  // namespace game::testing
