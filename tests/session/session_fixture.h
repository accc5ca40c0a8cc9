#pragma once
// Shared set-up for the session tests: a fresh data folder per test, the core types registered,
// the publisher SDK reset, and helpers to read what the run left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/core/app.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/publisher/publisher.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/register_core.h"
#include "game/core/save_load_controller.h"

namespace game::testing {

// Scratch files: the build's own folder when the test runner names one.
inline std::filesystem::path ScratchRoot() {
    const char* dir = std::getenv("TEST_TMPDIR");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

inline constexpr float kFrame = 1.f / 60.f;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = ScratchRoot() /
               ("jd_session_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        jd::app::SetPersistentDataPath(dir_.string());
        jd::app::SetDevelopmentBuild(false);
        version_ = jd::app::Version();
        jd::publisher::Api::Get().Reset();
        jd::LogSetQuiet(true);
        jd::RegisterCameraTypes();
        jd::RegisterInputTypes();
        jd::RegisterUiTypes();
        assetsDir_ = jd::AssetsDir();
        RegisterCoreTypes();
    }
    void TearDown() override {
        jd::app::SetVersion(version_);
        jd::SetAssetsDir(assetsDir_);
        jd::LogSetQuiet(false);
        std::filesystem::remove_all(dir_);
    }

    std::string DataDir() const { return dir_.string(); }

    // Analytics lines as JSON objects, in file order.
    std::vector<nlohmann::json> Analytics() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir_ / "analytics.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    // The levels of the analytics lines of one event ("level_started", ...).
    std::vector<int> Reported(const std::string& event) const {
        std::vector<int> out;
        for (auto& l : Analytics())
            if (l["event"] == event) out.push_back(l["level"].get<int>());
        return out;
    }

    // Presses keys in the scene's coming frames: frames[i] are the keys of the i-th next frame.
    static void PressKeys(jd::Scene& scene, std::vector<std::vector<int>> frames) {
        std::vector<jd::InputFrame> input(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) input[i].keysDown = frames[i];
        jd::input::System(scene).SetSource(std::make_shared<jd::ReplaySource>(std::move(input)));
    }

    static void Run(jd::Scene& scene, int frames) {
        for (int i = 0; i < frames; ++i) scene.Frame(kFrame);
    }

    // A GameController on its own node, configured before its creation code runs.
    template <class Configure>
    static GameController* MakeController(jd::Scene& scene, Configure configure) {
        jd::Node* node = scene.CreateNode("GameController");
        node->SetActive(false);
        auto* gc = node->AddComponent<GameController>();
        configure(*gc);
        node->SetActive(true);
        return gc;
    }
    static GameController* MakeController(jd::Scene& scene) {
        return MakeController(scene, [](GameController&) {});
    }

    static void WriteSave(const GameData& data) { SaveLoadController::SaveData(&data); }
    // The record on the disk once the controller's saves so far have been written.
    static std::unique_ptr<GameData> OnDisk(GameController* gc) {
        gc->WaitForSaves();
        return SaveLoadController::LoadData();
    }

    std::filesystem::path dir_;
    std::string version_;
    std::string assetsDir_;
};

}  // namespace game::testing
