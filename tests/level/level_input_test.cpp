// A level scene with no canvas still gets its touches: the touch carver brings the scene's input
// system, and a replayed drag digs the ground.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/register_types.h"
#include "engine/camera/camera.h"
#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/ui/widgets.h"
#include "game/terrain/terrain.h"

namespace game {
namespace {

constexpr float kFrame = 1.f / 60.f;

TEST(LevelInput, ALevelWithNoCanvasIsDugWithAReplayedTouch) {
    app::RegisterAllTypes();
    app::RegisterAllAssets();
    jd::LogSetQuiet(true);
    jd::screen::SetSize(720, 1280);
    jd::Scene scene;
    // The level's camera lives in the main scene: one of our own, there before the level (the
    // carver takes the main camera when it is created), then moved to look at the ground.
    jd::Node* camNode = scene.CreateNode("Main Camera");
    camNode->SetTag("MainCamera");
    camNode->SetPosition({0, 0, -25});
    jd::Camera* cam = camNode->AddComponent<jd::Camera>();
    auto level = jd::LoadTemplateFile(std::string(JD_SOURCE_DIR) + "/assets/levels/level_01.json");
    ASSERT_TRUE(level);
    jd::Node* root = scene.Instantiate(*level->root);
    ASSERT_TRUE(root);
    ASSERT_EQ(scene.FindObjectOfType<jd::Canvas>(), nullptr);
    ASSERT_NE(scene.FindSys<jd::InputSystem>(), nullptr) << "the carver's scene has no input system";
    auto* terrain = scene.FindObjectOfType<DestructibleTerrain>();
    ASSERT_TRUE(terrain);
    const jd::Vector3 ground = terrain->GetNode()->Position();
    camNode->SetPosition(ground + jd::Vector3(terrain->Width() * 0.5f, terrain->Height() * 0.5f, -25));
    scene.Frame(kFrame);
    ASSERT_TRUE(terrain->IsBuilt());
    auto polygonPoints = [&] {
        size_t n = 0;
        for (int y = 0; y < terrain->resolutionY; ++y)
            for (int x = 0; x < terrain->resolutionX; ++x)
                if (DestructibleBlock* b = terrain->GetBlock(x, y))
                    for (const auto& p : b->Polygons()) n += p.size();
        return n;
    };
    const size_t before = polygonPoints();
    // A drag across the middle of the ground, recorded as screen touches.
    std::vector<jd::InputFrame> frames;
    for (int i = 0; i <= 20; ++i) {
        const jd::Vector3 w = ground + jd::Vector3(terrain->Width() * (0.2f + 0.03f * i), terrain->Height() * 0.5f, 0);
        const jd::Vector3 s = cam->WorldToScreenPoint(w);
        jd::InputFrame f;
        const auto phase = i == 0 ? jd::TouchPhase::Began : i == 20 ? jd::TouchPhase::Ended : jd::TouchPhase::Moved;
        f.touches.push_back({0, phase, {s.x, s.y}, {0, 0}});
        frames.push_back(f);
    }
    scene.FindSys<jd::InputSystem>()->SetSource(std::make_shared<jd::ReplaySource>(frames));
    for (int i = 0; i < 25; ++i) scene.Frame(kFrame);
    EXPECT_NE(polygonPoints(), before) << "the replayed drag dug nothing";
    jd::LogSetQuiet(false);
}

}  // namespace
}  // namespace game
