#pragma once
// Shared set-up for the level tests: a scene of our own, a fresh data folder, the types
// registered, and a running game to complete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/camera/camera.h"
#include "engine/core/app.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/debris/debris.h"
#include "engine/input/input.h"
#include "engine/physics2d/collider2d.h"
#include "engine/publisher/publisher.h"
#include "engine/render/render_types.h"
#include "game/core/game_controller.h"
#include "game/core/register_core.h"
#include "game/level/level.h"
#include "game/liquid/liquid.h"
#include "game/plinko/plinko.h"
#include "game/services/services.h"
#include "game/terrain/terrain.h"

namespace game::testing {

inline constexpr float kFrame = 1.f / 60.f;

// Scratch files: the build's own folder when the test runner names one.
inline std::filesystem::path ScratchRoot() {
    const char* dir = std::getenv("TEST_TMPDIR");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

class LevelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = ScratchRoot() / ("jd_level_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        jd::app::SetPersistentDataPath(dir_.string());
        jd::publisher::Api::Get().Reset();
        jd::LogSetQuiet(true);
        jd::RegisterCameraTypes();
        jd::RegisterPhysics2DTypes();
        jd::RegisterDebrisTypes();
        jd::RegisterInputTypes();
        jd::RegisterRenderTypes();
        RegisterCoreTypes();
        RegisterTerrainTypes();
        RegisterLiquidTypes();
        RegisterPlinkoTypes();
        RegisterServicesTypes();
        RegisterLevelTypes();
        jd::Scene::SetActive(&scene);
    }
    void TearDown() override {
        // The game controller saves when it goes; let it do so before the folder goes.
        scene.Clear();
        jd::LogSetQuiet(false);
        std::filesystem::remove_all(dir_);
    }

    void Run(int frames, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) scene.Frame(dt);
    }

    // A game controller with play started, counting its completions.
    GameController* StartGame() {
        jd::Node* n = scene.CreateNode("GameController");
        auto* gc = n->AddComponent<GameController>();
        gc->onComplete.AddListener([this] { ++completions; });
        return gc;
    }

    jd::Scene scene;
    int completions = 0;
    std::filesystem::path dir_;
};

}  // namespace game::testing
