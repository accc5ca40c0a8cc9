/*
 * Gives every test a scratch data folder and an empty active scene. Load then writes a save
 * record, wraps the entries in one JSON scene and loads it, so the controllers start from a record
 * on disk as they would in play. Entry makes the JSON for one entry, and Load moves its widget
 * paths under the panel. Run advances the scene by fixed frames, while Find, Widget and Saved read
 * back the result. A test calls Load first, since the controller pointers are null until then.
 */
#pragma once
// A main scene cut down to what the upgrades need: the session and level controllers, the menu
// controller with its panel, and upgrade entries built from JSON with their widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/app.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/level_controller.h"
#include "game/core/register_core.h"
#include "game/core/save_load_controller.h"
#include "game/upgrades/upgrade_controller.h"
#include "game/upgrades/upgrade_ui.h"
#include "game/upgrades/upgrades.h"

namespace game::testing {

// At this step 30 frames make half a second, in which the panel's 2000 units per second cover the
// 1000 between its closed and open places.
inline constexpr float kFrame = 1.f / 60.f;

// One entry node with an upgrade of the given type and tier prices, and its five widgets.
inline nlohmann::json Entry(const std::string& name, const std::string& type, std::vector<int> prices,
                            std::vector<float> values = {}) {
    // A tier's price is what it costs to reach it: with {0, 100, 250} an entry at tier 0 asks 100,
    // and the leading 0 is not charged. Tiers past the end of values get 1, 1.5, 2 and so on by
    // index.
    nlohmann::json tiers = nlohmann::json::array();
    for (size_t i = 0; i < prices.size(); ++i)
        tiers.push_back(
            {{"Price", prices[i]}, {"Value", i < values.size() ? values[i] : 1.f + 0.5f * float(i)}});
    // These paths leave out the panel, so they resolve only after Load has rewritten them.
    const std::string p = "Canvas/" + name + "/";
    auto rect = [](std::vector<float> size) {
        return nlohmann::json{{"type", "RectNode"}, {"sizeDelta", size}};
    };
    // Brace is the inactive pattern for the tier marks. It is anchored to the left edge, so a
    // mark's x counts from the start of the 600 wide bar, and its y of 3 lets a test see that the
    // height is kept.
    return {
        {"name", name},
        {"components",
         {{{"type", "RectNode"}, {"sizeDelta", {800, 200}}},
          {{"type", type}, {"Tiers", tiers}},
          {{"type", "UpgradeUI"},
           {"_buyText", p + "Buy/Label"},
           {"_moneyText", p + "Price"},
           {"_buyButton", p + "Buy"},
           {"_fillBar", p + "Bar"},
           {"_brace", p + "Brace"},
           {"_valueText", p + "Value"}}}},
        {"children",
         {{{"name", "Price"}, {"components", {rect({200, 60}), {{"type", "Text"}}}}},
          {{"name", "Value"}, {"components", {rect({300, 60}), {{"type", "Text"}}}}},
          {{"name", "Buy"},
           {"components", {rect({200, 100}), {{"type", "Image"}}, {{"type", "Button"}}}},
           {"children", {{{"name", "Label"}, {"components", {rect({200, 100}), {{"type", "Text"}}}}}}}},
          {{"name", "Bar"}, {"components", {rect({600, 20}), {{"type", "Image"}, {"imageType", "Filled"}}}}},
          {{"name", "Brace"},
           {"active", false},
           {"components",
            {{{"type", "RectNode"},
              {"anchorMin", {0, 0.5}},
              {"anchorMax", {0, 0.5}},
              {"anchoredPosition", {0, 3}},
              {"sizeDelta", {6, 30}}},
             {{"type", "Image"}}}}}}}};
}

class UpgradeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter and the process id keep folders apart, both between test processes running
        // together and between repeated SetUp calls inside one test.
        static int counter = 0;
        const char* tmp = std::getenv("TEST_TMPDIR");
        const auto root = tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        dir_ = root / ("jd_upgrades_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        // A folder left by an earlier process with the same id would otherwise bring its old save
        // into this test.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        jd::app::SetPersistentDataPath(dir_.string());
        jd::LogSetQuiet(true);
        // The menu test touches a point at y 1800, which needs a screen this tall.
        jd::screen::SetSize(1080, 1920);
        // The scene JSON names its components by type string, so the types are registered before
        // anything is loaded. This runs again for each test in the process, so repeated
        // registration has to stay harmless.
        jd::RegisterInputTypes();
        jd::RegisterUiTypes();
        RegisterCoreTypes();
        RegisterUpgradesTypes();
        scene_ = std::make_unique<jd::Scene>();
        jd::Scene::SetActive(scene_.get());
    }
    // The scene goes first, while its data folder still exists and the log is still quiet. Some
    // tests call this and SetUp themselves to start over, so the pair has to leave the fixture
    // ready for another Load.
    void TearDown() override {
        scene_.reset();  // the session controller saves as it goes
        jd::LogSetQuiet(false);
        std::filesystem::remove_all(dir_);
    }

    // Loads the controllers, the panel and the given entries, with money in a fresh record.
    void Load(std::vector<nlohmann::json> entries, int32_t money,
              const std::vector<std::pair<std::string, int>>& tiers = {}) {
        GameData data;
        data.money = money;
        for (auto& [name, tier] : tiers) data.UpgradeData.Set(name, tier);
        // Written before the scene is loaded, so that the session controller finds the money and
        // tiers when it starts.
        SaveLoadController::SaveData(&data);
        nlohmann::json panelChildren = nlohmann::json::array();
        for (auto& e : entries) panelChildren.push_back(e);
        // The panel's starting y equals _closePosition, so the menu begins fully closed. Automatic
        // start and level loading are off; tests raise onLevelLoaded by hand where they need it.
        nlohmann::json doc = {
            {"nodes",
             {{{"name", "GameController"},
               {"components", {{{"type", "GameController"}, {"autoStart", false}}}}},
              {{"name", "LevelController"},
               {"components", {{{"type", "LevelController"}, {"autoLoad", false}}}}},
              {{"name", "UpgradeController"},
               {"components",
                {{{"type", "UpgradeController"},
                  {"_upgradeMenu", "Canvas/Panel"},
                  {"_openPosition", 0},
                  {"_closePosition", -1000},
                  {"_animationSpeed", 2000},
                  {"_backdrop", "Canvas/Backdrop"}}}}},
              {{"name", "Canvas"},
               {"components", {{{"type", "Canvas"}}}},
               {"children",
                {{{"name", "Backdrop"},
                  {"active", false},
                  {"components",
                   {{{"type", "RectNode"},
                     {"anchorMin", {0, 0}},
                     {"anchorMax", {1, 1}},
                     {"sizeDelta", {0, 0}}},
                    {{"type", "Image"}, {"color", "#00000000"}},
                    {{"type", "Button"}}}}},
                 {{"name", "Panel"},
                  {"components",
                   {{{"type", "RectNode"}, {"anchoredPosition", {0, -1000}}, {"sizeDelta", {900, 1200}}}}},
                  {"children", panelChildren}}}}}}}};
        // The entries' paths are written from the canvas; they sit under the panel.
        std::string text = doc.dump();
        for (auto& e : entries) {
            // The opening quote ties the match to the start of a JSON string and the closing slash
            // to the whole name, so "Canvas/Panel" and "Canvas/Backdrop" stay as they are. An
            // entry must not itself be called Panel, or it would match paths already moved for
            // others.
            const std::string from = "\"Canvas/" + e["name"].get<std::string>() + "/";
            const std::string to = "\"Canvas/Panel/" + e["name"].get<std::string>() + "/";
            // The search resumes after the inserted text: "Canvas/Example/Buy becomes
            // "Canvas/Panel/Example/Buy once.
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        std::string error;
        ASSERT_TRUE(jd::LoadSceneJson(*scene_, text, "upgrades_test.json", &error)) << error;
        gc = scene_->FindObjectOfType<GameController>();
        lc = scene_->FindObjectOfType<LevelController>();
        uc = scene_->FindObjectOfType<UpgradeController>();
        Run(1);  // first frames: the entries attach and refresh
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) scene_->Frame(kFrame);
    }
    jd::Node* Find(const std::string& path) const { return scene_->Find(path); }
    template <class T>
    T* Widget(const std::string& path) const {
        jd::Node* n = Find(path);
        return n ? n->GetComponent<T>() : nullptr;
    }
    // Gives -1 when the record has no such entry, which keeps that apart from a saved tier 0.
    int32_t Saved(const std::string& name) const {
        return gc->GetGameData()->UpgradeData.Get(name).value_or(-1);
    }

    std::filesystem::path dir_;
    std::unique_ptr<jd::Scene> scene_;
    // Borrowed from the scene: set by Load and valid until TearDown destroys it.
    GameController* gc = nullptr;
    LevelController* lc = nullptr;
    UpgradeController* uc = nullptr;
};

}  // namespace game::testing
